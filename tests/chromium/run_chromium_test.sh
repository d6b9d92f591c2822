#!/usr/bin/env bash
# Runs a Chromium test file on the fake desktop of tests/host/with_fake_desktop.sh
# (so that opening a file starts no real application), from a temporary folder.
# Usage: run_chromium_test.sh TEST.mjs
# Environment: SHELVORA_PAGE_DIR, SHELVORA_BRIDGE_BINARY,
# SHELVORA_WEBVIEW2_BRIDGE_SCRIPT, SHELVORA_TEST_OUTPUT.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
for tool in /usr/bin/chromium /usr/bin/chromedriver; do
  [[ -x $tool ]] || { echo "run_chromium_test.sh: $tool is missing (scripts/setup installs it)" >&2; exit 1; }
done
work=$(mktemp -d /tmp/shelvora-chromium-test.XXXXXX)
trap 'rm -rf "$work"' EXIT
export SHELVORA_TEST_TMP="$work"
cd "$work"
bash "$here/../host/with_fake_desktop.sh" -- node --test "$here/$1"
