"""A dashboard that waits for an answer: an alert, confirm or prompt, a print dialog it opened, or the
engine asking whether to leave a page with a half-typed reply. The page is blocked until someone
answers; an operator away from the window gets one silent reminder after 30 s, withdrawn once the dialog
is answered. Whatever dialog is open, "Esci" and the window manager's close still end the program.

The dialogs are the engine's own, answered here with real keys. The page opens one when a poll reply
asks it to ("ask" in the reply's data), so each case chooses the moment.
"""

import time

import pytest

from harness.hub import NEW_MESSAGE
from harness.names import DASHBOARD_PATH, PRODUCT_NAME, WINDOW_TITLE
from harness.notifications import NotificationServer
from harness.waiting import stays_true, wait_until
from notifications.pages import dashboard_copy, html, reports

pytestmark = pytest.mark.product_only("the reminder and the exit are the program's")

REMINDER_BODY = "La dashboard aspetta una risposta: apri Talvoro Chat."
# The dialog must have been open this long, with the window not active, before the reminder.
UNATTENDED_S = 30.0
QUIT_TEXT = "Esci"
PROMPT_ANSWER = "risposta di prova"
# GTK's print dialog, in the locale of the run (C here).
PRINT_DIALOG_TITLE = "Print"

# Opens the dialog a poll reply asks for, once the reply has been handled, and reports the answer the
# page got. The reply box and its beforeunload handler stand for a reply the operator has not sent.
ASK_SCRIPT = """
document.body.insertAdjacentHTML("afterbegin",
  '<textarea id="reply" style="width: 90%; height: 120px; font: 24px sans-serif"></textarea>');
var replyBox = document.getElementById("reply");
replyBox.focus();
replyBox.addEventListener("input", function () { tlvhReport("typed", {value: replyBox.value}); });
addEventListener("beforeunload", function (event) {
  if (replyBox.value) { event.preventDefault(); event.returnValue = ""; }
});
$(document).ajaxSuccess(function (event, xhr, options, reply) {
  var ask = reply && reply.data ? reply.data.ask : null;
  if (!ask) { return; }
  setTimeout(function () {
    var answer = "done";
    if (ask === "alert") { alert("Prova: un avviso della dashboard"); }
    else if (ask === "confirm") { answer = String(confirm("Prova: confermi?")); }
    else if (ask === "prompt") { answer = String(prompt("Prova: scrivi una risposta", "")); }
    else if (ask === "print") { window.print(); }
    tlvhReport("answered", {ask: ask, answer: answer});
  }, 0);
});
"""


def start(launcher, hub, display):
    """The program on the asking dashboard, loaded and polling; (run, its window)."""
    hub.route(DASHBOARD_PATH, lambda request: html(dashboard_copy(hub, ASK_SCRIPT)))
    since = hub.mark()
    run = launcher.start()
    window = wait_until(lambda: next((wid for wid in display.find_windows(WINDOW_TITLE)
                                      if display.window_pid(wid) == run.program_pid()), None),
                        timeout=30, what=lambda: f"the program's window; windows now: {display.window_names()}")
    hub.wait_for_request(lambda r: r.is_poll, since=since, timeout=30)
    return run, window


def ask(hub, what):
    """Have the page open `what` with the next poll reply; returns a time before the dialog opened."""
    before = time.monotonic()
    hub.push_poll_reply({"success": True, "data": {"new": False, "ask": what}})
    wait_until(lambda: hub.pending_poll_replies() == 0, timeout=10, what="the asking poll reply to be taken")
    return before


def assert_page_blocked(hub):
    """No poll for a while: the page waits in its dialog (it polls every 250 ms otherwise)."""
    since = hub.mark()
    assert stays_true(lambda: not hub.polls(since), 2.0), f"the page still polls:\n{hub.describe_log()}"


def type_a_reply(display, window, hub):
    """Real key presses into the reply box: the engine asks before leaving only after a user gesture."""
    since = hub.mark()
    display.activate(window)
    display.x("xdotool", "type", "--delay", "40", "ciao")
    wait_until(lambda: any(r["value"] == "ciao" for r in reports(hub, "typed", since)), timeout=10,
               what=lambda: f"the typed reply to reach the page; reports {reports(hub, 'typed', since)}")


def leave_with_the_reply(hub):
    """A new message: the dashboard plays its alert and reloads, and the engine asks before leaving."""
    before = time.monotonic()
    since = hub.mark()
    hub.push_poll_reply(NEW_MESSAGE)
    hub.wait_for_request(path="/fixture-report/audio", since=since, timeout=15)
    assert stays_true(lambda: not hub.dashboard_loads(since), 3.0), \
        f"the page left without asking:\n{hub.describe_log()}"
    return before


def press(display, *keys):
    for key in keys:
        display.x("xdotool", "key", "--clearmodifiers", key)


def answer_in_window(keys, typed=""):
    def answer(display, window, answered):
        display.activate(window)
        wait_until(lambda: display.in_front(window), timeout=10, what="our window in front")
        if typed:
            display.x("xdotool", "type", "--delay", "40", typed)
        # A window just restored from minimised can lose a key sent before GTK has put the focus back on
        # the dialog; an operator's second press is what happens then, so the test does the same.
        for _ in range(3):
            press(display, *keys)
            if not stays_true(lambda: not answered(), 3):
                return
    return answer


def cancel_print_dialog(display, window, answered):
    dialog = display.wait_for_window(PRINT_DIALOG_TITLE, timeout=20)
    display.activate(dialog)
    press(display, "Escape")
    wait_until(lambda: not display.find_windows(PRINT_DIALOG_TITLE), timeout=10, what="the print dialog to close")


def reminders(notes):
    return [n for n in notes if n.body == REMINDER_BODY]


def assert_reminder(note, run):
    assert (note.app_name, note.summary, note.body) == (PRODUCT_NAME, PRODUCT_NAME, REMINDER_BODY)
    assert (note.hints.get("suppress-sound"), note.hint_types.get("suppress-sound")) == (True, "b")
    assert note.sender_pid == run.program_pid()


def go_away(display, window, cover, how):
    """The operator turns to something else: another window in front, or ours minimised."""
    if how == "cover":
        cover()
    else:
        display.minimise(window)
        wait_until(lambda: display.is_minimised(window), timeout=10, what="our window to be minimised")


# name -> (what the page asks, how the operator is away, how they answer, the answer the page gets)
WAITING_CASES = {
    "alert": ("alert", "cover", answer_in_window(["Return"]), "done"),
    "confirm": ("confirm", "minimise", answer_in_window(["Return"]), "true"),
    "prompt": ("prompt", "cover", answer_in_window(["Return"], typed=PROMPT_ANSWER), PROMPT_ANSWER),
    "print": ("print", "cover", cancel_print_dialog, "done"),
    # "Leave Page" is the default button; the dashboard then reloads as it meant to.
    "beforeunload": ("beforeunload", "cover", answer_in_window(["Return"]), None),
}


@pytest.mark.timeout(120)
@pytest.mark.parametrize("what, away, answer, answered", WAITING_CASES.values(), ids=WAITING_CASES.keys())
def test_a_page_waiting_for_an_answer_is_reported(launcher, hub, display, wm, cover, notification_server,
                                                   what, away, answer, answered):
    run, window = start(launcher, hub, display)
    if what == "beforeunload":
        type_a_reply(display, window, hub)
        go_away(display, window, cover, away)
        opened_after = leave_with_the_reply(hub)
    else:
        go_away(display, window, cover, away)
        opened_after = ask(hub, what)
        if what == "print":
            display.wait_for_window(PRINT_DIALOG_TITLE, timeout=20)
        assert_page_blocked(hub)
    opened = hub.mark()
    assert display.active_window() != window

    note = wait_until(lambda: next(iter(reminders(notification_server.received())), None),
                      timeout=UNATTENDED_S + 15, what=lambda: f"the reminder; got {notification_server.received()}")
    assert note.time - opened_after >= UNATTENDED_S, f"the reminder came {note.time - opened_after:.1f} s after"
    assert_reminder(note, run)
    assert len(reminders(notification_server.received_when_quiet())) == 1
    assert note.id not in notification_server.closed_ids(), "withdrawn while the dialog is still open"
    # The reminder leaves the dialog to the operator: the page still waits, the half-typed reply is there.
    assert not hub.polls(opened) and not hub.dashboard_loads(opened), hub.describe_log()

    since = hub.mark()
    answer(display, window, lambda: note.id in notification_server.closed_ids())
    notification_server.wait_for_closed(note.id)
    if answered is not None:
        report = wait_until(lambda: next(iter(reports(hub, "answered", since)), None), timeout=10,
                            what="the page to get its answer")
        assert (report["ask"], report["answer"]) == (what, answered)
    else:
        hub.wait_for_request(method="GET", path=DASHBOARD_PATH, since=since)
    # The page polls again, and the answered dialog is not reported again.
    hub.wait_for_request(lambda r: r.is_poll, since=since, count=2)
    assert len(reminders(notification_server.received_when_quiet())) == 1
    assert run.is_running(), run.describe()


@pytest.mark.timeout(120)
def test_no_reminder_while_the_window_is_active(launcher, hub, display, wm, notification_server):
    run, window = start(launcher, hub, display)
    display.activate(window)
    wait_until(lambda: display.active_window() == window, timeout=10, what="our window to be active")
    ask(hub, "alert")
    assert_page_blocked(hub)
    assert stays_true(lambda: display.active_window() == window, UNATTENDED_S + 3)
    assert reminders(notification_server.received_when_quiet()) == []

    since = hub.mark()
    answer_in_window(["Return"])(display, window, lambda: reports(hub, "answered", since))
    hub.wait_for_request(lambda r: r.is_poll, since=since, count=2)
    assert reminders(notification_server.received_when_quiet()) == []
    assert notification_server.closed_ids() == []


@pytest.mark.timeout(150)
def test_a_reminder_still_on_its_way_is_withdrawn_when_it_arrives(launcher, hub, display, wm, cover, bus):
    """Answered while the desktop has not yet said which notification it made: the program closes it as
    soon as the server names it."""
    # Slow, but within the time the program waits for an answer (Notifier::call_timeout_ms, 3 s).
    slow = 2.0
    server = NotificationServer(bus.address, delay=slow).start()
    try:
        run, window = start(launcher, hub, display)
        cover()
        ask(hub, "alert")
        assert_page_blocked(hub)
        note = wait_until(lambda: next(iter(reminders(server.received())), None), timeout=UNATTENDED_S + 25,
                          what=lambda: f"the reminder; got {server.received()}")
        since = hub.mark()
        answer_in_window(["Return"])(display, window, lambda: reports(hub, "answered", since))
        answered = hub.wait_for_request(path="/fixture-report/answered", since=since)
        assert answered.time < note.time + slow, "answered only after the server's reply: nothing was on its way"
        server.wait_for_closed(note.id, timeout=slow + 10)
        [close] = server.method_calls("CloseNotification")
        # Only the server's answer, `slow` seconds after the Notify, named the notification.
        assert close.time >= note.time + slow, f"closed {close.time - note.time:.1f} s after the Notify"
        assert run.is_running(), run.describe()
    finally:
        server.stop()


def open_ctrl_p_dialog(display, window, hub):
    display.activate(window)
    press(display, "ctrl+p")
    display.wait_for_window(PRINT_DIALOG_TITLE, timeout=20)


def open_page_dialog(what):
    def open_dialog(display, window, hub):
        ask(hub, what)
        if what == "print":
            display.wait_for_window(PRINT_DIALOG_TITLE, timeout=20)
        assert_page_blocked(hub)
    return open_dialog


def choose_esci(display, window, watcher, item):
    watcher.choose(item, QUIT_TEXT)


def close_from_the_window_manager(display, window, watcher, item):
    display.request_close(window)


# name -> (how the dialog opens, how the operator ends the program)
EXIT_CASES = {
    "esci_with_the_ctrl_p_print_dialog": (open_ctrl_p_dialog, choose_esci),
    "esci_with_the_page_print_dialog": (open_page_dialog("print"), choose_esci),
    "esci_with_an_alert": (open_page_dialog("alert"), choose_esci),
    "wm_close_with_an_alert": (open_page_dialog("alert"), close_from_the_window_manager),
    "wm_close_with_a_prompt": (open_page_dialog("prompt"), close_from_the_window_manager),
    "wm_close_with_the_ctrl_p_print_dialog": (open_ctrl_p_dialog, close_from_the_window_manager),
    "wm_close_with_the_page_print_dialog": (open_page_dialog("print"), close_from_the_window_manager),
}


@pytest.mark.parametrize("open_dialog, end", EXIT_CASES.values(), ids=EXIT_CASES.keys())
def test_the_program_ends_while_a_dialog_is_open(launcher, hub, display, wm, watcher, open_dialog, end):
    run, window = start(launcher, hub, display)
    item = watcher.wait_for_item(pid=run.program_pid())
    open_dialog(display, window, hub)
    end(display, window, watcher, item)
    assert run.wait(timeout=10) == 0, run.describe()
    assert run.wait_for_helpers_gone() == [], "web engine processes outlived the program"
