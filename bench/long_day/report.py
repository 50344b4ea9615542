"""Figures of a long day and the Markdown table of them."""

import statistics

from .day import phase_at, quiet_phase_at

CPU_KINDS = ("tree", "host", "web", "network")


def slope_mib_per_hour(samples, key, after_minute=10, phase=None):
    """Least-squares slope from `after_minute` on; only the samples taken in `phase` when given (the
    window's state moves the tree's memory by tens of MiB: backing stores come and go with it)."""
    points = [(s["minute"], s[key] / 1024) for s in samples
              if s["minute"] >= after_minute and (phase is None or s["phase"] == phase)]
    if len(points) < 2:
        return None
    return statistics.linear_regression([m for m, _ in points], [v for _, v in points]).slope * 60


def cpu_per_hour(samples, kind="tree", phase=None):
    """CPU seconds per hour between consecutive samples (cumulative CPU time, read once a minute), over
    all of them or only over pairs of samples both taken in `phase`; None for runs without CPU."""
    cpu = seconds = 0.0
    for before, after in zip(samples, samples[1:]):
        if "cpu_ms" not in before or "at" not in before:
            return None
        if phase is not None and not (before["phase"] == after["phase"] == phase):
            continue
        cpu += after["cpu_ms"].get(kind, 0.0) - before["cpu_ms"].get(kind, 0.0)
        seconds += after["at"] - before["at"]
    return cpu * 3.6 / seconds if seconds else None


def cadence(intervals, state):
    values = [s for s, phase in intervals if phase == state]
    if not values:
        return None
    return {"median": statistics.median(values), "mean": statistics.fmean(values), "count": len(values),
            "max": max(values)}


def figures(key, target):
    # Runs before the samples carried their phase: the day's schedule gives it.
    phases = quiet_phase_at if key.endswith("_quiet") else phase_at
    samples = [{**s, "phase": s.get("phase") or phases(s["minute"])} for s in target["samples"]]
    front = cadence(target["intervals"], "front")
    minimised = cadence(target["intervals"], "minimised")
    return {
        "front": front, "minimised": minimised,
        "ratio": (minimised["mean"] / front["mean"]) if front and minimised else None,
        "rss_slope": slope_mib_per_hour(samples, "rss_kib"),
        "pss_slope": slope_mib_per_hour(samples, "pss_kib"),
        "rss_slope_minimised": slope_mib_per_hour(samples, "rss_kib", phase="minimised"),
        "pss_slope_minimised": slope_mib_per_hour(samples, "pss_kib", phase="minimised"),
        "cpu": {kind: cpu_per_hour(samples, kind) for kind in CPU_KINDS},
        "cpu_minimised": {kind: cpu_per_hour(samples, kind, "minimised") for kind in CPU_KINDS},
        "rss_at_10": next((s["rss_kib"] / 1024 for s in samples if s["minute"] == 10), None),
        "pss_at_10": next((s["pss_kib"] / 1024 for s in samples if s["minute"] == 10), None),
        "rss_end": samples[-1]["rss_kib"] / 1024 if samples else None,
        "pss_end": samples[-1]["pss_kib"] / 1024 if samples else None,
    }


def _num(value, unit="", digits=2):
    return "–" if value is None else f"{value:.{digits}f}{unit}"


def _cadence(c):
    return "–" if not c else f"{c['median']:.3f} s median, {c['mean']:.3f} s mean (n = {c['count']})"


def _cpu(rates):
    if rates.get("tree") is None:
        return "–"
    return (f"{rates['tree']:.1f} s/h ({', '.join(f'{k} {_num(rates[k], digits=1)}' for k in CPU_KINDS[1:])})")


def render(raw):
    targets = raw["targets"]
    keys = list(targets)
    fig = {key: figures(key, targets[key]) for key in keys}
    minutes = max((len(targets[k]["samples"]) for k in keys), default=0)
    head = "| | " + " | ".join(targets[k]["name"] for k in keys) + " |"
    rule = "|---|" + "---|" * len(keys)

    def row(label, values):
        return f"| {label} | " + " | ".join(values) + " |"

    lines = [
        f"Long day: {minutes} min ({raw['settings'].get('minute_seconds', 60):g} s each), started {raw.get('started')}, finished {raw.get('finished')}; "
        f"poll every {raw['settings']['poll_ms'] / 1000:g} s, a new message every "
        f"{raw['settings']['message_every']:g} s; window in front for the first 2 min and 2 min of every "
        "10, minimised otherwise. Quiet: the same dashboard with no new message, in front for 5 min, "
        "minimised for the next 30, then in front again.",
        f"Machine: {raw['machine']['cpu']}, {raw['machine']['cores']} cores, WebKitGTK "
        f"{raw['machine']['webkitgtk']}; load average at start {' '.join(raw['machine']['load_average_at_start'])}, "
        f"at end {' '.join(raw.get('load_average_at_end', []))}.",
        "",
        head, rule,
        row("new messages served", [str(targets[k]["new_messages"]) for k in keys]),
        row("notifications", ["–" if targets[k]["notifications"] is None else str(targets[k]["notifications"])
                              for k in keys]),
        row("dashboard loads / polls", [f"{targets[k]['dashboard_loads']} / {targets[k]['polls']}" for k in keys]),
        row("poll interval in front", [_cadence(fig[k]["front"]) for k in keys]),
        row("poll interval minimised", [_cadence(fig[k]["minimised"]) for k in keys]),
        row("minimised ÷ in front (means)", [_num(fig[k]["ratio"], "", 3) for k in keys]),
        row("tree RSS at 10 min → end", [f"{_num(fig[k]['rss_at_10'], ' MiB', 1)} → {_num(fig[k]['rss_end'], ' MiB', 1)}"
                                         for k in keys]),
        row("tree PSS at 10 min → end", [f"{_num(fig[k]['pss_at_10'], ' MiB', 1)} → {_num(fig[k]['pss_end'], ' MiB', 1)}"
                                         for k in keys]),
        row("RSS slope after 10 min", [_num(fig[k]["rss_slope"], " MiB/h") for k in keys]),
        row("PSS slope after 10 min", [_num(fig[k]["pss_slope"], " MiB/h") for k in keys]),
        row("the same, minimised samples only: RSS / PSS",
            [f"{_num(fig[k]['rss_slope_minimised'], ' MiB/h')} / {_num(fig[k]['pss_slope_minimised'], ' MiB/h')}"
             for k in keys]),
        row("CPU per hour (tree: host + web + network)", [_cpu(fig[k]["cpu"]) for k in keys]),
        row("the same, minimised minutes only", [_cpu(fig[k]["cpu_minimised"]) for k in keys]),
        row("still running at the end", ["yes" if targets[k]["still_running"] else "NO" for k in keys]),
        "",
        "Tree memory every 10 minutes (MiB, RSS / PSS) and the tree's CPU over the 10 minutes before "
        "(CPU seconds per hour); load average over 1 min:",
        "",
        "| minute | " + " | ".join(targets[k]["name"] for k in keys) + " | load |",
        "|---|" + "---|" * len(keys) + "---|",
    ]
    for minute in range(0, minutes, 10):
        cells, load = [], "–"
        for k in keys:
            sample = next((s for s in targets[k]["samples"] if s["minute"] == minute), None)
            cell = "–" if not sample else f"{sample['rss_kib'] / 1024:.1f} / {sample['pss_kib'] / 1024:.1f}"
            earlier = next((s for s in targets[k]["samples"] if s["minute"] == minute - 10), None)
            rate = cpu_per_hour([earlier, sample]) if earlier and sample else None
            cells.append(cell if rate is None else f"{cell}, {rate:.1f} s/h")
            if sample:
                load = sample["load"][0]
        lines.append(f"| {minute} | " + " | ".join(cells) + f" | {load} |")
    errors = [f"{targets[k]['name']}: {e}" for k in keys for e in targets[k]["errors"]]
    if errors:
        lines += ["", "Phase changes that failed:", *[f"- {e}" for e in errors]]
    return "\n".join(lines) + "\n"
