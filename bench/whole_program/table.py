"""The results table (Markdown) from the raw figures: medians, pair-by-pair ratios, goals."""

import os
import statistics
import subprocess
import tempfile

KEYS = ("talvoro", "minibrowser", "chromium")
MIB = 1024


def median(values):
    return statistics.median(values) if values else None


def percentile(values, share):
    """Nearest-rank percentile."""
    if not values:
        return None
    ordered = sorted(values)
    rank = max(1, -(-int(share * 1000) * len(ordered) // 1000))
    return ordered[min(rank, len(ordered)) - 1]


def pairs(runs, key, other, pick, combine):
    """`combine(a, b)` for each round where both ran; their median."""
    mine, theirs = runs.get(key, []), runs.get(other, [])
    values = [combine(pick(a), pick(b)) for a, b in zip(mine, theirs)]
    return median(values)


def fmt(value, unit="", digits=2):
    if value is None:
        return "–"
    return f"{value:.{digits}f}{unit}"


def verdict(ok):
    if ok is None:
        return "–"
    return "met" if ok else "**missed**"


def stripped_size(binary):
    if not binary or not os.path.exists(binary):
        return None, None
    with tempfile.TemporaryDirectory() as folder:
        out = os.path.join(folder, "stripped")
        subprocess.run(["strip", "--strip-all", "-o", out, binary], check=True)
        return os.path.getsize(out), os.path.getsize(binary)


class Table:
    def __init__(self, names):
        self.names = names
        self.rows = []

    def add(self, figure, values, comparison, goal, met):
        cells = [values.get(k, "–") for k in KEYS]
        self.rows.append([figure, *cells, comparison, goal, verdict(met)])

    def markdown(self):
        head = ["Figure", *(self.names.get(k, k) for k in KEYS), "Pair by pair", "Goal", ""]
        lines = ["| " + " | ".join(head) + " |", "|" + "---|" * len(head)]
        lines += ["| " + " | ".join(row) + " |" for row in self.rows]
        return "\n".join(lines)


def start_rows(table, runs, kind, label):
    data = runs.get(f"start_{kind}", {})
    if not data:
        return
    for field, what in (("first_request_s", "first request at the hub"), ("loaded_s", "load finished")):
        values = {k: fmt(median([r[field] for r in data.get(k, [])]), " s") for k in KEYS if k in data}
        ratios = {o: pairs(data, "talvoro", o, lambda r: r[field], lambda a, b: a / b)
                  for o in ("minibrowser", "chromium")}
        comparison = ", ".join(f"×{ratios[o]:.2f} {table.names.get(o, o)}" for o in ratios if ratios[o])
        met = None
        if all(ratios[o] is not None for o in ratios):
            met = all(ratios[o] <= 1.0 for o in ratios)
        table.add(f"start → {what} ({label}), median of {len(data.get('talvoro', []))}", values, comparison,
                  "≤ 1.00 × MiniBrowser and ≤ 1.00 × Chromium", met)


def idle_rows(table, runs, seconds):
    data = runs.get("idle", {})
    count = len(data.get("talvoro", []))
    pick_pss = lambda r: r["pss_kib"] / MIB
    pick_rss = lambda r: r["rss_kib"] / MIB
    values = {k: fmt(median([pick_pss(r) for r in data[k]]), " MiB", 1) for k in data}
    extra = pairs(data, "talvoro", "minibrowser", pick_pss, lambda a, b: a - b)
    table.add(f"memory of the process tree after {seconds:.0f} s idle: PSS, median of {count}", values,
              f"{extra:+.1f} MiB MiniBrowser" if extra is not None else "–", "≤ MiniBrowser + 8 MiB",
              None if extra is None else extra <= 8.0)
    pick_alone = lambda r: r["unique_kib"] / MIB
    values = {k: fmt(median([pick_alone(r) for r in data[k]]), " MiB", 1) for k in data}
    extra = pairs(data, "talvoro", "minibrowser", pick_alone, lambda a, b: a - b)
    table.add("the same, each page of the tree counted once (its PSS with nothing else running)", values,
              f"{extra:+.1f} MiB MiniBrowser" if extra is not None else "–", "≤ MiniBrowser + 8 MiB",
              None if extra is None else extra <= 8.0)
    values = {k: fmt(median([pick_rss(r) for r in data[k]]), " MiB", 1) for k in data}
    ratio = pairs(data, "talvoro", "chromium", pick_rss, lambda a, b: a / b)
    table.add(f"memory of the process tree after {seconds:.0f} s idle: RSS, median of {count}", values,
              f"×{ratio:.2f} Chromium" if ratio is not None else "–", "≤ 0.60 × Chromium",
              None if ratio is None else ratio <= 0.6)

    pick_cpu = lambda r: r["activity"]["cpu_ms"]
    pick_wake = lambda r: r["activity"]["wakeups"]
    polls = median([r["polls"] for r in data.get("talvoro", [])])
    values = {k: fmt(median([pick_cpu(r) for r in data[k]]), " ms", 0) for k in data}
    diff = pairs(data, "talvoro", "minibrowser", pick_cpu, lambda a, b: a - b)
    table.add(f"host process CPU time over {seconds:.0f} s idle ({fmt(polls, '', 0)} polls)", values,
              f"{diff:+.0f} ms MiniBrowser" if diff is not None else "–",
              "no timers of its own (≈ MiniBrowser)", None)
    values = {k: fmt(median([pick_wake(r) for r in data[k]]), "", 0) for k in data}
    diff = pairs(data, "talvoro", "minibrowser", pick_wake, lambda a, b: a - b)
    table.add(f"host process wake-ups over {seconds:.0f} s idle (all threads)", values,
              f"{diff:+.0f} MiniBrowser" if diff is not None else "–",
              "no timers of its own (≈ MiniBrowser)", None)

    pick_timers = lambda r: r["waits"]["timer_wakeups"]
    values = {k: fmt(median([pick_timers(r) for r in data[k]]), "", 0) for k in data}
    diff = pairs(data, "talvoro", "minibrowser", pick_timers, lambda a, b: a - b)
    table.add(f"host main loop woken by a timer over {seconds:.0f} s idle (whoever armed it)", values,
              f"{diff:+.0f} MiniBrowser" if diff is not None else "–",
              "see the next row", None)


def timer_rows(table, raw, seconds):
    timers = raw.get("timers")
    if not timers:
        return
    values = {k: f"{t['total']} ({t['own']} own)" for k, t in timers.items()}
    mine, floor = timers.get("talvoro"), timers.get("minibrowser")
    extra = ""
    if mine and floor:
        names = {n: c - floor["by_name"].get(n, 0) for n, c in mine["by_name"].items()}
        extra = ", ".join(f"{n} +{c}" for n, c in names.items() if c > 0) or "none beyond MiniBrowser's"
    table.add(f"timers armed on the host's main loop in {seconds:.0f} s idle (by the program's own code)",
              values, extra, "0 of its own", None if not mine else mine["own"] == 0)


def latency_rows(table, raw, hooks, notify):
    trips = raw.get("round_trip")
    if trips:
        batches = trips["batches"]
        single = trips["single"]
        step = trips.get("step")
        fine = step is not None and step <= 0.02
        p50 = median(single) if fine else median(batches)
        p99 = percentile(single, 0.99) if fine else percentile(batches, 0.99)
        how = (f"{len(single)} calls one by one" if fine else
               f"{len(batches)} batches of {len(single) // max(1, len(batches))}+ calls; the page clock steps {step} ms")
        table.add(f"page → host → page round trip (`app.version`), {how}",
                  {"talvoro": f"p50 {fmt(p50, ' ms', 3)}, p99 {fmt(p99, ' ms', 3)}"}, "–",
                  "p50 ≤ 0.3 ms, p99 ≤ 2 ms", p50 <= 0.3 and p99 <= 2.0)
    if notify:
        # tests/e2e/notifications/latency.py: it fails unless every reply got exactly one notification.
        table.add(f"poll reply → Notify on the bus, {notify['samples']} replies one at a time "
                  "(tests/e2e/notifications/latency.py)",
                  {"talvoro": f"p50 {fmt(notify['median'], ' ms')}, p99 {fmt(notify['p99'], ' ms')}"},
                  f"max {fmt(notify['max'], ' ms')}, none lost", f"p99 ≤ {notify.get('goal_p99', 10.0):g} ms",
                  notify["p99"] <= notify.get("goal_p99", 10.0))
    if hooks:
        table.add(f"bridge hook cost per XHR open + send ({hooks.get('engine', 'Chromium')})",
                  {"talvoro": f"{hooks['hook_ns_per_open_send']:.0f} ns "
                              f"(poll request with its listener {hooks['poll_request_with_listener_ns']:.0f} ns)"},
                  "against unhooked", "≤ 1 µs", bool(hooks.get("within_goal")))


def core_rows(core):
    lines = []
    for result in core:
        for bench in result.get("benchmarks", []):
            if bench.get("run_type") == "aggregate" and bench.get("aggregate_name") != "median":
                continue
            unit = bench.get("time_unit", "ns")
            # One iteration may hold several items (the access benchmarks check 8 calls in one);
            # Google Benchmark's item rate is per CPU second.
            rate = bench.get("items_per_second")
            item = f"{1e9 / rate:.1f} ns" if rate else "–"
            lines.append(f"| `{bench['name']}` | {bench['real_time']:.1f} {unit} | {bench['cpu_time']:.1f} {unit} "
                         f"| {item} |")
    if not lines:
        return ""
    return ("\n\nCore benchmarks (Google Benchmark, median of 5 repetitions; goal for one access check, "
            "CPU per item of `BM_check_*`, ≤ 1 µs):\n\n"
            "| Benchmark | Real time per iteration | CPU time per iteration | CPU per item |\n|---|---|---|---|\n"
            + "\n".join(lines))


def render(raw, core=(), hooks=None, notify=None, binary=None):
    names = {"talvoro": "Talvoro Chat", "minibrowser": "MiniBrowser", "chromium": "Chromium --app"}
    runs = raw.get("runs", {})
    table = Table(names)
    start_rows(table, runs, "warm", "second start, warm profile")
    start_rows(table, runs, "fresh", "first start, fresh profile")
    idle_rows(table, runs, raw.get("settings", {}).get("idle_seconds", 60))
    timer_rows(table, raw, raw.get("settings", {}).get("idle_seconds", 60))
    latency_rows(table, raw, hooks, notify)
    stripped, unstripped = stripped_size(binary)
    if stripped:
        table.add("program binary, stripped", {"talvoro": f"{stripped / 1024:.0f} KiB"},
                  f"{unstripped / 1024:.0f} KiB unstripped", "–", None)
    m = raw.get("machine", {})
    header = (f"Measured {raw.get('finished', '')} on {m.get('cpu')} × {m.get('cores')} cores, "
              f"{m.get('memory_gib')} GiB, Linux {m.get('kernel')}, WebKitGTK {m.get('webkitgtk')}, "
              f"{m.get('chromium')}; {m.get('display')}; load average at start "
              f"{' '.join(m.get('load_average_at_start', []))}, at the end "
              f"{' '.join(raw.get('load_average_at_end', [])) or '–'}. Runs alternate program by program "
              "(A B C A B C …); every figure is a median, every comparison the median of the "
              "round-by-round ratios or differences.")
    notes = []
    viewports = {}
    for key, rounds in runs.get("idle", {}).items():
        seen = {tuple(r["viewport"]) for r in rounds if r.get("viewport")}
        if seen:
            viewports[key] = " or ".join(f"{w} × {h}" for w, h in sorted(seen))
    if viewports:
        notes.append("Viewport during the idle minutes (the baselines' windows are resized to the program's "
                     "1200 × 800 before the minute starts, since the engine's backing stores grow with it): "
                     + ", ".join(f"{names.get(k, k)} {v}" for k, v in viewports.items()) + ".")
    if raw.get("missing"):
        notes.append("Not measured (missing here): " + "; ".join(raw["missing"]) + ".")
    return "\n\n".join([header, table.markdown() + core_rows(core), *notes]) + "\n"
