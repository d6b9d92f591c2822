#!/usr/bin/env bash
# Runs one WebDriver test of the real window on a display of its own
# (with_display.sh), with APPDATA and the GTK settings in a temporary folder, the
# fake desktop of with_fake_desktop.sh, and WebKitWebDriver on a free port
# (with_webdriver.sh). Removes everything it started when it ends.
# With --reader, the window also talks to the accessibility bus (with_reader_bus.sh).
# Usage: run_window_test.sh [--reader] TEST.mjs
# Environment: SHELVORA_AUTOMATION_BINARY (required), SHELVORA_DRAG_SOURCE,
# SHELVORA_FAKE_FILE_MANAGER, SHELVORA_TEST_OUTPUT (where screenshots go).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
desktop_options=()
if [[ ${1:-} == --reader ]]; then desktop_options=(--reader); shift; fi
test_script=$1

work=$(mktemp -d /tmp/shelvora-window-test.XXXXXX)
trap 'rm -rf "$work"' EXIT

export APPDATA="$work/appdata" SHELVORA_TEST_TMP="$work"
mkdir -p "$APPDATA"
# GTK's folder chooser opens in "Recent" by default, where a typed path is not
# accepted; a private keyfile backend lets it start in the current folder.
export GSETTINGS_BACKEND=keyfile XDG_CONFIG_HOME="$work/config"
mkdir -p "$XDG_CONFIG_HOME"
gsettings set org.gtk.Settings.FileChooser startup-mode cwd
cd "$work"

bash "$here/with_display.sh" \
  bash "$here/with_fake_desktop.sh" "${desktop_options[@]}" -- \
  bash "$here/with_webdriver.sh" node "$here/$test_script"
