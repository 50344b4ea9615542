"""The three programs measured side by side, as harness targets (command lines for the launcher).

- Talvoro Chat itself (the harness's ProductTarget);
- WebKitGTK's MiniBrowser on the dashboard URL: the same engine with no host, the floor;
- Chromium in app mode with a fresh profile: what an operator would run instead.
"""

import base64
import hashlib
import subprocess
from pathlib import Path

from .peers import E2E_DIR  # noqa: F401  (puts the harness on the path)

from harness.names import DASHBOARD_URL, MINIBROWSER  # noqa: E402
from harness.program import MiniBrowserTarget, ProductTarget  # noqa: E402

CHROMIUM = Path("/usr/bin/chromium")


def spki_hash(certificate):
    """Base64 SHA-256 of a certificate's public key, as Chromium's SPKI lists take it."""
    der = subprocess.run(
        ["sh", "-c", 'openssl x509 -in "$1" -pubkey -noout | openssl pkey -pubin -outform der', "spki",
         str(certificate)], check=True, capture_output=True).stdout
    return base64.b64encode(hashlib.sha256(der).digest()).decode()


class ChromiumTarget:
    """`chromium --app=URL` with a profile of its own.

    Chromium keeps its own trust store (NSS), so the throwaway CA in the namespace's bundle does not
    reach it: the hub's key is trusted by its SPKI hash instead, which keeps TLS and certificate
    checking otherwise as they are. Beyond that only what running here needs: no sandbox as root,
    no first-run dialogs, no keyring on the private bus.
    """
    name = "Chromium"
    is_product = False
    window_title = "Talvoro Hub – Dashboard"

    def __init__(self, server_certificate, path=CHROMIUM):
        self.path = Path(path)
        self._spki = spki_hash(server_certificate)

    def command(self, profile, args):
        return [self.path, f"--user-data-dir={profile.root / 'chromium-profile'}", "--no-sandbox",
                "--no-first-run", "--no-default-browser-check", "--password-store=basic",
                f"--ignore-certificate-errors-spki-list={self._spki}", *args, f"--app={DASHBOARD_URL}"]


class VariantTarget(ProductTarget):
    """Another build of the program (one idea tried at a time), measured in the same rounds."""

    def __init__(self, label, path):
        super().__init__(path)
        self.name = label


def available_targets(product_path, server_certificate, variants=()):
    """(key, target) for every program that exists here, the product first, then its variants
    (label, path); and what is missing."""
    found, missing = [], []
    if Path(product_path).is_file():
        found.append(("talvoro", ProductTarget(product_path)))
    else:
        missing.append(f"talvoro-chat ({product_path})")
    for label, path in variants:
        if Path(path).is_file():
            found.append((f"variant:{label}", VariantTarget(label, path)))
        else:
            missing.append(f"variant {label} ({path})")
    if MINIBROWSER.exists():
        found.append(("minibrowser", MiniBrowserTarget()))
    else:
        missing.append(f"MiniBrowser ({MINIBROWSER}, Debian package libwebkit2gtk-4.1-0)")
    if CHROMIUM.exists():
        found.append(("chromium", ChromiumTarget(server_certificate)))
    else:
        missing.append("Chromium (Debian package chromium)")
    return found, missing
