"""The dashboard fixture's files: the page, its script, real jQuery and the alert sound."""

import io
import json
import math
import struct
import subprocess
import wave
from functools import lru_cache

from .names import E2E_DIR, FIXTURES_DIR

DASHBOARD_DIR = FIXTURES_DIR / "dashboard"
JQUERY = E2E_DIR / "node_modules" / "jquery" / "dist" / "jquery.min.js"


def ensure_node_modules():
    """Install the npm fixtures from the committed lock file when they are missing."""
    if JQUERY.exists():
        return
    subprocess.run(["npm", "ci", "--no-audit", "--no-fund", "--loglevel=error"], cwd=E2E_DIR,
                   check=True)
    if not JQUERY.exists():
        raise RuntimeError(f"npm ci did not produce {JQUERY}")


def page(settings):
    """The dashboard page with this test's settings (poll interval, reload delay, demo mode)."""
    template = (DASHBOARD_DIR / "index.html").read_text(encoding="utf-8")
    return template.replace("{{SETTINGS}}", json.dumps(settings))


def asset(path):
    """(bytes, content type) for the fixture's static files, or None."""
    if path == "/assets/jquery.min.js":
        return JQUERY.read_bytes(), "application/javascript; charset=utf-8"
    if path == "/assets/dashboard.js":
        return (DASHBOARD_DIR / "dashboard.js").read_bytes(), "application/javascript; charset=utf-8"
    if path == "/assets/dashboard.css":
        return (DASHBOARD_DIR / "dashboard.css").read_bytes(), "text/css; charset=utf-8"
    if path == "/assets/alert.wav":
        return alert_sound(), "audio/wav"
    return None


@lru_cache(maxsize=1)
def alert_sound():
    """A short, quiet two-tone chime as 16-bit mono WAV."""
    rate, out = 22050, io.BytesIO()
    frames = bytearray()
    for tone, seconds in ((880.0, 0.12), (660.0, 0.18)):
        count = int(rate * seconds)
        for i in range(count):
            fade = min(1.0, (count - i) / (rate * 0.03))
            frames += struct.pack("<h", int(6000 * fade * math.sin(2 * math.pi * tone * i / rate)))
    with wave.open(out, "wb") as sound:
        sound.setnchannels(1)
        sound.setsampwidth(2)
        sound.setframerate(rate)
        sound.writeframes(bytes(frames))
    return out.getvalue()
