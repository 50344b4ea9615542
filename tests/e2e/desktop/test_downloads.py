"""Downloads: a file the dashboard offers goes to the user's Downloads folder without a dialog, under a
name that replaces nothing, and a desktop notification says it was saved, or that it failed."""

import threading
from urllib.parse import quote

import pytest

from harness.hub import Response
from harness.names import PRODUCT_NAME, WINDOW_TITLE
from harness.waiting import stays_true, wait_until

from .pages import program_window_names, serve_page, start_on_page

pytestmark = pytest.mark.product_only("downloads are the program's own")

CONTENT = "Verbale della riunione\n" * 200
FILE_PATH = "/files/report-0017"
AGAIN_PATH = "/e2e-offer-again"


def offer(hub, *, disposition=None, attribute=None, cut_after=None, again=None):
    """The page asks for FILE_PATH once it has loaded, as a click on a link would; with `again` (an
    event), once more when the test sets it, as a second click on the same link."""
    headers = [("Content-Disposition", disposition)] if disposition else []
    hub.route(FILE_PATH, Response(body=CONTENT, content_type="application/octet-stream", headers=headers,
                                  cut_after=cut_after))
    if again is not None:
        def hold(request):
            again.wait(60)
            return Response(status=204)
        hub.route(AGAIN_PATH, hold)
    download = f' download="{attribute}"' if attribute is not None else ""
    # The first download cancels the page's requests under way, so the wait for the second is asked again.
    second = f"""
    (function wait() {{
      fetch("{AGAIN_PATH}", {{method: "POST"}}).then(function () {{ document.getElementById("file").click(); }},
                                                   function () {{ setTimeout(wait, 100); }});
    }})();""" if again is not None else ""
    serve_page(hub, f"""<a id="file" href="{FILE_PATH}"{download}>allegato</a>
<script>addEventListener("load", function () {{
  if (sessionStorage.getItem("offered")) return;
  sessionStorage.setItem("offered", "1");
  setTimeout(function () {{
    document.getElementById("file").click();{second}
  }}, 200);
}});</script>""")


def downloads_folder(profile, where):
    if where == "xdg":
        # As xdg-user-dirs writes it for an Italian desktop.
        (profile.config_home / "user-dirs.dirs").write_text('XDG_DOWNLOAD_DIR="$HOME/Scaricati"\n')
        return profile.home / "Scaricati"
    return profile.home / "Downloads"


def files_in(folder):
    return sorted(p.name for p in folder.iterdir()) if folder.is_dir() else []


# name -> (how the file is offered, files already in the folder, the name it is saved under)
SAVE_CASES = {
    "attachment_header": (dict(disposition='attachment; filename="verbale.txt"'), [], "verbale.txt"),
    "download_attribute": (dict(attribute="nota.txt"), [], "nota.txt"),
    "existing_name_is_kept": (dict(disposition='attachment; filename="verbale.txt"'),
                              ["verbale.txt", "verbale (1).txt"], "verbale (2).txt"),
    "path_in_the_name_stays_in_the_folder": (dict(disposition='attachment; filename="../../evil.txt"'), [],
                                             "evil.txt"),
    "hidden_name_made_visible": (dict(disposition='attachment; filename=".bashrc"'), [], "bashrc"),
    "long_multibyte_name_cut_between_characters": (
        dict(disposition="attachment; filename*=UTF-8''" + quote("è" * 150 + ".txt")), [], "è" * 116 + ".txt"),
}


@pytest.mark.parametrize("where", ["xdg", "default"])
@pytest.mark.parametrize("how, existing, saved_as", SAVE_CASES.values(), ids=SAVE_CASES.keys())
def test_download_is_saved(launcher, hub, display, wm, notification_server, how, existing, saved_as, where):
    profile = launcher.new_profile()
    folder = downloads_folder(profile, where)
    if existing:
        folder.mkdir(parents=True)
        for name in existing:
            (folder / name).write_text(f"mine: {name}")
    offer(hub, **how)
    run, _, _ = start_on_page(launcher, hub, display, profile=profile)

    notification_server.wait_for_notifications(1, timeout=20)
    notification = notification_server.received()[0]
    assert (notification.summary, notification.body) == (PRODUCT_NAME, f"File salvato: {saved_as}")
    assert (folder / saved_as).read_text() == CONTENT
    assert files_in(folder) == sorted([*existing, saved_as])
    for name in existing:
        assert (folder / name).read_text() == f"mine: {name}"
    # Nothing written anywhere else in the profile's home.
    stray = [p for p in profile.home.rglob("*") if p.is_file() and p.parent != folder
             and "evil" in p.name]
    assert stray == []
    # No dialog: the program's window is its only one.
    assert program_window_names(display, run) == [WINDOW_TITLE]
    assert run.is_running(), run.describe()


# The engine writes a download to "<name>.wkdownload" first, and the name may still get a counter: the
# saved name leaves room for both within the file system's 255 bytes.
NAME_LIMIT = 255
COUNTER_ROOM = len(" (9999)")
ENGINE_SUFFIX = len(".wkdownload")


def name_of_length(length, extension=".txt"):
    stem = "verbale-riunione-"
    return stem + "x" * (length - len(stem) - len(extension)) + extension


def cut_name(name, extension=".txt"):
    """What is left of a long ASCII name: the stem shortened, the extension kept."""
    room = NAME_LIMIT - COUNTER_ROOM - ENGINE_SUFFIX
    return name if len(name) <= room else name[:room - len(extension)] + extension


@pytest.mark.parametrize("length", [244, 245, 255, 300])
def test_long_name_is_saved_cut_to_fit(launcher, hub, display, wm, notification_server, length):
    profile = launcher.new_profile()
    folder = downloads_folder(profile, "default")
    name = name_of_length(length)
    assert len(name.encode()) == length
    offer(hub, disposition=f'attachment; filename="{name}"')
    run, _, _ = start_on_page(launcher, hub, display, profile=profile)

    notification_server.wait_for_notifications(1, timeout=20)
    saved_as = cut_name(name)
    assert len(saved_as.encode()) + COUNTER_ROOM + ENGINE_SUFFIX <= NAME_LIMIT
    assert [n.body for n in notification_server.received()] == [f"File salvato: {saved_as}"]
    assert files_in(folder) == [saved_as]
    assert (folder / saved_as).read_text() == CONTENT
    assert run.is_running(), run.describe()


def test_long_name_offered_twice_is_saved_twice(launcher, hub, display, wm, notification_server):
    profile = launcher.new_profile()
    folder = downloads_folder(profile, "default")
    name = name_of_length(242)
    again = threading.Event()
    offer(hub, disposition=f'attachment; filename="{name}"', again=again)
    run, _, _ = start_on_page(launcher, hub, display, profile=profile)

    notification_server.wait_for_notifications(1, timeout=20)
    first = cut_name(name)
    second = first[:-len(".txt")] + " (1).txt"
    again.set()
    notification_server.wait_for_notifications(2, timeout=20)
    assert [n.body for n in notification_server.received()] == [f"File salvato: {first}", f"File salvato: {second}"]
    assert files_in(folder) == sorted([first, second])
    assert (folder / first).read_text() == CONTENT
    assert (folder / second).read_text() == CONTENT
    assert run.is_running(), run.describe()


def test_name_with_a_newline_is_saved_cleaned(launcher, hub, display, wm, notification_server):
    profile = launcher.new_profile()
    folder = downloads_folder(profile, "default")
    offer(hub, attribute="verbale\nriunione.txt")
    run, _, _ = start_on_page(launcher, hub, display, profile=profile)

    notification_server.wait_for_notifications(1, timeout=20)
    assert stays_true(lambda: len(notification_server.received()) == 1, 1.0), notification_server.received()
    # Each control character becomes "_", as the engine itself does with a name from the server.
    assert notification_server.received()[0].body == "File salvato: verbale_riunione.txt"
    assert files_in(folder) == ["verbale_riunione.txt"]
    assert (folder / "verbale_riunione.txt").read_text() == CONTENT
    assert run.is_running(), run.describe()


def test_name_with_a_newline_on_a_link_outside_the_page_is_saved(launcher, hub, display, wm, notification_server):
    """A link the page never adds to its document: the engine drops the name it cannot read, and the
    file is saved under its address's name rather than not at all."""
    profile = launcher.new_profile()
    folder = downloads_folder(profile, "default")
    hub.route(FILE_PATH, Response(body=CONTENT, content_type="application/octet-stream"))
    serve_page(hub, f"""<script>addEventListener("load", function () {{
  if (sessionStorage.getItem("offered")) return;
  sessionStorage.setItem("offered", "1");
  setTimeout(function () {{
    var link = document.createElement("a");
    link.href = "{FILE_PATH}";
    link.download = "verbale\\nriunione.txt";
    link.click();
  }}, 200);
}});</script>""")
    run, _, _ = start_on_page(launcher, hub, display, profile=profile)

    notification_server.wait_for_notifications(1, timeout=20)
    assert stays_true(lambda: len(notification_server.received()) == 1, 1.0), notification_server.received()
    assert notification_server.received()[0].body == "File salvato: report-0017"
    assert (folder / "report-0017").read_text() == CONTENT
    assert run.is_running(), run.describe()


def test_interrupted_download_says_it_failed(launcher, hub, display, wm, notification_server):
    profile = launcher.new_profile()
    folder = downloads_folder(profile, "default")
    offer(hub, disposition='attachment; filename="verbale.txt"', cut_after=100)
    run, _, _ = start_on_page(launcher, hub, display, profile=profile)

    notification_server.wait_for_notifications(1, timeout=30)
    notification = notification_server.received()[0]
    assert (notification.summary, notification.body) == (PRODUCT_NAME, "Download non riuscito: verbale.txt")
    assert stays_true(lambda: len(notification_server.received()) == 1, 1.0), notification_server.received()
    # No file with the full content appeared.
    assert not any((folder / name).read_text(errors="replace") == CONTENT for name in files_in(folder))
    assert run.is_running(), run.describe()


def test_unusable_downloads_folder_says_it_failed(launcher, hub, display, wm, notification_server):
    profile = launcher.new_profile()
    folder = downloads_folder(profile, "default")
    folder.write_text("a file where the folder should be")
    offer(hub, disposition='attachment; filename="verbale.txt"')
    run, _, _ = start_on_page(launcher, hub, display, profile=profile)

    notification_server.wait_for_notifications(1, timeout=30)
    bodies = [n.body for n in notification_server.received()]
    assert bodies[0] == "Download non riuscito: verbale.txt"
    assert stays_true(lambda: len(notification_server.received()) == 1, 1.0), notification_server.received()
    assert folder.read_text() == "a file where the folder should be"
    assert run.is_running(), run.describe()


def test_dangling_link_is_not_written_through(launcher, hub, display, wm, notification_server, tmp_path):
    profile = launcher.new_profile()
    folder = downloads_folder(profile, "default")
    folder.mkdir(parents=True)
    elsewhere = tmp_path / "elsewhere.txt"
    (folder / "verbale.txt").symlink_to(elsewhere)
    offer(hub, disposition='attachment; filename="verbale.txt"')
    run, _, _ = start_on_page(launcher, hub, display, profile=profile)

    notification_server.wait_for_notifications(1, timeout=20)
    assert notification_server.received()[0].body == "File salvato: verbale (1).txt"
    assert (folder / "verbale (1).txt").read_text() == CONTENT
    assert not elsewhere.exists()
    assert run.is_running(), run.describe()
