"""Fixtures of the reliability cases, on top of the harness's (tests/e2e/conftest.py)."""

import pytest

from .support import LateHub


@pytest.fixture
def late_hub(tmp_path, certificates, display, bus, target, privileges):
    """A hub that is down until the test starts it (see support.LateHub)."""
    hub = LateHub(tmp_path, certificates, display, bus, target)
    yield hub
    hub.stop()
