"""Fixtures of the reliability cases, on top of the harness's (tests/e2e/conftest.py)."""

import pytest

from peers.sni_watcher import StatusNotifierWatcher

from .support import LateHub


@pytest.fixture
def watcher(bus):
    """A notification area: a recording StatusNotifierWatcher on the test's bus."""
    recorder = StatusNotifierWatcher(bus.address).start()
    yield recorder
    recorder.stop()


@pytest.fixture
def late_hub(tmp_path, certificates, display, bus, target, privileges):
    hub = LateHub(tmp_path, certificates, display, bus, target)
    yield hub
    hub.stop()
