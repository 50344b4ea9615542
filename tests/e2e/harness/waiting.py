"""Polling for conditions instead of sleeping fixed times."""

import time


class ConditionTimeout(AssertionError):
    """A condition did not become true in time; an assertion failure for pytest."""


def wait_until(probe, timeout=15.0, interval=0.05, what="condition"):
    """Call `probe` until it returns a truthy value and return that value.

    The deadline is generous on purpose: the CI machine has two noisy cores,
    and a passing test returns as soon as the condition holds anyway.
    `what` may be a text or a callable that describes the state on failure.
    """
    deadline = time.monotonic() + timeout
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() >= deadline:
            detail = what() if callable(what) else what
            raise ConditionTimeout(f"timed out after {timeout:.1f} s waiting for {detail}")
        time.sleep(interval)


def stays_true(probe, duration, interval=0.05):
    """True when `probe` stays truthy for `duration` seconds (checked repeatedly)."""
    deadline = time.monotonic() + duration
    while time.monotonic() < deadline:
        if not probe():
            return False
        time.sleep(interval)
    return bool(probe())
