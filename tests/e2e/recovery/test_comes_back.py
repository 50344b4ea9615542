"""The dashboard comes back by itself from every failure that ends by itself.

Each row makes the hub fail in one way for a while, then heals it; the program must bring the dashboard
back (at the hub's address) and notify the next new message. The ways: a hub that accepts connections but
never answers the TLS handshake, one that drops connection attempts, the dashboard answered 500, 521 or
429 (with Retry-After, which the program waits for), and a dashboard that sends the window on to a
sign-in page on another origin that answers 503. A certificate error and a 404 stay as they are (the
certificate case is in test_load_recovery.py).
"""

import time

import pytest

from harness.hub import Response
from harness.names import DASHBOARD_PATH, HUB_HOST, OTHER_HOST
from harness.sink import Sink
from harness.waiting import stays_true
from recovery.support import comes_back, dashboard_loads

pytestmark = pytest.mark.product_only("load recovery is the program's")

SIGN_IN = f"https://{OTHER_HOST}/sign-in/"


class Outage:
    """How the hub fails (`begin`), and how it heals (`end`)."""

    def __init__(self, hub):
        self.hub = hub
        self.sink = None

    def begin(self):
        raise NotImplementedError

    def end(self):
        pass


class Silent(Outage):
    def __init__(self, hub, mode):
        super().__init__(hub)
        self.mode = mode

    def begin(self):
        self.hub.stop_listening()
        self.sink = Sink(self.hub.address, 443, self.mode).start()

    def end(self):
        self.sink.stop()
        self.hub.start_listening()


class Status(Outage):
    def __init__(self, hub, status, headers=()):
        super().__init__(hub)
        self.status, self.headers = status, list(headers)

    def begin(self):
        self.hub.dashboard_status = self.status
        self.hub.dashboard_headers = self.headers

    def end(self):
        self.hub.dashboard_status = None
        self.hub.dashboard_headers = []


class SignInElsewhere(Outage):
    def begin(self):
        self.hub.serve(DASHBOARD_PATH, "", host=HUB_HOST, status=302,
                       headers=[("Location", SIGN_IN), ("Cache-Control", "no-store")])
        self.hub.route("/sign-in/", Response(status=503, body="<h1>Accesso non disponibile</h1>",
                                             headers=[("Cache-Control", "no-store")]), host=OTHER_HOST)

    def end(self):
        # The operator is signed in: the dashboard no longer sends the window away.
        self.hub.unroute(DASHBOARD_PATH, host=HUB_HOST)


# name: (the outage, how long it lasts, within how many seconds of its end the dashboard is back)
ROWS = {
    "tls_handshake_stalls": (lambda hub: Silent(hub, Sink.STALL), 20.0, 25.0),
    "connection_attempts_dropped": (lambda hub: Silent(hub, Sink.DROP), 20.0, 25.0),
    "dashboard_500": (lambda hub: Status(hub, 500), 15.0, 20.0),
    "dashboard_521": (lambda hub: Status(hub, 521), 15.0, 20.0),
    "dashboard_429_with_retry_after": (lambda hub: Status(hub, 429, [("Retry-After", "9")]), 12.0, 12.0),
    "sign_in_elsewhere_503": (lambda hub: SignInElsewhere(hub), 15.0, 20.0),
}


@pytest.mark.timeout(150)
@pytest.mark.parametrize("name", list(ROWS))
def test_dashboard_comes_back_by_itself(name, launcher, hub, notification_server):
    make, lasts, within = ROWS[name]
    outage = make(hub)
    outage.begin()
    try:
        run = launcher.start()
        assert stays_true(run.is_running, lasts), run.describe()
    finally:
        outage.end()
    during = hub.requests()
    up_at = time.monotonic()
    comes_back(hub, notification_server, run, hub.mark(), up_at, within)
    if name == "dashboard_429_with_retry_after":
        # The server asked for 9 s; the program's own first step would have been 2 s.
        first, second = dashboard_loads(hub)[:2]
        assert second.time - first.time >= 8.5, hub.describe_log()
    if name == "sign_in_elsewhere_503":
        # Tried again at the hub's address, which sent it on each time.
        tries = [r for r in during if r.host == HUB_HOST and r.path == DASHBOARD_PATH]
        assert len(tries) >= 2, hub.describe_log()
    if isinstance(outage, Status):
        assert len([r for r in during if r.path == DASHBOARD_PATH]) >= 2, hub.describe_log()
