#!/usr/bin/env python3
"""Thumbnail benchmark: the thumbnail job, run through the headless bridge, against
vipsthumbnail on the same pictures in the same run, and against the same job with
its pictures prepared on its own thread alone.

Make the pictures once (about 450 MB with every set; `... 0 0 200` makes only the
mixed set), then run:

    build/bench/thumbnails/shelvora-bench-pictures /tmp/shelvora-thumbnail-bench
    python3 bench/thumbnails/run.py --build build --pictures /tmp/shelvora-thumbnail-bench --runs 5

For each set (mixed, jpeg, png, webp; --sets picks) and each run, in turn:
- ours: a fresh data folder, `scan_folder` over the set (not timed), then
  `generate_image_thumbnails` through shelvora-bridge, timed from the command to
  "Thumbnail generation complete" (decoders on every core);
- one thread: the same job in process (shelvora-bench-thumbnail-decoders ... 0),
  every picture prepared on the job's thread, as the job ran before it had decoders;
- vips: one vipsthumbnail process over the whole set with its own threads;
- vips xargs: `xargs -P<cores>` starting vipsthumbnail (VIPS_CONCURRENCY=1) over
  batches of the set.
vipsthumbnail gets -s 180x180, Q=75, no chroma subsampling. The order of the four
turns from run to run. Peak memory of the job is the bridge's peak resident size
while the job runs (its peak counter is reset after the scan); vipsthumbnail's is
its peak resident size from /usr/bin/time (of the largest process for xargs).
Figures are medians over the runs, warm page cache.

The giant set (`--sets giant`, made by `shelvora-bench-pictures FOLDER 0 0 0 6`) is
about memory, not speed: six interlaced PNGs of 11580 x 11580 RGBA, each 511 MiB
decoded whole. The job runs in process (shelvora-bench-thumbnail-decoders) with 1, 2,
4 and 8 decoders, as on machines of that many cores; each line gives the job's peak
resident memory (goal: at most 600 MB on any of them) and a digest of the thumbnails,
which must be the same on every line.
"""

import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

SETS = {"mixed": (".jpg", ".png"), "jpeg": (".jpg",), "png": (".png",), "webp": (".webp",), "giant": (".png",)}
GIANT_DECODERS = (1, 2, 4, 8)
GIANT_GOAL_MB = 600
CORES = len(os.sched_getaffinity(0))


TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    """User + system time of the whole process so far."""
    fields = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS


def read_status_kib(pid, field):
    for line in Path(f"/proc/{pid}/status").read_text().splitlines():
        if line.startswith(field + ":"):
            return int(line.split()[1])
    raise RuntimeError(f"{field} missing from /proc/{pid}/status")


class Bridge:
    """One shelvora-bridge process with its own data folder."""

    def __init__(self, executable, appdata):
        env = dict(os.environ, APPDATA=str(appdata))
        self.process = subprocess.Popen([executable], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        text=True, env=env, bufsize=1)
        self.next_id = 1

    def send(self, command, args):
        self.process.stdin.write(json.dumps({"id": self.next_id, "cmd": command, "args": args}) + "\n")
        self.process.stdin.flush()
        self.next_id += 1

    def wait_for(self, predicate):
        """Reads lines until predicate(message) holds; returns the progress texts seen."""
        texts = []
        for line in self.process.stdout:
            message = json.loads(line)
            if message.get("event") == "scan-progress":
                texts.append(message["payload"])
            if predicate(message):
                return texts
        raise RuntimeError("bridge ended early; texts: " + repr(texts[-5:]))

    def close(self):
        self.process.stdin.close()
        self.process.stdout.read()
        return self.process.wait()


def status_false(name):
    return lambda m: m.get("event") == name and m.get("payload") == {"running": False}


def run_ours(bridge_path, folder, count):
    with tempfile.TemporaryDirectory(prefix="shelvora-bench-") as appdata:
        bridge = Bridge(bridge_path, appdata)
        bridge.send("scan_folder", {"path": str(folder)})
        bridge.wait_for(status_false("scan-status"))
        pid = bridge.process.pid
        baseline = read_status_kib(pid, "VmRSS")
        Path(f"/proc/{pid}/clear_refs").write_text("5")  # resets the peak counter
        cpu_before = cpu_seconds(pid)
        start = time.perf_counter()
        bridge.send("generate_image_thumbnails", {})
        texts = bridge.wait_for(lambda m: m.get("payload") == "Thumbnail generation complete")
        seconds = time.perf_counter() - start
        cpu = cpu_seconds(pid) - cpu_before
        peak = read_status_kib(pid, "VmHWM")
        bridge.wait_for(status_false("thumbnail-status"))
        bridge.close()
        made = len(list((Path(appdata) / "Shelvora/data/cache/thumbnails/images").glob("file_*.jpg")))
        if texts[0] != f"Generating {count} thumbnails" or made != count:
            raise RuntimeError(f"expected {count} thumbnails, got {made}; texts {texts[:3]}")
        return seconds, peak, baseline, cpu


def run_vips(files, threads):
    """One vipsthumbnail over every file (threads: its own), or xargs -P<cores> over batches."""
    with tempfile.TemporaryDirectory(prefix="vips-bench-") as out:
        stats = Path(out) / "time.txt"
        output = ["-s", "180x180", "-o", f"{out}/%s_t.jpg[Q=75,subsample_mode=off]"]
        start = time.perf_counter()
        if threads:
            command = ["/usr/bin/time", "-f", "%M %U %S", "-o", str(stats), "vipsthumbnail"] + output
            subprocess.run(command + [str(f) for f in files], check=True)
        else:
            env = dict(os.environ, VIPS_CONCURRENCY="1")
            batch = max(1, len(files) // (CORES * 4))
            command = ["/usr/bin/time", "-f", "%M %U %S", "-o", str(stats), "xargs", "-0", "-P", str(CORES),
                       "-n", str(batch), "vipsthumbnail"] + output
            subprocess.run(command, check=True, env=env, input=b"\0".join(str(f).encode() for f in files))
        seconds = time.perf_counter() - start
        made = len(list(Path(out).glob("*_t.jpg")))
        if made != len(files):
            raise RuntimeError(f"vipsthumbnail made {made} of {len(files)}")
        peak, user, system = stats.read_text().split()[-3:]
        return seconds, int(peak), float(user) + float(system)


def run_one_thread(program, folder, count):
    out = subprocess.run([program, str(folder), "0"], check=True, capture_output=True, text=True).stdout.split()
    if int(out[3]) != count:
        raise RuntimeError(f"one-thread job made {out[3]} of {count}")
    return float(out[0]), int(out[2]), float(out[1])


def run_giant(program, folder, n, runs):
    """The job over the giant set on each number of decoders: its peak memory and thumbnails."""
    print(f"\n== giant: {n} interlaced pictures, peak memory of the job ==")
    digests = set()
    worst = 0
    for decoders in GIANT_DECODERS:
        lines = []
        for _ in range(runs):
            out = subprocess.run([program, str(folder), str(decoders)], check=True, capture_output=True,
                                 text=True).stdout.split()
            if int(out[3]) != n:
                raise RuntimeError(f"{decoders} decoders made {out[3]} thumbnails of {n}")
            lines.append((float(out[0]), int(out[2]) * 1024, out[4]))
            digests.add(out[4])
        wall = statistics.median(line[0] for line in lines)
        peak = max(line[1] for line in lines)
        worst = max(worst, peak)
        runs_text = " ".join(f"{line[1] / 1e6:.0f}" for line in lines)
        print(f"  {decoders} decoders {wall:7.2f} s wall, peak {peak / 1e6:6.0f} MB ({peak / 2**20:5.0f} MiB)"
              f"   runs [{runs_text}] MB, thumbnails {lines[0][2]}", flush=True)
    print(f"  highest peak {worst / 1e6:.0f} MB (goal <= {GIANT_GOAL_MB} MB); "
          f"{'the same thumbnails on every line' if len(digests) == 1 else 'THUMBNAILS DIFFER between lines'}")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build")
    parser.add_argument("--pictures", default="/tmp/shelvora-thumbnail-bench")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--sets", default="mixed")
    options = parser.parse_args()
    if options.sets != "giant" and not shutil.which("vipsthumbnail"):
        sys.exit("vipsthumbnail not found (Debian package libvips-tools)")
    bridge = Path(options.build) / "app/host/shelvora-bridge"
    one_thread_program = Path(options.build) / "bench/thumbnails/shelvora-bench-thumbnail-decoders"

    print(f"{CORES} cores; seconds are medians of {options.runs} runs, wall/cpu")
    for name in options.sets.split(","):
        folder = Path(options.pictures) / name
        files = sorted(f for f in folder.iterdir() if f.suffix in SETS[name])
        if not files:
            sys.exit(f"no pictures in {folder}: run shelvora-bench-pictures first")
        if name == "giant":
            run_giant(one_thread_program, folder, len(files), options.runs)
            continue
        for f in files:  # warm the page cache so every side reads from memory
            f.read_bytes()
        n = len(files)
        sides = {
            "ours": lambda: run_ours(bridge, folder, n),
            "one thread": lambda: run_one_thread(one_thread_program, folder, n),
            "vips": lambda: run_vips(files, True),
            "vips xargs": lambda: run_vips(files, False),
        }
        results = {side: [] for side in sides}
        order = list(sides)
        for run in range(options.runs):
            turn = order[run % len(order):] + order[:run % len(order)]
            for side in turn:
                results[side].append(sides[side]())
        wall = {side: statistics.median(r[0] for r in results[side]) for side in sides}
        cpu = {side: statistics.median(r[3] if side == "ours" else r[2] for r in results[side]) for side in sides}
        peak = {side: statistics.median(r[1] for r in results[side]) / 1024 for side in sides}
        print(f"\n== {name}: {n} pictures ==")
        for side in sides:
            runs = " ".join(f"{r[0]:.2f}" for r in results[side])
            print(f"  {side:11} {wall[side]:7.2f} s wall {cpu[side]:7.2f} s cpu {n / wall[side]:7.1f} pictures/s "
                  f"peak {peak[side]:7.1f} MiB   runs [{runs}]")
        faster_vips = min(wall["vips"], wall["vips xargs"])
        print(f"  ours / faster vips: {wall['ours'] / faster_vips:.2f} (goal <= 0.60)")
        print(f"  one thread / ours:  {wall['one thread'] / wall['ours']:.2f}x (goal >= 1.70)")
        print(f"  ours before the job: {statistics.median(r[2] for r in results['ours']) / 1024:.1f} MiB resident",
              flush=True)


if __name__ == "__main__":
    main()
