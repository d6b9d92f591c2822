#!/usr/bin/env bash
# Enter to painted results in the real window (results_paint.mjs): makes the
# pictures once (kept for the next run), then runs the benchmark on a private
# display with WebKitWebDriver and a temporary APPDATA.
# With --reference, the same runs are made with another build of the window
# first (for instance one of an older commit), for a comparison in one sitting.
# Usage: bench/window/run.sh [--build DIR] [--runs N] [--size WIDTH HEIGHT] [--tree DIR]
#                            [--reference SHELVORA_AUTOMATION_BINARY]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$root/build
runs=7
width=1200
height=900
tree=""
reference=""
while [[ $# -gt 0 ]]; do
  case "$1" in
    --build) build=$(cd "$2" && pwd); shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --size) width=$2; height=$3; shift 3 ;;
    --tree) tree=$2; shift 2 ;;
    --reference) reference=$(realpath "$2"); shift 2 ;;
    *) echo "run.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
tree=${tree:-/tmp/shelvora-bench-results-${width}x${height}}

"$build/bench/window/shelvora-bench-result-pictures" "$tree" 300 "$width" "$height"

work=$(mktemp -d /tmp/shelvora-bench-window.XXXXXX)
trap 'rm -rf "$work"' EXIT
export APPDATA="$work/appdata" BENCH_TREE="$tree" BENCH_RUNS="$runs"
export BENCH_BRIDGE="$build/app/host/shelvora-bridge"
export BENCH_SCREEN_WATCH="$build/bench/window/shelvora-bench-screen-watch"
cd "$work"
for window in $reference "$build/app/host/shelvora-automation"; do
  echo "=== $window"
  rm -rf "$APPDATA" && mkdir -p "$APPDATA"
  SHELVORA_AUTOMATION_BINARY=$window bash "$root/tests/host/with_display.sh" \
    bash "$root/tests/host/with_webdriver.sh" node "$root/bench/window/results_paint.mjs"
done
