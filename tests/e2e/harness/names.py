"""Fixed names and places the harness shares with the program and the tests."""

import os
from pathlib import Path

E2E_DIR = Path(__file__).resolve().parent.parent
REPO_ROOT = E2E_DIR.parent.parent
FIXTURES_DIR = E2E_DIR / "fixtures"
CACHE_DIR = E2E_DIR / ".cache"

# The hub host is a build setting of the program; the tests follow the same value.
HUB_HOST = os.environ.get("TALVORO_HUB_HOST", "hub.talvoro.it")
SUB_HOST = "sub." + HUB_HOST
OTHER_HOST = "other.talvoro.test"
# Begins with the hub's whole name, but is a site of its own.
LOOKALIKE_HOST = HUB_HOST + ".evil.test"
ALL_HOSTS = (HUB_HOST, SUB_HOST, OTHER_HOST, LOOKALIKE_HOST)
# A name the hub answers with a certificate no trusted CA signed (it resolves to the hub as well).
UNTRUSTED_HOST = "untrusted.talvoro.test"

DASHBOARD_PATH = "/dashboard-login/"
DASHBOARD_URL = f"https://{HUB_HOST}{DASHBOARD_PATH}"

APP_ID = "it.talvoro.talvorochat"
PRODUCT_NAME = "Talvoro Chat"
WINDOW_TITLE = PRODUCT_NAME

DEFAULT_BIN = REPO_ROOT / "build" / "dev" / "bin" / "talvoro-chat"
MINIBROWSER = Path("/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser")


def program_path():
    return Path(os.environ.get("TALVORO_BIN") or DEFAULT_BIN)
