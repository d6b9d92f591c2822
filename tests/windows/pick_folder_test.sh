#!/usr/bin/env bash
# pick_folder through shelvora-bridge.exe under wine: the common item dialog
# ("Select Folder") appears; Escape gives null; a folder's path typed into it and
# chosen gives that path. Runs on a display of its own (with_display.sh) in a
# fresh prefix: a wine server shared with programs started without a display
# (the tests' Explorer) may have no desktop to show the dialog on.
# Usage: pick_folder_test.sh SHELVORA-BRIDGE.EXE
set -euo pipefail
# A failing step ends the script (set -e); name it, or the run shows no reason.
trap 'status=$?; echo "$(basename "$0"): line $LINENO: \"$BASH_COMMAND\" failed with status $status" >&2' ERR
bridge=$(realpath "$1")
work=$(mktemp -d /tmp/shelvora-pick.XXXXXX)
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
bridge_pid=""
cleanup() {
  exec 3>&- 2>/dev/null || true
  [[ -n $bridge_pid ]] && { kill "$bridge_pid" 2>/dev/null || true; wait "$bridge_pid" 2>/dev/null || true; }
  wineserver -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "pick_folder_test: $*" >&2
  echo "bridge output:" >&2; cat "$work/out" >&2 || true
  echo "bridge errors:" >&2; cat "$work/err" >&2 || true
  exit 1
}

wineboot --init >/dev/null 2>&1
wineserver -w
mkdir -p "$work/chosen folder" "$work/appdata"
export APPDATA; APPDATA=$(winepath -w "$work/appdata")
chosen=$(winepath -w "$work/chosen folder")
mkfifo "$work/in"
wine "$bridge" < "$work/in" > "$work/out" 2> "$work/err" &
bridge_pid=$!
exec 3> "$work/in"

# Waits for the dialog, then gives it time to take the keyboard: on a loaded machine
# wine draws it slowly, and keys sent early go nowhere.
dialog() {
  for _ in $(seq 600); do
    box=$(xdotool search --onlyvisible --name '^Select Folder$' 2>/dev/null | head -1 || true)
    [[ -n $box ]] && { sleep 2; xdotool windowactivate --sync "$box" 2>/dev/null || true; return; }
    kill -0 "$bridge_pid" 2>/dev/null || fail "the bridge ended with no folder dialog shown"
    sleep 0.2
  done
  fail "no folder dialog appeared"
}
dialog_open() { xdotool search --onlyvisible --name '^Select Folder$' >/dev/null 2>&1; }
# The answer line to request $1.
answer() {
  for _ in $(seq 600); do
    line=$(jq -c "select(.id == $1)" "$work/out" 2>/dev/null || true)
    [[ -n $line ]] && { echo "$line"; return; }
    sleep 0.2
  done
  fail "no answer to request $1"
}

echo '{"id":1,"cmd":"pick_folder"}' >&3
dialog
xdotool key Escape
cancelled=$(answer 1)
[[ $cancelled == '{"id":1,"ok":null}' ]] || fail "cancelled: $cancelled"

echo '{"id":2,"cmd":"pick_folder"}' >&3
dialog
# Typed and entered, the path opens the folder; entered again, the open folder is chosen.
xdotool type --delay 20 "$chosen"
xdotool key Return
sleep 2
if dialog_open; then xdotool key Return; fi
picked=$(answer 2)
expected=$(jq -cn --arg path "$chosen" '{id: 2, ok: $path}')
[[ $picked == "$expected" ]] || fail "chosen: $picked, not $expected"
echo "pick_folder: cancel gives null; the chosen folder gives $chosen"
