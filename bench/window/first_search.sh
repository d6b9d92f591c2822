#!/usr/bin/env bash
# The first search in the real window over a large catalogue (first_search.mjs): a
# catalogue of N rows is written straight into a temporary APPDATA (the schema made by
# shelvora-bridge, the rows by Python's sqlite3), then the window is started on it
# again and again, in pairs: once with no search index kept from an earlier start
# (the program builds it), once more with the one that start kept (read back). Each
# time, as soon as its page is loaded, a search goes through the page's bridge, then
# the same search warm. Needs python3, node, Xvfb, WebKitWebDriver.
# Usage: bench/window/first_search.sh [--build DIR] [--runs N] [--rows N] [--shape home|folder-per-file]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$root/build
runs=5
rows=1000000
shape=folder-per-file
while [[ $# -gt 0 ]]; do
  case "$1" in
    --build) build=$(cd "$2" && pwd); shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --rows) rows=$2; shift 2 ;;
    --shape) shape=$2; shift 2 ;;
    *) sed -n '2,7p' "$0" | sed 's/^# \{0,1\}//'; exit 2 ;;
  esac
done

work=$(mktemp -d /tmp/shelvora-bench-first-search.XXXXXX)
trap 'rm -rf "$work"' EXIT
export APPDATA="$work/appdata"
mkdir -p "$APPDATA"
echo '{"id":1,"cmd":"get_folders","args":{}}' | "$build/app/host/shelvora-bridge" >/dev/null
python3 - "$APPDATA/Shelvora/data/archive.db" "$rows" "$shape" <<'PY'
import sqlite3, sys
path, rows, shape = sys.argv[1], int(sys.argv[2]), sys.argv[3]
tops = ["Pictures", "Documents", "Music", "Projects", "Videos", "Downloads"]
kinds = [("IMG_{:07d}", "jpg"), ("report {}", "pdf"), ("notes {}", "txt"), ("track {}", "mp3"), ("scan {}", "png")]
def row(i):
    stem, ext = kinds[(i * 7919) % len(kinds)]
    name = stem.format(i) + "." + ext
    if shape == "home":
        folder = "/home/user/{}/Album {}/Set {}".format(tops[i // 40 % 6], i // 240 % 500, i // 120000)
    else:
        folder = "/home/user/{}/Library/item {}".format(tops[i % 6], i)
    return (folder + "/" + name, name, ext, 1000 + i % 5000, 1_700_000_000 - (i * 104729) % 300_000_000, 0)
db = sqlite3.connect(path)
db.execute("PRAGMA cache_size = -65536")
with db:
    db.executemany("INSERT INTO files (path, filename, extension, size_bytes, modified_at, indexed_at)"
                   " VALUES (?, ?, ?, ?, ?, ?)", (row(i) for i in range(rows)))
    for top in tops[:4]:
        db.execute("INSERT INTO folders (path) VALUES (?)", ("/home/user/" + top,))
db.close()
PY
echo "catalogue: $rows rows ($shape), $(($(stat -c %s "$APPDATA/Shelvora/data/archive.db") / 1024 / 1024)) MiB"
cd "$work"
kept=$APPDATA/Shelvora/data/cache/file_search_index
start_window() {
  SHELVORA_BENCH_WAIT_FOR=${2:-} SHELVORA_AUTOMATION_BINARY="$build/app/host/shelvora-automation" bash "$root/tests/host/with_display.sh" \
    bash "$root/tests/host/with_webdriver.sh" node "$root/bench/window/first_search.mjs" |
    sed -n "s/^{/{\"index\": \"$1\", /p" >>"$work/runs.jsonl"
}
for run in $(seq "$runs"); do
  rm -f "$kept" "$kept.seal"
  start_window built "$kept.seal"
  [[ -f "$kept.seal" ]] || { echo "first_search: the first start kept no index" >&2; exit 1; }
  start_window kept
done
echo "kept index: $(($(stat -c %s "$kept") / 1024 / 1024)) MiB"
python3 - "$work/runs.jsonl" <<'PY'
import json, statistics, sys
every_run = [json.loads(line) for line in open(sys.argv[1])]
def show(label, values, unit="ms"):
    print(f"  {label:<46} median {statistics.median(values):8.1f} {unit}   runs {[round(v, 1) for v in values]}")
for index, title in (("built", "no index kept: the program builds it"), ("kept", "the index kept by the start before")):
    runs = [r for r in every_run if r["index"] == index]
    print(f"== The first search in the window, {len(runs)} starts, {title} (query \"img\", 4 listed folders) ==")
    show("page loaded, from the window's start", [r["page_ms"] for r in runs])
    show("first search, right after the page loaded", [r["first_ms"] for r in runs])
    instant = [r["instant_ms"] for r in runs if r["instant_ms"] is not None]
    if len(instant) == len(runs):
        show("searches within 60 ms from, after the start", instant)
    else:
        print(f"  searches within 60 ms: not within 30 s in {len(runs) - len(instant)} of {len(runs)} starts")
    show("the same search warm (median of 5 per start)", [statistics.median(r["warm_ms"]) for r in runs])
print(f"  hits: {every_run[0]['hits']}; goal for every search: 60 ms through the bridge")
PY
