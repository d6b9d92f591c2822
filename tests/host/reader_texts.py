#!/usr/bin/python3
"""Prints, as a JSON list, every name and text that the accessibility tree of
the running application APP_NAME offers a screen reader.
Usage: reader_texts.py APP_NAME"""
import json
import sys

import pyatspi


def texts_under(node, found, depth=0):
    if node is None or depth > 80:
        return
    if node.name:
        found.append(node.name)
    try:
        found.append(node.queryText().getText(0, -1))
    except NotImplementedError:
        pass
    for index in range(node.childCount):
        texts_under(node.getChildAtIndex(index), found, depth + 1)


desktop = pyatspi.Registry.getDesktop(0)
apps = [desktop.getChildAtIndex(i) for i in range(desktop.childCount)]
found = []
for app in apps:
    if app is not None and app.name == sys.argv[1]:
        texts_under(app, found)
json.dump([text for text in found if text], sys.stdout)
