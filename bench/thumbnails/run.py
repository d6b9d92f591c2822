#!/usr/bin/env python3
"""Thumbnail benchmark: the thumbnail job, run through the headless bridge, against
vipsthumbnail on the same pictures in the same run.

Make the pictures once (about 450 MB), then run:

    build/bench/thumbnails/shelvora-bench-pictures /tmp/shelvora-thumbnail-bench
    python3 bench/thumbnails/run.py --bridge build/app/host/shelvora-bridge \
        --pictures /tmp/shelvora-thumbnail-bench --runs 5

For each set (jpeg, png, webp) and each run: a fresh data folder, `scan_folder` over
the set (not timed), then `generate_image_thumbnails`, timed from the command to
"Thumbnail generation complete"; and one vipsthumbnail process over the whole set
(VIPS_CONCURRENCY=1, -s 180x180, Q=75, no chroma subsampling). The two alternate
within a run. Peak memory of the job is the bridge's peak resident size while the
job runs (its peak counter is reset after the scan); vipsthumbnail's is its peak
resident size from /usr/bin/time. Figures are medians over the runs, warm page cache.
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

SETS = {"jpeg": ".jpg", "png": ".png", "webp": ".webp"}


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


def run_vips(files):
    with tempfile.TemporaryDirectory(prefix="vips-bench-") as out:
        stats = Path(out) / "time.txt"
        env = dict(os.environ, VIPS_CONCURRENCY="1")
        command = ["/usr/bin/time", "-f", "%M %U %S", "-o", str(stats), "vipsthumbnail", "-s", "180x180",
                   "-o", f"{out}/%s_t.jpg[Q=75,subsample_mode=off]"] + [str(f) for f in files]
        start = time.perf_counter()
        subprocess.run(command, check=True, env=env)
        seconds = time.perf_counter() - start
        made = len(list(Path(out).glob("*_t.jpg")))
        if made != len(files):
            raise RuntimeError(f"vipsthumbnail made {made} of {len(files)}")
        peak, user, system = stats.read_text().split()[-3:]
        return seconds, int(peak), float(user) + float(system)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--bridge", default="build/app/host/shelvora-bridge")
    parser.add_argument("--pictures", default="/tmp/shelvora-thumbnail-bench")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--sets", default="jpeg,png,webp")
    options = parser.parse_args()
    if not shutil.which("vipsthumbnail"):
        sys.exit("vipsthumbnail not found (Debian package libvips-tools)")

    print(f"{'set':5} {'files':>5} {'ours/s':>8} {'vips/s':>8} {'ratio':>6} {'cpu ratio':>9} "
          f"{'ours peak MiB':>13} {'(before job)':>12} {'vips peak MiB':>13}")
    for name in options.sets.split(","):
        folder = Path(options.pictures) / name
        files = sorted(folder.glob("*" + SETS[name]))
        if not files:
            sys.exit(f"no pictures in {folder}: run shelvora-bench-pictures first")
        for f in files:  # warm the page cache so both sides read from memory
            f.read_bytes()
        ours, vips = [], []
        for run in range(options.runs):
            pair = [lambda: ours.append(run_ours(options.bridge, folder, len(files))),
                    lambda: vips.append(run_vips(files))]
            for step in (pair if run % 2 == 0 else reversed(pair)):
                step()
        n = len(files)
        ours_rate = statistics.median(n / r[0] for r in ours)
        vips_rate = statistics.median(n / r[0] for r in vips)
        # The same ratio from processor time, which other load on the machine disturbs less.
        cpu_ratio = statistics.median(r[2] for r in vips) / statistics.median(r[3] for r in ours)
        ours_peak = statistics.median(r[1] for r in ours) / 1024
        ours_base = statistics.median(r[2] for r in ours) / 1024
        vips_peak = statistics.median(r[1] for r in vips) / 1024
        print(f"{name:5} {n:5d} {ours_rate:8.2f} {vips_rate:8.2f} {ours_rate / vips_rate:6.2f} {cpu_ratio:9.2f} "
              f"{ours_peak:13.1f} {ours_base:12.1f} {vips_peak:13.1f}", flush=True)
        print("      ours seconds (wall/cpu): " + " ".join(f"{r[0]:.2f}/{r[3]:.2f}" for r in ours))
        print("      vips seconds (wall/cpu): " + " ".join(f"{r[0]:.2f}/{r[2]:.2f}" for r in vips), flush=True)


if __name__ == "__main__":
    main()
