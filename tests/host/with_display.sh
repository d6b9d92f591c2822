#!/usr/bin/env bash
# Runs a command on a private X display: Xvfb picks a free display number
# (-displayfd), screen 1280x800x24, no window manager. Stops Xvfb afterwards.
# The command starts only once the display accepts a client (xdpyinfo).
# Usage: with_display.sh COMMAND [ARG...]
set -euo pipefail

display_file=$(mktemp /tmp/shelvora-display.XXXXXX)
xvfb=""
cleanup() {
  if [[ -n $xvfb ]]; then kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true; fi
  rm -f "$display_file" "$display_file.log"
}
trap cleanup EXIT
fail() {
  echo "with_display.sh: $*" >&2
  echo "--- Xvfb's output" >&2
  cat "$display_file.log" >&2
  exit 1
}

# -noreset: by default the server resets when its last client leaves, and refuses
# a client that connects meanwhile ("cannot open display"). The tests' pollers
# (xdotool, xprop) come and go while a program starts, so that happened by chance.
Xvfb -displayfd 3 -noreset -screen 0 1280x800x24 -nolisten tcp 3> "$display_file" 2> "$display_file.log" &
xvfb=$!
for _ in $(seq 600); do
  [[ -s $display_file ]] && break
  kill -0 "$xvfb" 2>/dev/null || fail "Xvfb ended before giving its display number"
  sleep 0.05
done
[[ -s $display_file ]] || fail "Xvfb gave no display number within 30 s"
export DISPLAY=":$(cat "$display_file")"
for _ in $(seq 600); do
  xdpyinfo > /dev/null 2>&1 && break
  kill -0 "$xvfb" 2>/dev/null || fail "Xvfb on $DISPLAY ended before accepting a client"
  sleep 0.05
done
xdpyinfo > /dev/null 2>&1 || fail "Xvfb on $DISPLAY accepted no client within 30 s"

status=0
"$@" || status=$?
if ((status != 0)) && [[ -s $display_file.log ]]; then
  echo "--- Xvfb's output ($DISPLAY)" >&2
  cat "$display_file.log" >&2
fi
exit $status
