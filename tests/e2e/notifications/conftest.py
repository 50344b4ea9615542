"""Markers and fixtures of the notification cases."""

import pytest

from harness import hub as hub_module


def pytest_configure(config):
    config.addinivalue_line("markers", "bench: a measurement, not a check; runs only with "
                                       "TALVORO_E2E_BENCH=1 and when named (notifications/latency.py)")


@pytest.fixture
def prompt_hub(monkeypatch, hub):
    """The hub with TCP_NODELAY on its connections, for this test.

    The hub writes a reply's headers and body in two sends; with Nagle's
    algorithm the body then waits for the client's delayed ACK, about 40 ms
    per reply, which would dominate a latency figure and slow a flood of
    polls. (Better set once in harness/hub.py: _Handler.disable_nagle_algorithm.)
    """
    monkeypatch.setattr(hub_module._Handler, "disable_nagle_algorithm", True)
    return hub
