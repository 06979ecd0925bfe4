"""The whole self-update under Wine: version 1 finds a signed version 2 on a
loopback update server, the user picks Обновить and answers Yes, and after
the hand-over version 2 runs in the tray with version 1 kept as
ZEMRO2_V1.exe. A version 2 with bytes changed so that the genuine document's
CRC line still fits it is refused: nothing is replaced and the item is
offered again.

Needs, besides the version 1 build: ZEMRO2_WIN_V2_BUILD_DIR (the same program
built as version 2 with the same public key) and ZEMRO2_TEST_KEYS (the
folder with the throwaway private.pem that signs it); scripts/test.sh makes
both."""

import hashlib
import os
import shutil
import sys
import time
import zlib
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import zemro2e2e as z  # noqa: E402
from zemro2e2e import check, wait_for, stays  # noqa: E402
from zemro2e2e import (CONFIRM_CAPTION, DONE_MESSAGE, EXE_PATH, FAILED_BALLOON, HINT_V2, NO, NOTES,  # noqa: E402
                       TRAILER_SIZE, YES, Release, answer, menu_items, pick_update, release_inputs)
from zemro2e2e import VERSION_PATH, balloons, host_or_skip, offered_menu, wait_started  # noqa: E402

# The box lists the note lines, each ended by a line feed.
NOTES_TEXT = "".join(line + "\n" for line in NOTES)
DONE_BALLOON = "Загрузка обновления завершена.\nТребуется перезапуск."


def check_release(rel):
    """What the server offers is what the test means to offer."""
    lines = z.doc_text(rel.document).decode("cp1251").split("\r\n")
    check(lines[:2] == ["ZEMRO2", "2"] and lines[3:] == NOTES + [""],
          "the version document offers version 2 with the notes in code page 1251")
    check(lines[2] == "%08X" % (zlib.crc32(rel.exe) & 0xFFFFFFFF),
          f"its CRC line {lines[2]} is the CRC-32 of the signed file")
    seal = rel.document[len(z.doc_text(rel.document)):].split(b"\r\n")
    check(seal[:3] == [b"\0FORMAT 1", b"SIZE %d" % len(rel.exe),
                       b"SHA256 " + hashlib.sha256(rel.exe).hexdigest().upper().encode()],
          "after a NUL, the seal names the signed file's exact size and SHA-256")
    padded = len(rel.unsigned) + (-len(rel.unsigned) % 8)
    check(rel.exe[0x200:len(rel.unsigned)] == rel.unsigned[0x200:]
          and rel.exe[padded:padded + 8] == b"ZEMROSIG",
          "the signed file is version 2's build with the signature trailer after it")
    check((len(rel.exe) > padded + TRAILER_SIZE) == bool(rel.certificate),
          "an Authenticode certificate table follows the trailer when a certificate signed it")


def zemro_pids(b, app):
    return sorted(set(b.pids_of(app.exe)) | set(b.pids_of(app.folder / "ZEMRO2_V1.exe")))


def hover_hint(b, hint, name):
    """Rests the pointer on the tray icon with this hint until its tooltip
    shows, and takes a screenshot of it."""
    icon = wait_for(lambda: b.tray_icon(hint), 30, f"the tray icon with the hint {hint!r}")
    b.move(*icon.center())
    wait_for(lambda: [w for w in b.windows() if w.visible and w.cls == "tooltips_class32"
                      and w.text == hint], 10, "the tooltip on show")
    return b.screenshot(name)


def check_fetched(server, times):
    """The executable was asked for `times` times, the first time after the
    version document. Any ZEMRO2 on this machine that was built for the
    loopback may ask for the version document too, so those are not counted."""
    lines = [line for line, _ in server.requests]
    exe, doc = f"GET {EXE_PATH} HTTP/1.0", f"GET {VERSION_PATH} HTTP/1.0"
    check(lines.count(exe) == times and (times == 0 or doc in lines[:lines.index(exe)]),
          f"the executable was fetched {times} time(s), after the version document")


def doc_requests(server):
    return [line for line, _ in server.requests].count(f"GET {VERSION_PATH} HTTP/1.0")


def check_refused(b, app, old, before):
    """Nothing of the update happened: the folder holds what it held before
    (no download file, no backup, ZEMRO2.exe unchanged) and version 1 runs
    on alone, without a message."""
    names = sorted(p.name for p in app.folder.iterdir())
    check(names == ["ZEMRO2.exe", "ZEMRO2.ini"], f"no download file and no backup ({names})")
    check(app.exe.read_bytes() == before, "ZEMRO2.exe is version 1, unchanged")
    stays(lambda: not b.message_boxes(z.APP_TITLE) and old.poll() is None
          and zemro_pids(b, app) == [old.pid], 2.0, "no message, no hand-over: version 1 runs on alone")


def handover_timeline(b, app, old, v1, v2):
    """Watches the hand-over from the moment the message is closed and
    returns when each of its steps was first seen, in seconds."""
    backup = app.folder / "ZEMRO2_V1.exe"
    t0 = time.monotonic()
    seen = {}

    def read(path):
        try:
            return path.read_bytes()
        except OSError:
            return None

    def steps():
        return {
            "backup": read(backup) == v1,
            "hand-over run started": bool(b.pids_of(backup)),
            "version 1 ended": old.poll() is not None,
            "replaced": read(app.exe) == v2,
            "version 2 started": bool(set(b.pids_of(app.exe)) - {old.pid}),
        }

    def all_seen():
        now = time.monotonic() - t0
        for step, done in steps().items():
            if done:
                seen.setdefault(step, now)
        return len(seen) == 5

    wait_for(all_seen, 60, "the hand-over to run to its end")
    log = ", ".join(f"{step} {at:.2f} s" for step, at in sorted(seen.items(), key=lambda kv: kv[1]))
    z.log(f"  hand-over after the message: {log}")
    return seen


def scenario_signed_update():
    """A signed version 2 is installed and runs; version 1 is kept.

    Обновить, Yes, the message closed: about 10 s later version 2 runs as
    ZEMRO2.exe and ZEMRO2_V1.exe holds version 1."""
    host, inputs = host_or_skip(), release_inputs()
    with z.Bench("selfupdate.signed_update") as b:
        rel = Release(b.tmp / "publish", *inputs)
        check_release(rel)
        routes = {VERSION_PATH: (200, rel.document), EXE_PATH: (200, rel.exe)}
        with z.LoopbackServer(host, routes, lifetime=110, bind_timeout=60) as server:
            app = b.new_app()
            v1 = app.exe.read_bytes()
            backup, download = app.folder / "ZEMRO2_V1.exe", app.folder / "version"
            old = app.start()
            wait_started(b, app)
            box, text = pick_update(b)
            check(text == NOTES_TEXT, f"the box shows the notes, one per line ({text!r})")
            b.screenshot("update-confirm")
            answer(b, box, YES)

            done = wait_for(lambda: b.message_boxes(z.APP_TITLE), 30, "the message after the download")
            check(len(done) == 1 and done[0][1] == DONE_MESSAGE,
                  f"the message says the update is loaded and names ZEMRO2_V1.exe ({done[0][1]!r})")
            check_fetched(server, 1)
            # The balloon comes before the message but shows a moment later.
            wait_for(lambda: balloons(b) == [DONE_BALLOON], 10, f"the balloon {DONE_BALLOON!r}")
            b.screenshot("update-done")
            check(download.read_bytes() == rel.exe, "the verified download waits in \"version\"")
            check(not backup.exists() and app.exe.read_bytes() == v1,
                  "nothing is copied or replaced while the message is open")

            b.dismiss_boxes(z.APP_TITLE)
            t = handover_timeline(b, app, old, v1, rel.exe)
            docs_before = doc_requests(server)
            check(t["backup"] < t["hand-over run started"],
                  "ZEMRO2_V1.exe with version 1's bytes is there before it is started")
            check(t["hand-over run started"] - t["backup"] >= 4.8,
                  f"version 1 waited 5 s between the copy and the start "
                  f"({t['hand-over run started'] - t['backup']:.1f} s)")
            check(t["version 1 ended"] < t["replaced"], "version 1 had ended before ZEMRO2.exe was replaced")
            check(t["replaced"] - t["hand-over run started"] >= 4.8,
                  f"the hand-over run waited 5 s before it replaced ZEMRO2.exe "
                  f"({t['replaced'] - t['hand-over run started']:.1f} s)")
            check(t["replaced"] <= t["version 2 started"] < 30,
                  f"version 2 started from the new file, {t['version 2 started']:.1f} s after the message")
            wait_for(lambda: b.tray_icon(HINT_V2), 30, "version 2 in the tray")
            check(app.exe.read_bytes() == rel.exe, "ZEMRO2.exe holds the signed version 2")
            check(backup.read_bytes() == v1, "ZEMRO2_V1.exe still holds version 1")
            check(not download.exists(), "\"version\" is gone")

            wait_for(lambda: len(zemro_pids(b, app)) == 1 and not b.pids_of(backup), 20,
                     "the hand-over run to end")
            check(b.pids_of(app.exe) == zemro_pids(b, app), "the one ZEMRO2 process left is ZEMRO2.exe")
            check(len(b.tray_icons()) == 1, "one tray icon")
            hover_hint(b, HINT_V2, "update-v2-hint")
            # Version 2 passed the single-instance guard and made its whole
            # start: 10 s later it checks for updates, and it does not offer
            # itself.
            wait_for(lambda: doc_requests(server) > docs_before, 25,
                     "version 2's version check (its build must name the same update host)")
            stays(lambda: not balloons(b) and not b.message_boxes(z.APP_TITLE)
                  and len(zemro_pids(b, app)) == 1, 2.0, "version 2 runs alone, without a balloon or message")
            check(menu_items(b, HINT_V2) == 3, "its menu does not offer Обновить")


scenario_signed_update.timeout = 150


def scenario_tampered_update():
    """A tampered version 2 whose CRC line fits is refused; version 1 stays.

    A byte of the signed image changed, and 4 more so that the genuine
    document's CRC line fits: nothing is replaced, the error balloon shows and
    Обновить is back in the menu."""
    host, inputs = host_or_skip(), release_inputs()
    with z.Bench("selfupdate.tampered_update") as b:
        rel = Release(b.tmp / "publish", *inputs)
        bad, document = rel.tampered(), rel.document
        diff = [i for i, (x, y) in enumerate(zip(bad, rel.exe)) if x != y]
        check(len(bad) == len(rel.exe) and 2 <= len(diff) <= 5 and diff[-1] - diff[0] < 12
              and diff[-1] < len(bad) - TRAILER_SIZE,
              f"the served file differs from the signed one in a few bytes of the image (at {diff})")
        crc = rel.crc_line()
        check(crc == "%08X" % (zlib.crc32(bad) & 0xFFFFFFFF),
              f"the genuine CRC line {crc} fits the served file, so only the signatures can refuse it")
        routes = {VERSION_PATH: (200, document), EXE_PATH: (200, bad)}
        with z.LoopbackServer(host, routes, lifetime=110, bind_timeout=60) as server:
            app = b.new_app()
            before = app.exe.read_bytes()
            old = app.start()
            wait_started(b, app)
            box, text = pick_update(b)
            check(text == NOTES_TEXT, f"the box shows the notes ({text!r})")
            answer(b, box, YES)

            # It takes the place of the offer's balloon, which may still show.
            wait_for(lambda: balloons(b) == [FAILED_BALLOON], 30, f"the balloon {FAILED_BALLOON!r} alone")
            b.screenshot("update-failed")
            check_fetched(server, 1)
            check_refused(b, app, old, before)
            menu = b.open_tray_menu()
            check(b.menu_item_count(menu) == 4, "Обновить is back in the menu")
            b.screenshot("update-failed-menu")

            # No changes nothing and fetches nothing.
            b.click_menu_item(menu, 2)
            answer(b, wait_for(lambda: b.message_boxes(CONFIRM_CAPTION), 20, "the box again")[0][0], NO)
            wait_for(lambda: not b.message_boxes(CONFIRM_CAPTION), 20, "the box to close")
            check(menu_items(b) == 4, "after No, Обновить stays")
            check_fetched(server, 1)

            # Yes again downloads anew, and the same file is refused again:
            # once the first error balloon has gone, a new one shows.
            wait_for(lambda: not balloons(b), 20, "the error balloon to go after its 15 s")
            menu = b.open_tray_menu()
            b.click_menu_item(menu, 2)
            answer(b, wait_for(lambda: b.message_boxes(CONFIRM_CAPTION), 20, "the box again")[0][0], YES)
            wait_for(lambda: balloons(b) == [FAILED_BALLOON], 30, "the error balloon again")
            check_fetched(server, 2)
            check_refused(b, app, old, before)
            check(menu_items(b) == 4, "Обновить is back again")
            hover_hint(b, z.HINT, "update-failed-hint")


scenario_tampered_update.timeout = 150

def next_key():
    """The throwaway next key of a rotation, when the Windows build pins
    one: ZEMRO2_TEST_NEXT_KEYS, which scripts/test.sh makes and builds in."""
    keys = os.environ.get("ZEMRO2_TEST_NEXT_KEYS")
    private = Path(keys) / "private.pem" if keys else None
    if not private or not private.exists() or not z.build_setting("ZEMRO2_UPDATE_NEXT_PUBKEYS"):
        raise z.Skip("no next key: ZEMRO2_TEST_NEXT_KEYS and a build with ZEMRO2_UPDATE_NEXT_PUBKEYS "
                     "(scripts/test.sh makes both)")
    return private


def scenario_next_key():
    """A build that pins the next key of a rotation takes what that key
    signed: a version document signed with it offers the update, and the
    hand-over run installs a file signed with it."""
    host = host_or_skip()
    private = next_key()
    with z.Bench("selfupdate.next_key") as b:
        signed, document = z.publish(b.helper("marker.exe"), 2, NOTES, b.tmp / "publish", private=private)
        with z.LoopbackServer(host, {VERSION_PATH: (200, document)}, lifetime=60, bind_timeout=60):
            app = b.new_app()
            proc = app.start()
            wait_started(b, app)
            offered_menu(b, 30, "next-key-")
            b.key("Escape")
            wait_for(lambda: not b.popup_menus(), 10, "the menu to close")
            z.exit_by_menu(b, proc)
        # The trailer names no key: the hand-over run tries each one it pins.
        backup = app.folder / "ZEMRO2_V1.exe"
        shutil.copyfile(app.exe, backup)
        (app.folder / "version").write_bytes(signed)
        b.wine(backup, "UPDATE", cwd=app.folder)
        wait_for((app.folder / "marker-started.txt").exists, 30, "the file signed with the next key to be started")
        check(app.exe.read_bytes() == signed and not (app.folder / "version").exists(),
              "the hand-over put the file signed with the next key in place")


SCENARIOS = [scenario_signed_update, scenario_tampered_update, scenario_next_key]

if __name__ == "__main__":
    sys.exit(z.run_scenarios(SCENARIOS))
