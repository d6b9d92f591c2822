#!/usr/bin/env bash
# The scan benchmark: a first scan (fresh catalogue each run) and a rescan of the
# unchanged tree through shelvora-bridge, beside `find` listing the same tree with
# size and time, all in one hyperfine run on a warm cache; then the scan's phases
# timed in process (shelvora-scan-phases). Prints medians, files/s and the ratios
# to find's rate. Needs hyperfine and jq (scripts/setup installs both).
#
#   bench/scan/run.sh [--build DIR] [--tree DIR] [--files N] [--runs N] [--remove-tree]
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build="$root/build"
tree=/tmp/shelvora-bench-scan-tree
files=300000
runs=5
remove_tree=0
while (($#)); do
  case "$1" in
    --build) build=$(cd "$2" && pwd); shift 2 ;;
    --tree) tree=${2%/}; shift 2 ;;
    --files) files=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --remove-tree) remove_tree=1; shift ;;
    *) sed -n '2,8p' "$0" | sed 's/^# \{0,1\}//'; exit 2 ;;
  esac
done

bridge="$build/app/host/shelvora-bridge"
make_tree="$build/bench/scan/shelvora-scan-tree"
phases="$build/bench/scan/shelvora-scan-phases"
for program in "$bridge" "$make_tree" "$phases"; do
  [[ -x $program ]] || { echo "missing $program: build it first (cmake --build $build)" >&2; exit 1; }
done
for tool in hyperfine jq /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/setup installs it)" >&2; exit 1; }
done

"$make_tree" --files "$files" "$tree"
work=$(mktemp -d /tmp/shelvora-bench-scan.XXXXXX)
cleanup() {
  rm -rf "$work"
  if ((remove_tree)); then "$make_tree" --remove "$tree"; fi
}
trap cleanup EXIT

request="$work/request.jsonl"
jq -cn --arg path "$tree" '{id: 1, cmd: "scan_folder", args: {path: $path}}' >"$request"
listed=$(find "$tree" -type f | wc -l)

# One checked run of each: the scan must find what find lists and complete. The
# rescan's catalogue is the one this first scan leaves.
scan_checked() { # $1: APPDATA, $2: what
  local out="$work/$2.out"
  /usr/bin/time -f '%M' -o "$work/$2.rss" env APPDATA="$1" "$bridge" <"$request" >"$out"
  grep -q "\"Found $listed files\"" "$out" || { echo "$2: the scan did not find $listed files:" >&2; cat "$out" >&2; exit 1; }
  grep -q '"Scan complete"' "$out" || { echo "$2: the scan did not complete:" >&2; cat "$out" >&2; exit 1; }
}
scan_checked "$work/rescan" first-scan
scan_checked "$work/rescan" rescan

find "$tree" -type f -printf '%p\t%s\t%T@\n' >/dev/null # warm the cache for the reference
hyperfine --style basic --runs "$runs" --warmup 1 --export-json "$work/times.json" \
  -n find --prepare true "find '$tree' -type f -printf '%p\t%s\t%T@\n' >/dev/null" \
  -n first-scan --prepare "rm -rf '$work/first'" "APPDATA='$work/first' '$bridge' <'$request' >/dev/null" \
  -n rescan --prepare true "APPDATA='$work/rescan' '$bridge' <'$request' >/dev/null"

median() { jq -r --arg name "$1" '.results[] | select(.command == $name) | .median' "$work/times.json"; }
runs_of() { jq -r --arg name "$1" '.results[] | select(.command == $name) | [.times[] | . * 1000 | round / 1000] | map(tostring) | join(" ")' "$work/times.json"; }
find_s=$(median find)
first_s=$(median first-scan)
rescan_s=$(median rescan)

echo
echo "== Scan through shelvora-bridge: $listed files under $tree, $runs runs, warm cache (medians) =="
report() { # $1: label, $2: median seconds, $3: name in the json, $4: goal as a share of find's rate or empty
  awk -v label="$1" -v s="$2" -v n="$listed" -v f="$find_s" -v runs="$(runs_of "$3")" -v goal="$4" 'BEGIN {
    ratio = f / s
    verdict = goal == "" ? "" : (ratio >= goal ? sprintf("goal >= %.2fx met", goal) : sprintf("goal >= %.2fx NOT met", goal))
    printf "  %-36s %8.3f s %10d files/s  %5.2fx find'"'"'s rate  %s  runs [%s]\n", label, s, n / s, ratio, verdict, runs
  }'
}
report "find -printf (path, size, time)" "$find_s" find ""
report "first scan (fresh catalogue)" "$first_s" first-scan 0.6
report "rescan of the unchanged tree" "$rescan_s" rescan 1.4
echo "  peak resident memory of shelvora-bridge: first scan $(($(cat "$work/first-scan.rss") / 1024)) MiB," \
  "rescan $(($(cat "$work/rescan.rss") / 1024)) MiB"
echo "  catalogue file: $(($(stat -c %s "$work/rescan/Shelvora/data/archive.db") / 1024 / 1024)) MiB"

echo
"$phases" --tree "$tree" --runs "$runs"
