#!/usr/bin/env bash
# The Windows installer under wine, in a wine prefix of its own: a silent install
# (/S) puts the programs, the Start-menu shortcut and the entry under the user's
# installed apps in place, the installed shelvora-bridge.exe makes a real
# catalogue, and a silent uninstall removes all of ours (the web view's data
# too) and keeps the catalogue. Run on a display of its own (with_display.sh).
# Usage: installer_test.sh INSTALLER.exe VERSION
set -euo pipefail
# A failing step ends the script (set -e); name it, or the run shows no reason.
trap 'status=$?; echo "$(basename "$0"): line $LINENO: \"$BASH_COMMAND\" failed with status $status" >&2' ERR
installer=$(realpath "$1")
version=$2

work=$(mktemp -d /tmp/shelvora-installer-test.XXXXXX)
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() { wineserver -k 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT

fail() { echo "installer_test: $*" >&2; exit 1; }
check() { local what=$1; shift; "$@" || fail "$what"; echo "ok: $what"; }
unix_path() { winepath -u "$(wine cmd /c echo "$1" 2>/dev/null | tr -d '\r')"; }
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Shelvora'
registry_value() { wine reg query "$uninstall_key" /v "$1" 2>/dev/null | tr -d '\r' | awk -v v="$1" '$1 == v {print $3}'; }

wineboot --init >/dev/null 2>&1
wineserver -w
local_data=$(unix_path '%LOCALAPPDATA%')
roaming=$(unix_path '%APPDATA%')
programs="$roaming/Microsoft/Windows/Start Menu/Programs"
target="$local_data/Programs/Shelvora"

wine "$installer" /S
wineserver -w
for file in shelvora.exe shelvora-bridge.exe WebView2Loader.dll uninstall.exe COPYRIGHT.txt WebView2-LICENSE.txt; do
  check "installed $file" test -f "$target/$file"
done
check "the Start-menu shortcut" test -f "$programs/Shelvora.lnk"
check "the installed apps entry, version $version" test "$(registry_value DisplayVersion)" = "$version"
check "the uninstaller's quiet command" test -n "$(registry_value QuietUninstallString)"

# The installed back end makes the user's catalogue; the window would leave its
# web view's data beside it.
answer=$(echo '{"id":1,"cmd":"get_folders","args":{}}' | wine "$target/shelvora-bridge.exe" | tr -d '\r')
check "the installed bridge answers" test "$answer" = '{"id":1,"ok":[]}'
catalogue="$roaming/Shelvora/data/archive.db"
check "the catalogue made" test -s "$catalogue"
mkdir -p "$local_data/Shelvora/WebView2/EBWebView"
echo cache > "$local_data/Shelvora/WebView2/EBWebView/Local State"

wine "$target/uninstall.exe" /S
wineserver -w
check "the program folder removed" test ! -e "$target"
check "the shortcut removed" test ! -e "$programs/Shelvora.lnk"
check "the installed apps entry removed" bash -c "! wine reg query '$uninstall_key' >/dev/null 2>&1"
check "the web view's data removed" test ! -e "$local_data/Shelvora"
check "the catalogue kept" test -s "$catalogue"
echo "installer_test: all passed"
