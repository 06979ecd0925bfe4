#!/usr/bin/env python3
"""The tray icon on a Wayland session (headless sway) where no panel shows
it at the program's start: a panel that comes later, and none at all. The
scenarios share one session; waybar runs only while the late-panel
scenario has started it."""

import sys
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))

import swaydesk as w  # noqa: E402
from swaydesk import Bench, check, log, stays, wait_for  # noqa: E402
from test_wayland_tray import F5_SLOT, panel_shot, plays  # noqa: E402
import x11desk as x  # noqa: E402

NOT_SEEN = "Значок ZEMRO2 не виден"
LATE = 5            # the panel starts this long after the program
LATE_LISTED = 15    # and lists its item within this long
NOT_SEEN_WAIT = 20  # the longest the program may take to say that no tray shows the icon
NOT_SEEN_AGAIN = 10  # how long it must then not say it again


def session():
    s = w.shared_session("wayland.hosts")
    if s.bar is not None:
        s.stop_bar()
    return s


def scenario_no_host():
    """No panel at all: no watcher, no host. The program says so once, in a
    notification whose text begins «Значок ZEMRO2 не виден», and not again;
    a second start brings up its window; the remote plays."""
    s = session()
    with Bench(s, "wayland.hosts.no_host") as b:
        b.start([F5_SLOT])
        b.started()
        check(not s.items(), "no watcher lists anything")
        said = lambda: [n for n in b.desk.notes_since() if n[3].startswith(NOT_SEEN)]  # noqa: E731
        note = wait_for(said, NOT_SEEN_WAIT, f"a notification «{NOT_SEEN}…»",
                        seen=lambda: b.desk.notes_since())[0]
        log(f"  the notification: {note}")
        b.desk.screenshot("no-host")
        stays(lambda: len(said()) == 1 and b.app.output().count(NOT_SEEN) <= 1, NOT_SEEN_AGAIN,
              "it is said only once")
        check(b.app.output().count(NOT_SEEN) == 1, "and once on standard error")
        # The way to the menu: a second start brings up the running copy's
        # window, a plain one now that no icon can control an overlay.
        second = b.desk.spawn([b.desk.program("zemro2")], "second", env=b.env())
        win = wait_for(lambda: s.window(x.CAPTION), 20, "the running copy's window after a second start")
        check(win["app_id"] == w.APP_ID, f"a window of sway's: {win}")
        wait_for(lambda: s.window("ZEMRO2"), 20, "the second start's box")
        s.focus("ZEMRO2")
        b.desk.screenshot("second-start", showing=["ZEMRO2", x.CAPTION])
        s.key("Return")
        wait_for(lambda: second.poll() is not None, 10, "the refused start to end after OK")
        plays(b, "without a tray")
        check(b.app.proc.poll() is None, "zemro2 runs on")


def scenario_late_panel():
    """The panel (waybar) starts 5 s after the program: the program follows
    the tray host that comes late, and waybar's watcher lists its item
    within 15 s; the screenshot shows the icon in the panel."""
    s = session()
    try:
        with Bench(s, "wayland.hosts.late_panel") as b:
            b.start([F5_SLOT])
            b.started()
            waited = time.monotonic() - b.app.started_us / 1e6
            stays(lambda: not s.items(), max(0.0, LATE - waited), "no tray yet")
            s.start_bar()
            started = time.monotonic()
            item = wait_for(s.items, LATE_LISTED, "the late panel's watcher to list the item")[0]
            log(f"  listed {time.monotonic() - started:.1f} s after waybar's start: {item}")
            panel_shot(b.desk, "late-panel")
            plays(b, "with the late panel")
    finally:
        s.stop_bar()


scenario_no_host.timeout = NOT_SEEN_WAIT + NOT_SEEN_AGAIN + 30
scenario_late_panel.timeout = LATE + LATE_LISTED + 40
SCENARIOS = [scenario_no_host, scenario_late_panel]

if __name__ == "__main__":
    sys.exit(w.run(SCENARIOS))
