"""The results table (Markdown) from the raw figures: medians, pair-by-pair ratios, goals."""

import os
import statistics
import subprocess
import tempfile

KEYS = ("talvoro", "minibrowser", "chromium")
BINARY_GOAL_KIB = 1024
NOTIFY_GOAL_P99_MS = 5.0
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
    return median([v for v in values if v is not None])  # None: a round without the figure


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


# Against the bare engine the program must be quicker, since it can start the network side earlier
# than a browser can; Chromium it must simply not trail.
START_GOALS = {"first_request_s": 0.85, "loaded_s": 0.90}


def start_rows(table, runs, kind, label):
    data = runs.get(f"start_{kind}", {})
    if not data:
        return
    for field, what in (("first_request_s", "first request at the hub"), ("loaded_s", "load finished")):
        goal = START_GOALS[field]
        values = {k: fmt(median([r[field] for r in data.get(k, [])]), " s") for k in KEYS if k in data}
        ratios = {o: pairs(data, "talvoro", o, lambda r: r[field], lambda a, b: a / b)
                  for o in ("minibrowser", "chromium")}
        comparison = ", ".join(f"×{ratios[o]:.2f} {table.names.get(o, o)}" for o in ratios if ratios[o])
        met = None
        if all(ratios[o] is not None for o in ratios):
            met = ratios["minibrowser"] <= goal and ratios["chromium"] <= 1.0
        table.add(f"start → {what} ({label}), median of {len(data.get('talvoro', []))}", values, comparison,
                  f"≤ {goal:.2f} × MiniBrowser and ≤ 1.00 × Chromium", met)


def helper_rows(table, runs, kind, label):
    """Where the time to the first request goes: until the engine's web process is created (the
    host's part and the engine's set-up in the host), and from then on (the web process's own
    start-up and the request; no host code runs in it)."""
    data = runs.get(f"start_{kind}", {})
    if not any(r.get("web_process_s") is not None for rounds in data.values() for r in rounds):
        return
    before = lambda r: r.get("web_process_s")
    after = lambda r: r["first_request_s"] - r["web_process_s"] if r.get("web_process_s") is not None else None
    def cell(key):
        rounds = data.get(key, [])
        b = median([before(r) for r in rounds if before(r) is not None])
        a = median([after(r) for r in rounds if after(r) is not None])
        return f"{fmt(b, ' s')} + {fmt(a, ' s')}"
    values = {k: cell(k) for k in KEYS if k in data and k != "chromium"}
    diff_before = pairs(data, "talvoro", "minibrowser", lambda r: before(r) or 0.0, lambda a, b: a - b)
    diff_after = pairs(data, "talvoro", "minibrowser", lambda r: after(r) or 0.0, lambda a, b: a - b)
    comparison = "–" if diff_before is None else \
        f"{diff_before * 1000:+.0f} ms + {diff_after * 1000:+.0f} ms MiniBrowser"
    table.add(f"the same first request ({label}): start → web process created + web process created → "
              "first request", values, comparison, "– (the second part runs in the engine's web process)", None)


# After a day of reloads the tree may hold at most this much more than after its first load.
RELOAD_GROWTH_MIB = 5.0


def reload_rows(table, runs):
    data = runs.get("reloads", {})
    if not data:
        return
    count = len(data.get("talvoro", []))
    reloads = data.get("talvoro", [{}])[0].get("reloads", "–")
    for field, what in (("pss_kib", "PSS"), ("unique_kib", "each page counted once"), ("rss_kib", "RSS")):
        first = lambda r: r["first"][field] / MIB
        after = lambda r: r["after"][field] / MIB
        values = {k: f"{fmt(median([first(r) for r in data[k]]), '', 1)} → "
                     f"{fmt(median([after(r) for r in data[k]]), ' MiB', 1)}" for k in data}
        growth = median([after(r) - first(r) for r in data.get("talvoro", [])])
        below = pairs(data, "talvoro", "minibrowser", after, lambda a, b: a - b)
        parts = []
        if growth is not None:
            parts.append(f"{growth:+.1f} MiB over its first load")
        if below is not None:
            parts.append(f"{below:+.1f} MiB MiniBrowser after the reloads")
        met = None
        if growth is not None and below is not None:
            met = growth <= RELOAD_GROWTH_MIB and below < 0
        table.add(f"memory of the process tree after the first load → after {reloads} reloads on new messages: "
                  f"{what}, median of {count}", values, ", ".join(parts) or "–",
                  f"≤ first load + {RELOAD_GROWTH_MIB:.0f} MiB and below MiniBrowser", met)

    # Which process grew: the host's own code runs only in the first of them.
    def growth_by_process(rounds):
        kinds = {}
        for r in rounds:
            for name, kib in r["after"].get("by_process", {}).items():
                kind = next((k for k in ("Network", "Web") if name == f"WebKit{k}Process"), "host")
                kinds.setdefault(kind, []).append((kib - r["first"].get("by_process", {}).get(name, 0)) / MIB)
        return ", ".join(f"{k} {median(v):+.1f}" for k, v in sorted(kinds.items()))
    # Chromium rewrites its helpers' command lines, so its processes are not told apart here.
    values = {k: growth_by_process(data[k]) for k in ("talvoro", "minibrowser")
              if data.get(k) and "by_process" in data[k][0]["after"]}
    if values:
        table.add(f"the same, RSS growth by process over the {reloads} reloads (MiB)", values, "–",
                  "– (where the growth is)", None)


def idle_rows(table, runs, seconds):
    data = runs.get("idle", {})
    if not data:
        return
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


# The day's cost, against the bare engine doing the same day (MiniBrowser with the same autoplay
# policy, the same viewport, minimised alike).
DAY_TREE_GOAL = 0.90  # busy: tree CPU, × MiniBrowser
DAY_HOST_GOAL = 1.00  # busy: host process CPU, × MiniBrowser's
DAY_WEB_PER_LOAD_MS = 5.0  # busy: web process CPU per document load, over MiniBrowser's
DAY_POLL_GOAL = 0.90  # quiet: tree CPU per poll, × MiniBrowser
DAY_KINDS = ("host", "web", "network")


def _cpu(r, kind="tree"):
    return r["by_kind"].get(kind, {}).get("cpu_ms", 0.0)


def _per_hour(r, kind="tree"):
    return _cpu(r, kind) * 3.6 / r["seconds"]  # CPU seconds per hour


def _per_minute_wakeups(r, kind):
    return r["by_kind"].get(kind, {}).get("wakeups", 0) * 60.0 / r["seconds"]


def _beyond_quiet(busy, quiet):
    """Host CPU of a busy stretch less what its polls cost on the quiet day of the same round (the
    quiet stretch's host CPU per poll, its idle time included, times the busy stretch's polls)."""
    if not quiet.get("polls"):
        return None
    return _cpu(busy, "host") - _cpu(quiet, "host") / quiet["polls"] * busy["polls"]


def _rounds(n):
    return f"{n} round" + ("" if n == 1 else "s")


def day_rows(table, runs):
    busy, quiet = runs.get("day_busy", {}), runs.get("day_quiet", {})
    if not busy and not quiet:
        return
    name = table.names.get("minibrowser", "MiniBrowser")
    keys = [k for k in ("talvoro", "minibrowser") if k in busy or k in quiet]

    def ratio_row(label, data, pick, unit, digits, goal=None, goal_text="–"):
        values = {k: fmt(median([v for v in map(pick, data[k]) if v is not None]), unit, digits)
                  for k in keys if k in data}
        ratio = pairs(data, "talvoro", "minibrowser", pick, lambda a, b: a / b if a is not None and b else None)
        met = None if ratio is None or goal is None else ratio <= goal
        table.add(label, values, f"×{ratio:.2f} {name}" if ratio is not None else "–", goal_text, met)

    if busy:
        n = len(busy.get("talvoro", []))
        first = busy.get("talvoro", [{}])[0]
        seconds = first.get("seconds", 0)
        messages = median([r["messages"] for r in busy.get("talvoro", [])])
        loads = median([r["loads"] for r in busy.get("talvoro", [])])
        ratio_row(f"busy day, minimised (poll every 5 s, a new message every 15 s: alert and reload): CPU of the "
                  f"process tree per hour, {_rounds(n)} of {seconds:.0f} s ({fmt(messages, '', 0)} messages, "
                  f"{fmt(loads, '', 0)} loads)", busy, _per_hour, " s/h", 1, DAY_TREE_GOAL,
                  f"≤ {DAY_TREE_GOAL:.2f} × MiniBrowser")
        values = {k: ", ".join(f"{kind} {fmt(median([_per_hour(r, kind) for r in busy[k]]), '', 1)}"
                               for kind in DAY_KINDS) for k in keys if k in busy}
        ratios = {kind: pairs(busy, "talvoro", "minibrowser", lambda r, kind=kind: _per_hour(r, kind),
                              lambda a, b: a / b if b else None) for kind in DAY_KINDS}
        host = ratios["host"]
        table.add("the same by process: host, web, network (CPU s/h)", values,
                  ", ".join(f"{kind} ×{fmt(v)}" for kind, v in ratios.items()) + f" {name}'s",
                  f"host ≤ {DAY_HOST_GOAL:.2f} × MiniBrowser's", None if host is None else host <= DAY_HOST_GOAL)
        per_load = lambda r: _cpu(r, "web") / r["loads"] if r["loads"] else None
        values = {k: fmt(median([per_load(r) for r in busy[k] if r["loads"]]), " ms", 1) for k in keys if k in busy}
        diff = pairs(busy, "talvoro", "minibrowser", per_load,
                     lambda a, b: a - b if a is not None and b is not None else None)
        table.add("busy: web process CPU per document load (all of its CPU in the stretch ÷ loads)", values,
                  f"{diff:+.1f} ms {name}" if diff is not None else "–",
                  f"≤ MiniBrowser + {DAY_WEB_PER_LOAD_MS:.0f} ms", None if diff is None else diff <= DAY_WEB_PER_LOAD_MS)

        def host_cell(k):
            rounds = busy.get(k, [])
            per_message = median([_cpu(r, "host") / r["messages"] for r in rounds if r["messages"]])
            per_load = median([_cpu(r, "host") / r["loads"] for r in rounds if r["loads"]])
            beyond = [_beyond_quiet(b, q) for b, q in zip(rounds, quiet.get(k, []))]
            beyond_message = median([x / b["messages"] for x, b in zip(beyond, rounds)
                                     if x is not None and b["messages"]])
            beyond_load = median([x / b["loads"] for x, b in zip(beyond, rounds) if x is not None and b["loads"]])
            return (f"{fmt(per_message, ' ms', 0)} / {fmt(per_load, ' ms', 0)}; beyond the quiet day's polls "
                    f"{fmt(beyond_message, ' ms', 0)} / {fmt(beyond_load, ' ms', 0)}")
        values = {k: host_cell(k) for k in keys if k in busy}
        diff = pairs(busy, "talvoro", "minibrowser",
                     lambda r: _cpu(r, "host") / r["messages"] if r["messages"] else None,
                     lambda a, b: a - b if a is not None and b is not None else None)
        table.add("busy: host process CPU per message / per document load", values,
                  f"{diff:+.0f} ms per message {name}" if diff is not None else "–", "–", None)
        alerts = {k: ", ".join(f"{o} {sum(r['alerts'].get(o, 0) for r in busy[k])}"
                               for o in sorted({o for r in busy[k] for o in r["alerts"]})) or "none"
                  for k in keys if k in busy}
        table.add("busy: the alert, as the page saw it (all rounds)", alerts, "–",
                  "the same autoplay policy (played in both)", None)

    if quiet:
        n = len(quiet.get("talvoro", []))
        first = quiet.get("talvoro", [{}])[0]
        polls = median([r["polls"] for r in quiet.get("talvoro", [])])
        ratio_row(f"quiet day, minimised (poll every 5 s, no message): CPU of the process tree per hour, "
                  f"{_rounds(n)} of {first.get('seconds', 0):.0f} s", quiet, _per_hour, " s/h", 1)
        ratio_row(f"quiet: tree CPU per poll ({fmt(polls, '', 0)} polls counted at the hub)", quiet,
                  lambda r: _cpu(r) / r["polls"] if r["polls"] else None, " ms", 1, DAY_POLL_GOAL,
                  f"≤ {DAY_POLL_GOAL:.2f} × MiniBrowser")

    for condition, data in (("busy", busy), ("quiet", quiet)):
        if not data:
            continue
        values = {k: ", ".join(f"{kind} {fmt(median([_per_minute_wakeups(r, kind) for r in data[k]]), '', 0)}"
                               for kind in DAY_KINDS) for k in keys if k in data}
        diffs = {kind: pairs(data, "talvoro", "minibrowser", lambda r, kind=kind: _per_minute_wakeups(r, kind),
                             lambda a, b: a - b) for kind in DAY_KINDS}
        table.add(f"{condition}: wake-ups per minute by process (voluntary context switches of its threads)",
                  values, ", ".join(f"{kind} {v:+.0f}" for kind, v in diffs.items() if v is not None)
                  + f" {name}", "–", None)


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


def latency_rows(table, raw, hooks, notify, toast=None):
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
        # tests/e2e/notifications/latency.py: it fails unless every reply got exactly one notification,
        # or when p99 is over its own bound (goal_p99); the benchmark's goal is tighter.
        table.add(f"poll reply → Notify on the bus, {notify['samples']} replies one at a time "
                  "(tests/e2e/notifications/latency.py)",
                  {"talvoro": f"p50 {fmt(notify['median'], ' ms')}, p99 {fmt(notify['p99'], ' ms')}"},
                  f"max {fmt(notify['max'], ' ms')}, none lost",
                  f"p99 ≤ {NOTIFY_GOAL_P99_MS:g} ms (the case fails over {notify.get('goal_p99', 10.0):g} ms)",
                  notify["p99"] <= NOTIFY_GOAL_P99_MS)
    if toast:
        # tests/windows/gui/engine_cases.py: the Windows program under wine on a real headless Chromium,
        # its toasts recorded by the toast stand-in; it fails unless every reply got exactly one toast.
        table.add(f"poll reply → toast Show, Windows program under wine on the engine mode, {toast['samples']} "
                  "replies one at a time (tests/windows/gui/engine_cases.py)",
                  {"talvoro": f"p50 {fmt(toast['median'], ' ms')}, p99 {fmt(toast['p99'], ' ms')}"},
                  f"max {fmt(toast['max'], ' ms')}, none lost", "–", None)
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


def variant_rows(raw):
    """Every variant against the program and MiniBrowser, round by round; empty without variants."""
    runs = raw.get("runs", {})
    names = raw.get("targets", {})
    variants = [k for k in names if k.startswith("variant:")]
    if not variants:
        return ""
    lines = ["| Variant | Figure | Variant | Program | × program | × MiniBrowser (program's) |",
             "|---|---|---|---|---|---|"]
    for key in variants:
        for kind in ("warm", "fresh"):
            data = runs.get(f"start_{kind}", {})
            for field, what in (("first_request_s", "first request"), ("loaded_s", "load finished")):
                if key not in data:
                    continue
                pick = lambda r: r[field]
                mine = median([pick(r) for r in data[key]])
                program = median([pick(r) for r in data.get("talvoro", [])])
                to_program = pairs(data, key, "talvoro", pick, lambda a, b: a / b)
                to_mini = pairs(data, key, "minibrowser", pick, lambda a, b: a / b)
                own_mini = pairs(data, "talvoro", "minibrowser", pick, lambda a, b: a / b)
                lines.append(f"| {names[key]} | start → {what} ({kind}), median of {len(data[key])} | "
                             f"{fmt(mine, ' s')} | {fmt(program, ' s')} | ×{fmt(to_program, '', 3)} | "
                             f"×{fmt(to_mini)} (×{fmt(own_mini)}) |")
        data = runs.get("reloads", {})
        if key in data:
            for field, what in (("pss_kib", "PSS"), ("unique_kib", "pages once"), ("rss_kib", "RSS")):
                growth = lambda r: (r["after"][field] - r["first"][field]) / MIB
                after = lambda r: r["after"][field] / MIB
                to_program = pairs(data, key, "talvoro", after, lambda a, b: a - b)
                to_mini = pairs(data, key, "minibrowser", after, lambda a, b: a - b)
                own_mini = pairs(data, "talvoro", "minibrowser", after, lambda a, b: a - b)
                lines.append(f"| {names[key]} | {what} after the reloads (growth) | "
                             f"{fmt(median([after(r) for r in data[key]]), ' MiB', 1)} "
                             f"({fmt(median([growth(r) for r in data[key]]), '', 1)}) | "
                             f"{fmt(median([after(r) for r in data.get('talvoro', [])]), ' MiB', 1)} "
                             f"({fmt(median([growth(r) for r in data.get('talvoro', [])]), '', 1)}) | "
                             f"{fmt(to_program, ' MiB', 1)} | {fmt(to_mini, ' MiB', 1)} ({fmt(own_mini, ' MiB', 1)}) |")
    return ("\n\nVariants (other builds of the program, one idea each, in the same rounds; ratios and "
            "differences round by round):\n\n" + "\n".join(lines))


def render(raw, core=(), hooks=None, notify=None, binary=None, toast=None):
    names = {"talvoro": "Talvoro Chat", "minibrowser": "MiniBrowser", "chromium": "Chromium --app"}
    runs = raw.get("runs", {})
    table = Table(names)
    start_rows(table, runs, "warm", "second start, warm profile")
    helper_rows(table, runs, "warm", "warm")
    start_rows(table, runs, "fresh", "first start, fresh profile")
    helper_rows(table, runs, "fresh", "fresh")
    idle_rows(table, runs, raw.get("settings", {}).get("idle_seconds", 60))
    reload_rows(table, runs)
    day_rows(table, runs)
    timer_rows(table, raw, raw.get("settings", {}).get("idle_seconds", 60))
    latency_rows(table, raw, hooks, notify, toast)
    stripped, unstripped = stripped_size(binary)
    if stripped:
        table.add("program binary, stripped", {"talvoro": f"{stripped / 1024:.0f} KiB"},
                  f"{unstripped / 1024:.0f} KiB unstripped", f"≤ {BINARY_GOAL_KIB} KiB",
                  stripped <= BINARY_GOAL_KIB * 1024)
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
    if runs.get("day_busy") or runs.get("day_quiet"):
        seen = {}
        for condition in ("day_busy", "day_quiet"):
            for key, rounds in runs.get(condition, {}).items():
                seen.setdefault(key, set()).update(tuple(r["viewport"]) for r in rounds)
        day_viewports = ", ".join(f"{names.get(k, k)} " + " or ".join(f"{w} × {h}" for w, h in sorted(v))
                                  for k, v in seen.items())
        notes.append("The busy and quiet stretches ran under openbox (minimising needs a window manager), each "
                     "program started on the dashboard with its warm profile, MiniBrowser's viewport matched to "
                     f"the program's ({day_viewports}) and then minimised; MiniBrowser with `--autoplay-policy=allow`, the program's policy. Rounds "
                     "alternate the programs (busy T M, quiet T M); CPU is utime + stime of every process of the "
                     "tree, wake-ups the voluntary context switches of their threads, both read every second.")
    if raw.get("missing"):
        notes.append("Not measured (missing here): " + "; ".join(raw["missing"]) + ".")
    return "\n\n".join([header, table.markdown() + core_rows(core) + variant_rows(raw), *notes]) + "\n"
