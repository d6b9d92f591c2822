#!/usr/bin/env bash
# Runs a command on a fake desktop, so tests can watch what Shelvora asks of the
# desktop without any real application starting:
#  - a private session bus (dbus-run-session) that can start no service at all;
#  - a temporary XDG data folder whose only application is FakeOpener, a script
#    that records its arguments (one line each) in $SHELVORA_TEST_OPEN_LOG; it is
#    the default for files and folders through a mimeapps.list there;
#  - the system's data folders minus their applications, so nothing installed
#    can be picked as a default.
# With --no-handlers, FakeOpener is left out: nothing can open anything.
# With --reader, the command runs with the accessibility bus of with_reader_bus.sh.
# Usage: with_fake_desktop.sh [--no-handlers] [--reader] -- COMMAND [ARG...]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
handlers=1
reader=()
while [[ $# -gt 0 ]]; do
  case "$1" in
    --no-handlers) handlers=0; shift ;;
    --reader) reader=(bash "$here/with_reader_bus.sh"); shift ;;
    --) shift; break ;;
    *) echo "with_fake_desktop.sh: unknown option $1" >&2; exit 2 ;;
  esac
done

desk=$(mktemp -d /tmp/shelvora-fake-desktop.XXXXXX)
trap 'rm -rf "$desk"' EXIT

# The system's shared data (MIME database, GSettings schemas, icons) without
# /usr/share/applications and its kind.
mkdir -p "$desk/system-data" "$desk/data/applications" "$desk/config"
for base in /usr/local/share /usr/share; do
  [[ -d $base ]] || continue
  for entry in "$base"/*; do
    name=$(basename "$entry")
    [[ $name == applications || -e $desk/system-data/$name ]] && continue
    ln -s "$entry" "$desk/system-data/$name"
  done
done

export SHELVORA_TEST_OPEN_LOG="$desk/opened.log"
if ((handlers)); then
  cat > "$desk/fake-opener" <<SCRIPT
#!/bin/sh
for argument in "\$@"; do printf '%s\n' "\$argument"; done >> "$SHELVORA_TEST_OPEN_LOG"
SCRIPT
  chmod +x "$desk/fake-opener"
  cat > "$desk/data/applications/shelvora-fake-opener.desktop" <<ENTRY
[Desktop Entry]
Type=Application
Name=FakeOpener (Shelvora tests)
Exec=$desk/fake-opener %U
MimeType=text/plain;inode/directory;application/octet-stream;image/png;
NoDisplay=true
ENTRY
  cat > "$desk/data/applications/mimeapps.list" <<LIST
[Default Applications]
text/plain=shelvora-fake-opener.desktop
inode/directory=shelvora-fake-opener.desktop
application/octet-stream=shelvora-fake-opener.desktop
image/png=shelvora-fake-opener.desktop
LIST
fi

# A session bus with no service folders: it starts nothing by itself, so only a
# test's FakeFileManager can answer for the file manager.
cat > "$desk/session.conf" <<'CONF'
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <keep_umask/>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF

export XDG_DATA_HOME="$desk/data" XDG_DATA_DIRS="$desk/system-data" XDG_CONFIG_HOME="${XDG_CONFIG_HOME:-$desk/config}"
# GTK's accessibility bridge would ask the bus for a service it cannot start.
export NO_AT_BRIDGE=1
status=0
dbus-run-session --config-file="$desk/session.conf" -- "${reader[@]}" "$@" || status=$?
exit $status
