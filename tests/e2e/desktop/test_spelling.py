"""Spell checking while the operator types a reply: the engine marks a word that no dictionary of the
user's languages knows, and only such a word.

The mark is what the user sees: the engine's red dotted line under the word, read from a screenshot of
the window (the page itself is black on white, so red appears nowhere else).
"""

import subprocess
from pathlib import Path

import pytest

from harness.waiting import stays_true, wait_until

from .pages import serve_page, start_on_page

pytestmark = pytest.mark.product_only("spell checking is the program's own setting of the engine")

MARKED_MIN_PIXELS = 5


def red_pixels(display, window, path):
    display.x("import", "-window", window, path, timeout=30)
    raw = subprocess.run(["convert", str(path), "-depth", "8", "rgb:-"], capture_output=True, check=True).stdout
    return sum(1 for i in range(0, len(raw) - 2, 3) if raw[i] > 150 and raw[i + 1] < 100 and raw[i + 2] < 100)


# name -> (LANG of the run, what the operator types, whether a word gets marked)
SPELLING_CASES = {
    "italian_locale_misspelt_word": ("it_IT.UTF-8", "questo erore ", True),
    "italian_locale_correct_words": ("it_IT.UTF-8", "questo errore ", False),
    # Italian is checked whatever the locale: the hub's conversations are Italian.
    "c_locale_correct_italian": ("C.UTF-8", "questo errore ", False),
    "c_locale_misspelt_italian": ("C.UTF-8", "questo erore ", True),
    # The user's own language joins from the locale.
    "english_locale_correct_english": ("en_US.UTF-8", "this house ", False),
    "english_locale_misspelt_english": ("en_US.UTF-8", "this houze ", True),
    "english_locale_correct_italian": ("en_US.UTF-8", "questo errore ", False),
}


@pytest.mark.parametrize("lang, text, marked", SPELLING_CASES.values(), ids=SPELLING_CASES.keys())
def test_spell_checking(launcher, hub, display, wm, tmp_path, lang, text, marked):
    serve_page(hub)
    run, window, _ = start_on_page(launcher, hub, display, env={"LANG": lang})
    shot = tmp_path / "window.png"
    assert red_pixels(display, window, shot) == 0, "red on the page before typing"
    display.x("xdotool", "type", "--delay", "40", text)
    if marked:
        wait_until(lambda: red_pixels(display, window, shot) >= MARKED_MIN_PIXELS, timeout=15,
                   what=f"a spelling mark under {text!r}")
    else:
        assert stays_true(lambda: red_pixels(display, window, shot) == 0, 3.0), f"a word of {text!r} was marked"
    assert run.is_running(), run.describe()


def _spell_checker_loaded(run):
    maps = (Path("/proc") / str(run.program_pid()) / "maps").read_text()
    return "/enchant-2/" in maps


def test_dictionaries_wait_for_the_first_key(launcher, hub, display, wm, tmp_path):
    """An operator who only reads chats never pays for the dictionaries (about 10 MiB in the program's
    process); the first key loads them, and the word it starts is checked."""
    serve_page(hub)
    run, window, _ = start_on_page(launcher, hub, display, env={"LANG": "it_IT.UTF-8"})
    assert stays_true(lambda: not _spell_checker_loaded(run), 2.0), "the spell checker loaded before any key"
    display.x("xdotool", "type", "--delay", "40", "erore ")
    wait_until(lambda: _spell_checker_loaded(run), timeout=15, what="the spell checker's providers in the process")
    shot = tmp_path / "window.png"
    wait_until(lambda: red_pixels(display, window, shot) >= MARKED_MIN_PIXELS, timeout=15,
               what="a spelling mark under the first word typed")
