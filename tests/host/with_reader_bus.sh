#!/usr/bin/env bash
# Runs a command with the accessibility bus that screen readers listen on:
# starts at-spi-bus-launcher on the current session bus, turns accessibility on
# and lets GTK's bridge load. Stops the launcher when the command ends.
# Usage: with_reader_bus.sh COMMAND [ARG...]
set -euo pipefail

/usr/libexec/at-spi-bus-launcher &
launcher=$!
trap 'kill "$launcher" 2>/dev/null || true; wait "$launcher" 2>/dev/null || true' EXIT

for _ in $(seq 100); do
  gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus --method org.a11y.Bus.GetAddress \
    >/dev/null 2>&1 && break
  sleep 0.1
done
gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus \
  --method org.freedesktop.DBus.Properties.Set org.a11y.Status IsEnabled '<true>' >/dev/null

unset NO_AT_BRIDGE
"$@"
