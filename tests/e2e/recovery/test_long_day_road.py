"""The long-day benchmark's command (bench/README.md), run briefly: it starts both programs, counts
messages and notifications, reads memory and CPU time and prints its table. The real day is hours long and not part of CI."""

import json
import subprocess

import pytest

from harness.names import REPO_ROOT, program_path

pytestmark = pytest.mark.product_only("the benchmark measures the program")


@pytest.mark.timeout(240)
def test_a_short_day_prints_its_table(privileges, tmp_path):
    out = tmp_path / "long_day.json"
    done = subprocess.run(
        ["/usr/bin/python3", "-m", "long_day", "--product", str(program_path()), "--minutes", "3",
         "--minute-seconds", "15", "--message-every", "10", "--out", str(out)],
        cwd=REPO_ROOT / "bench", capture_output=True, text=True, timeout=220)
    assert done.returncode == 0, done.stderr[-3000:]
    raw = json.loads(out.read_text())
    product = raw["targets"]["talvoro"]
    assert product["new_messages"] >= 2, done.stderr[-3000:]
    assert product["notifications"] == product["new_messages"], done.stderr[-3000:]
    assert len(product["samples"]) == 3 and all(s["rss_kib"] > 0 for s in product["samples"])
    # CPU time so far, read with the memory: it only grows, and the web process has done some.
    tree = [s["cpu_ms"]["tree"] for s in product["samples"]]
    assert tree == sorted(tree) and tree[-1] > 0 and product["samples"][-1]["cpu_ms"].get("web", 0) > 0, tree
    for row in ("| new messages served |", "| poll interval minimised |", "| CPU per hour (tree: host + web + network) |"):
        assert row in done.stdout, done.stdout
