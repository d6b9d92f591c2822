#!/usr/bin/env bash
# Runs a Windows program under wine in the build's own prefix, without wine's
# messages, its .NET and HTML installers, or a display.
# Usage: wine_run.sh PREFIX PROGRAM [ARGUMENTS...]
set -euo pipefail
export WINEPREFIX=$1
shift
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
exec wine "$@"
