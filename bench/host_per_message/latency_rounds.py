"""Poll reply -> Notify for several builds in alternating rounds: tests/e2e/notifications/latency.py, unchanged.

  taskset -c 2-7 /usr/bin/python3 bench/host_per_message/latency_rounds.py --rounds 3 --replies 300 \\
      old=/tmp/old/talvoro-chat new=build/ci/bin/talvoro-chat

Each round runs the e2e benchmark once per build, in an order that turns by one every round (as
bench/run.sh runs it: TALVORO_E2E_BENCH=1, one poll at a time, 20 warm-up replies). Printed: every
run's JSON line, then per build the medians of p50, p90, p99 and max over the rounds, and the
median of the round-by-round p99 ratios against the first build. Needs root, like the e2e suite.
"""

import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]


def run_once(binary, replies):
    with tempfile.NamedTemporaryFile(suffix=".json", delete=False) as out:
        path = out.name
    env = dict(os.environ, TALVORO_BIN=str(Path(binary).resolve()), TALVORO_E2E_BENCH="1",
               TALVORO_E2E_BENCH_REPLIES=str(replies), TALVORO_E2E_BENCH_OUT=path)
    done = subprocess.run(["bash", str(ROOT / "tests/e2e/run.sh"), "notifications/latency.py", "-s",
                           "-p", "no:cacheprovider"], env=env, capture_output=True, text=True)
    lines = Path(path).read_text().splitlines()
    Path(path).unlink()
    if done.returncode != 0 or not lines:
        print(done.stdout[-2000:], done.stderr[-2000:], file=sys.stderr)
        return None
    return json.loads(lines[-1])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--replies", type=int, default=300)
    parser.add_argument("builds", nargs="+", help="LABEL=PATH; the first is the reference")
    args = parser.parse_args()
    builds = [tuple(text.split("=", 1)) for text in args.builds]
    results = {label: [] for label, _ in builds}
    for number in range(args.rounds):
        turn = number % len(builds)
        for label, path in builds[turn:] + builds[:turn]:
            result = run_once(path, args.replies)
            print(json.dumps({"round": number + 1, "build": label, **(result or {"failed": True})}), flush=True)
            results[label].append(result)
    first = builds[0][0]
    for label, _ in builds:
        good = [r for r in results[label] if r]
        summary = {f: statistics.median(r[f] for r in good) for f in ("median", "p90", "p99", "max")} if good else {}
        pairs = [(r, f) for r, f in zip(results[label], results[first]) if r and f]
        if pairs:
            summary[f"p99_x_{first}"] = round(statistics.median(r["p99"] / f["p99"] for r, f in pairs), 3)
        print(json.dumps({"build": label, "rounds": len(good), **summary}))


if __name__ == "__main__":
    main()
