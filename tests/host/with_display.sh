#!/usr/bin/env bash
# Runs a command on a private X display: Xvfb picks a free display number
# (-displayfd), screen 1280x800x24, no window manager. Stops Xvfb afterwards.
# Usage: with_display.sh COMMAND [ARG...]
set -euo pipefail

display_file=$(mktemp /tmp/shelvora-display.XXXXXX)
xvfb=""
cleanup() {
  if [[ -n $xvfb ]]; then kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true; fi
  rm -f "$display_file" "$display_file.log"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3> "$display_file" 2> "$display_file.log" &
xvfb=$!
for _ in $(seq 200); do [[ -s $display_file ]] && break; sleep 0.05; done
[[ -s $display_file ]] || { echo "with_display.sh: Xvfb did not start" >&2; cat "$display_file.log" >&2; exit 1; }
export DISPLAY=":$(cat "$display_file")"

status=0
"$@" || status=$?
exit $status
