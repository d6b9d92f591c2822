#!/usr/bin/env bash
# The scan benchmark: a first scan (fresh catalogue each run) and a rescan of the
# unchanged tree through shelvora-bridge, beside `find` listing the same tree with
# size and time, all in one hyperfine run on a warm cache; then the scan's phases
# timed in process (shelvora-scan-phases). Prints medians, files/s and the ratios
# to find's rate. Needs hyperfine and jq (scripts/setup installs both).
# With --windows DIR (a Windows build, scripts/build-windows), the Windows row too:
# a first scan and a rescan of --windows-files files (20,000) beside as many rows of
# another folder, through shelvora-bridge.exe under wine and through the Linux bridge
# on the same trees, with the ratio (wine's own cost included).
#
#   bench/scan/run.sh [--build DIR] [--tree DIR] [--files N] [--runs N] [--remove-tree]
#                     [--windows DIR] [--windows-files N] [--windows-only]
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build="$root/build"
tree=/tmp/shelvora-bench-scan-tree
files=300000
runs=5
remove_tree=0
windows=
windows_files=20000
windows_only=0
while (($#)); do
  case "$1" in
    --windows) windows=$(cd "$2" && pwd); shift 2 ;;
    --windows-files) windows_files=$2; shift 2 ;;
    --windows-only) windows_only=1; shift ;;
    --build) build=$(cd "$2" && pwd); shift 2 ;;
    --tree) tree=${2%/}; shift 2 ;;
    --files) files=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --remove-tree) remove_tree=1; shift ;;
    *) sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'; exit 2 ;;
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

work=$(mktemp -d /tmp/shelvora-bench-scan.XXXXXX)
cleanup() {
  if [[ -n $windows ]]; then WINEPREFIX="$windows/wine-prefix" wineserver -k 2>/dev/null || true; fi
  rm -rf "$work"
  if ((remove_tree)); then
    "$make_tree" --remove "$tree"
    if [[ -n $windows ]]; then "$make_tree" --remove "$tree-windows/scanned"; "$make_tree" --remove "$tree-windows/other"; fi
  fi
}
trap cleanup EXIT

# The Windows row: each bridge scans the other folder once into a catalogue kept as
# a template; a first scan starts from a copy of it each run, a rescan from the
# catalogue one checked scan left. Wine runs in the build's own prefix with its
# server kept up between runs, so each run pays a program start under wine but not
# wine's own start.
windows_row() {
  local exe="$windows/app/host/shelvora-bridge.exe"
  [[ -f $exe ]] || { echo "missing $exe: build it first (scripts/build-windows)" >&2; exit 1; }
  local scanned="$tree-windows/scanned" other="$tree-windows/other"
  "$make_tree" --files "$windows_files" "$scanned"
  "$make_tree" --files "$windows_files" --seed 11 "$other"
  export WINEPREFIX="$windows/wine-prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  [[ -d $WINEPREFIX ]] || wine wineboot --init >/dev/null 2>&1
  wineserver -p
  local n n_other
  n=$(find "$scanned" -type f | wc -l)
  n_other=$(find "$other" -type f | wc -l)
  windows_scan() { # $1: system, $2: APPDATA as the program sees it, $3: folder, $4: files expected
    local out="$work/$1-$3.out"
    APPDATA="$2" ${program[$1]} <"$work/$1-$3.jsonl" >"$out" 2>/dev/null
    grep -q "\"Found $4 files\"" "$out" && grep -q '"Scan complete"' "$out" ||
      { echo "$1: the scan of $3 did not find $4 files and complete:" >&2; cat "$out" >&2; exit 1; }
  }
  local -A path=([linux-scanned]="$scanned" [linux-other]="$other"
    [wine-scanned]="$(winepath -w "$scanned")" [wine-other]="$(winepath -w "$other")")
  local -A program=([linux]="$bridge" [wine]="wine $exe")
  for system in linux wine; do
    for folder in scanned other; do
      jq -cn --arg path "${path[$system-$folder]}" '{id: 1, cmd: "scan_folder", args: {path: $path}}' \
        >"$work/$system-$folder.jsonl"
    done
    local appdata="$work/$system-template"
    mkdir -p "$appdata"  # the Windows program makes its folders inside APPDATA, not APPDATA itself
    [[ $system == wine ]] && appdata=$(winepath -w "$appdata")
    windows_scan "$system" "$appdata" other "$n_other"
    cp -a "$work/$system-template" "$work/$system-rescan"
    local rescan_appdata="$work/$system-rescan"
    [[ $system == wine ]] && rescan_appdata=$(winepath -w "$rescan_appdata")
    windows_scan "$system" "$rescan_appdata" scanned "$n"
    windows_scan "$system" "$rescan_appdata" scanned "$n"
  done
  local wine_first wine_rescan
  wine_first=$(winepath -w "$work/wine-first")
  wine_rescan=$(winepath -w "$work/wine-rescan")
  hyperfine --style basic --runs "$runs" --warmup 1 --export-json "$work/windows.json" \
    -n linux-first --prepare "rm -rf '$work/linux-first'; cp -a '$work/linux-template' '$work/linux-first'" \
    "APPDATA='$work/linux-first' '$bridge' <'$work/linux-scanned.jsonl' >/dev/null" \
    -n linux-rescan --prepare true "APPDATA='$work/linux-rescan' '$bridge' <'$work/linux-scanned.jsonl' >/dev/null" \
    -n wine-first --prepare "rm -rf '$work/wine-first'; cp -a '$work/wine-template' '$work/wine-first'" \
    "APPDATA='$wine_first' wine '$exe' <'$work/wine-scanned.jsonl' >/dev/null 2>&1" \
    -n wine-rescan --prepare true "APPDATA='$wine_rescan' wine '$exe' <'$work/wine-scanned.jsonl' >/dev/null 2>&1"
  local -A s
  for name in linux-first linux-rescan wine-first wine-rescan; do
    s[$name]=$(jq -r --arg name "$name" '.results[] | select(.command == $name) | .median' "$work/windows.json")
  done
  echo
  echo "== Windows: $n files beside $n_other rows of another folder, shelvora-bridge.exe under wine vs the Linux bridge, $runs runs (medians) =="
  for scan in first rescan; do
    awk -v label="$scan scan" -v l="${s[linux-$scan]}" -v w="${s[wine-$scan]}" -v n="$n" 'BEGIN {
      printf "  %-12s linux %7.3f s  wine %7.3f s  wine/linux %5.1fx  (%d files/s under wine)\n", label, l, w, w / l, n / w
    }'
  done
}

if ((windows_only)); then
  [[ -n $windows ]] || { echo "--windows-only needs --windows DIR" >&2; exit 2; }
  windows_row
  exit 0
fi

"$make_tree" --files "$files" "$tree"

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

if [[ -n $windows ]]; then windows_row; fi
