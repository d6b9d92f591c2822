#!/usr/bin/env bash
# Starts WebKitWebDriver on a free loopback port, runs a command with
# WEBDRIVER_URL naming it, and stops the driver again.
# Usage: with_webdriver.sh COMMAND [ARG...]
set -euo pipefail

log=$(mktemp /tmp/shelvora-webdriver.XXXXXX.log)
driver=""
cleanup() {
  if [[ -n $driver ]]; then kill "$driver" 2>/dev/null || true; wait "$driver" 2>/dev/null || true; fi
  rm -f "$log"
}
trap cleanup EXIT

free_port() {
  node -e 'const s = require("net").createServer(); s.listen(0, "127.0.0.1", () => { console.log(s.address().port); s.close(); });'
}

# Another process may take the port between the probe and the driver's bind: try again.
for attempt in 1 2 3 4 5; do
  port=$(free_port)
  WebKitWebDriver --port="$port" --host=local > "$log" 2>&1 &
  driver=$!
  for _ in $(seq 100); do
    if node -e "fetch('http://127.0.0.1:$port/status').then(r => process.exit(r.ok ? 0 : 1), () => process.exit(1))"; then
      export WEBDRIVER_URL="http://127.0.0.1:$port"
      status=0
      "$@" || status=$?
      if ((status != 0)); then echo "--- WebKitWebDriver log" >&2; cat "$log" >&2; fi
      exit $status
    fi
    kill -0 "$driver" 2>/dev/null || break
    sleep 0.1
  done
  kill "$driver" 2>/dev/null || true
  wait "$driver" 2>/dev/null || true
  driver=""
done
echo "with_webdriver.sh: WebKitWebDriver did not start" >&2
cat "$log" >&2
exit 1
