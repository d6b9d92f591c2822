#!/usr/bin/env bash
# The Windows installer under wine, clicked through as a person would (Enter on
# each page): wine has no WebView2 runtime, so during the install a second box
# of the installer's appears, the one telling the user what to install; the
# finish page then starts the installed shelvora.exe, which says the same and
# stops. Run on a display of its own (with_display.sh), in a fresh wine prefix.
# Usage: installer_dialogs_test.sh INSTALLER.exe
set -euo pipefail
# A failing step ends the script (set -e); name it, or the run shows no reason.
trap 'status=$?; echo "$(basename "$0"): line $LINENO: \"$BASH_COMMAND\" failed with status $status" >&2' ERR
installer=$(realpath "$1")

work=$(mktemp -d /tmp/shelvora-installer-dialogs.XXXXXX)
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() { wineserver -k 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
fail() { echo "installer_dialogs_test: $*" >&2; exit 1; }

windows_named() { xdotool search --onlyvisible --name "$1" 2>/dev/null || true; }
# Waits until COUNT windows carry the title, then answers the newest with Enter.
press_enter_on() {
  local title=$1 count=$2 what=$3 ids=""
  for _ in $(seq 150); do
    ids=$(windows_named "$title")
    (($(echo "$ids" | grep -c .) >= count)) && break
    sleep 0.2
  done
  (($(echo "$ids" | grep -c .) >= count)) || fail "no $what"
  echo "ok: $what"
  sleep 0.7
  xdotool windowactivate --sync "$(echo "$ids" | tail -1)" key Return 2>/dev/null ||
    xdotool key --window "$(echo "$ids" | tail -1)" Return
}

wineboot --init >/dev/null 2>&1
wineserver -w
wine "$installer" &
press_enter_on '^Shelvora Setup' 1 "installer window"
press_enter_on '^Shelvora Setup' 2 "box telling what to install"
# Back on the installer, which moves on to its finish page by itself once the
# last file is in place; Enter there starts the program.
target=$(winepath -u "$(wine cmd /c echo '%LOCALAPPDATA%' 2>/dev/null | tr -d '\r')")/Programs/Shelvora
for _ in $(seq 100); do [[ -f $target/uninstall.exe ]] && break; sleep 0.2; done
sleep 3
press_enter_on '^Shelvora Setup' 1 "finish page"
press_enter_on '^Shelvora$' 1 "the installed program's message"
wineserver -w
echo "installer_dialogs_test: passed"
