#!/usr/bin/env bash
# shelvora.exe under wine, where no WebView2 runtime exists: it shows a message
# saying what is missing (the test reads it from standard error, then presses
# OK), ends with status 1, and has created no catalogue and no folder of its own.
# Runs on a display of its own (with_display.sh) in a fresh wine prefix.
# Usage: missing_runtime_test.sh SHELVORA.EXE
set -euo pipefail
# A failing step ends the script (set -e); name it, or the run shows no reason.
trap 'status=$?; echo "$(basename "$0"): line $LINENO: \"$BASH_COMMAND\" failed with status $status" >&2' ERR
program=$(realpath "$1")

work=$(mktemp -d /tmp/shelvora-missing-runtime.XXXXXX)
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() { wineserver -k 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
fail() { echo "missing_runtime_test: $*" >&2; exit 1; }

wineboot --init >/dev/null 2>&1
wineserver -w
users="$WINEPREFIX/drive_c/users"
before=$(find "$users" | sort)

# The message box carries the program's name as its title. A program that ends
# without one has failed to show it: its output says what it wrote instead. (Once,
# it ended so with its message written: the display's server, resetting as a
# poller left, refused wine's connection; with_display.sh now keeps it from resetting.)
wine "$program" 2> "$work/stderr" &
started=$!
box=""
for _ in $(seq 600); do
  box=$(xdotool search --onlyvisible --name '^Shelvora$' 2>/dev/null | head -1 || true)
  [[ -n $box ]] && break
  kill -0 "$started" 2>/dev/null || break
  sleep 0.2
done
if [[ -z $box ]]; then
  ended=running
  kill -0 "$started" 2>/dev/null || { ended=0; wait "$started" || ended=$?; ended="ended with status $ended"; }
  echo "--- the program's standard error" >&2
  tr -d '\r' < "$work/stderr" >&2
  fail "no message box titled Shelvora appeared within 120 s (program $ended)"
fi
sleep 0.5
xdotool windowactivate --sync "$box" key Return 2>/dev/null || xdotool key --window "$box" Return
status=0
wait "$started" || status=$?
wineserver -w

message=$(tr -d '\r' < "$work/stderr" | grep '^Shelvora could not start: ' || true)
echo "message: $message"
[[ $status -eq 1 ]] || fail "exit status $status, not 1"
[[ $message == *"WebView2 Runtime"*"is not installed"*"Install the Evergreen WebView2 Runtime"* ]] ||
  fail "the message does not say what to install"
[[ $message == *"(0x"*")" ]] || fail "the message does not carry the system's error"
# Nothing of Shelvora's in the user's folders: no catalogue, no web view data.
after=$(find "$users" | sort)
created=$(comm -13 <(echo "$before") <(echo "$after") | grep -i shelvora || true)
[[ -z $created ]] || fail "created: $created"
echo "missing_runtime_test: passed"
