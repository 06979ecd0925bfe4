"""The update path under Wine against a hostile update server: a relocation
after the genuine release, a download file changed before the hand-over,
answers without end and answers that drip. In every scenario ZEMRO2.exe is
only ever the old program or a verified release, "version" never grows past
its bound, the Update item comes back where an update failed, and a remote
button still types afterwards.

The time scenarios need a build with short time bounds (scripts/test.sh sets
them); the two that install a release need what test_selfupdate.py needs."""

import hashlib
import itertools
import sys
import threading
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import zemro2e2e as z  # noqa: E402
from zemro2e2e import check, wait_for, stays  # noqa: E402
from zemro2e2e import (Answer, DONE_MESSAGE, EXE_PATH, FAILED_BALLOON, HINT_V2, VERSION_PATH, YES, Release,  # noqa: E402
                       answer, balloons, host_or_skip, menu_items, offered_menu, pick_update,
                       press_until_played, release_inputs, version_doc, wait_started)

KIB, MIB = 1024, 1024 * 1024
MAX_DOCUMENT = 64 * KIB     # update/UpdateLimits.h
MAX_DOWNLOAD = 64 * MIB
PAYLOAD_PATH = "/products/ZEMRO-2/payload.exe"


def endless(byte):
    return itertools.repeat(byte * 65536)


def dripped(data):
    return [data[i:i + 1] for i in range(len(data))]


class Watch:
    """Samples the program's folder every few milliseconds, on a thread of
    its own, until the end of the `with` block: every content that
    ZEMRO2.exe had (a moment without it counts too) and the largest size
    that "version" reached."""

    def __init__(self, app, interval=0.005):
        self.exe, self.download, self.interval = app.exe, app.folder / "version", interval
        self.exe_contents = set()
        self.exe_missing = False
        self.largest = 0
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._run, daemon=True)

    def _run(self):
        seen = None
        while not self._stop.is_set():
            try:
                st = self.exe.stat()
                key = (st.st_ino, st.st_size, st.st_mtime_ns)
                if key != seen:
                    self.exe_contents.add(hashlib.sha256(self.exe.read_bytes()).hexdigest())
                    seen = key
            except FileNotFoundError:
                self.exe_missing = True
            try:
                self.largest = max(self.largest, self.download.stat().st_size)
            except FileNotFoundError:
                pass
            time.sleep(self.interval)

    def __enter__(self):
        self._thread.start()
        return self

    def __exit__(self, *exc):
        self._stop.set()
        self._thread.join()
        return False

    def check(self, allowed, bound):
        """ZEMRO2.exe only ever held one of `allowed` (name -> bytes), and
        "version" never grew past `bound` bytes."""
        names = {hashlib.sha256(v).hexdigest(): k for k, v in allowed.items()}
        held = sorted(names.get(h, "something else") for h in self.exe_contents)
        check(not self.exe_missing and set(held) <= set(allowed),
              f"ZEMRO2.exe only ever held {' or '.join(allowed)} ({held}"
              f"{', and was missing for a moment' if self.exe_missing else ''})")
        check(self.largest <= bound, f"\"version\" never grew past {bound} bytes (at most {self.largest})")


def short_bounds():
    """The test build's time bounds in seconds: the version document's
    deadline and the download's rate window."""
    deadline = int(z.build_setting("ZEMRO2_VERSION_DEADLINE_MS") or 60000) / 1000
    window = int(z.build_setting("ZEMRO2_DOWNLOAD_RATE_WINDOW_MS") or 30000) / 1000
    if max(deadline, window) > 20:
        raise z.Skip(f"ZEMRO2.exe was built with long time bounds ({deadline:g} s, {window:g} s); "
                     "scripts/test.sh builds short ones")
    return deadline, window


def still_types(b):
    """The program keeps working: a remote button types into the focused
    window."""
    kl = z.KeyLogger(b)
    press_until_played(b, kl, "ctrl+alt+shift+b", 2)
    check(kl.injected() == [("down", 0x42, 0), ("up", 0x42, 0)],
          f"a remote button still types: Ctrl+Alt+Shift+B typed one B ({kl.injected()})")


def start_version_1(b):
    """Version 1 in a folder of its own, through its start-up: returns the
    app, its bytes and its process."""
    app = b.new_app()
    v1 = app.exe.read_bytes()
    proc = app.start()
    wait_started(b, app)
    return app, v1, proc


def agree_to_update(b):
    """Waits for the offer, picks Обновить and answers Yes."""
    box, _ = pick_update(b)
    answer(b, box, YES)


def hostile_document(name, route, check_transfer):
    """Version 1 asks for the version document, which `route` answers: the
    check ends silently, "version" is gone and never was longer than its
    bound, and the program goes on. check_transfer() then looks at what
    the route saw."""
    host = host_or_skip()
    with z.Bench(name) as b, z.LoopbackServer(host, {VERSION_PATH: route}, lifetime=90):
        app, v1, proc = start_version_1(b)
        with Watch(app) as watch:
            wait_for(lambda: route.hung_up or route.finished, 40, "the end of the document's transfer")
            wait_for(lambda: not (app.folder / "version").exists(), 10, "\"version\" to be deleted")
        check_transfer()
        watch.check({"version 1": v1}, MAX_DOCUMENT)
        stays(lambda: not balloons(b), 2.0, "no balloon")
        check(menu_items(b) == 3, "Обновить stays hidden")
        still_types(b)
        check(proc.poll() is None, "the program runs")


def hostile_download(name, route, timeout, check_transfer):
    """Version 1 offers version 2; Обновить and Yes start the download,
    which `route` answers: the error balloon shows, "version" is gone and
    never was longer than its bound, Обновить is back and the program goes
    on. check_transfer(watch) then looks at what the route saw."""
    host = host_or_skip()
    routes = {VERSION_PATH: (200, version_doc(2)), EXE_PATH: route}
    with z.Bench(name) as b, z.LoopbackServer(host, routes, lifetime=110):
        app, v1, old = start_version_1(b)
        with Watch(app) as watch:
            agree_to_update(b)
            wait_for(lambda: balloons(b) == [FAILED_BALLOON], timeout, f"the balloon {FAILED_BALLOON!r}")
            wait_for(lambda: route.hung_up, 20, "the program to hang up on the server")
            wait_for(lambda: not (app.folder / "version").exists(), 10, "\"version\" to be deleted")
        check(menu_items(b) == 4, "Обновить is back in the menu")
        check_transfer(watch)
        watch.check({"version 1": v1}, MAX_DOWNLOAD)
        still_types(b)
        check(old.poll() is None, "version 1 runs on")


def scenario_relocation_after_release():
    """A relocation whose body is the signed release, pointing at another
    payload: the release is installed, the payload never fetched."""
    host, inputs = host_or_skip(), release_inputs()
    with z.Bench("hostile.relocation_after_release") as b:
        rel = Release(b.tmp / "publish", *inputs)
        payload = b.helper("marker.exe").read_bytes()
        relocation = Answer(b"HTTP/1.0 302 Found\r\nLocation: http://%s%s\r\nContent-Length: %d\r\n\r\n"
                            % (host.encode(), PAYLOAD_PATH.encode(), len(rel.exe)), [rel.exe])
        routes = {VERSION_PATH: (200, rel.document), EXE_PATH: relocation, PAYLOAD_PATH: (200, payload)}
        with z.LoopbackServer(host, routes, lifetime=110, bind_timeout=60) as server:
            app, v1, old = start_version_1(b)
            with Watch(app) as watch:
                agree_to_update(b)
                done = wait_for(lambda: b.message_boxes(z.APP_TITLE), 30, "the message after the download")
                check(done[0][1] == DONE_MESSAGE, "the relocation's body verified: the restart message shows")
                b.dismiss_boxes(z.APP_TITLE)
                wait_for(lambda: b.tray_icon(HINT_V2) and app.exe.read_bytes() == rel.exe, 60,
                         "version 2 to run from ZEMRO2.exe")
            paths = [line.split()[1] for line, _ in server.requests]
            check(PAYLOAD_PATH not in paths, f"the relocation was not followed ({paths})")
            watch.check({"version 1": v1, "the signed version 2": rel.exe}, len(rel.exe))
            still_types(b)


scenario_relocation_after_release.timeout = 150


def scenario_changed_before_handover():
    """"version" is replaced by another program after the check: the
    hand-over run deletes it and starts version 1 again, which offers the
    update once more."""
    host, inputs = host_or_skip(), release_inputs()
    with z.Bench("hostile.changed_before_handover") as b:
        rel = Release(b.tmp / "publish", *inputs)
        marker = b.helper("marker.exe").read_bytes()
        routes = {VERSION_PATH: (200, rel.document), EXE_PATH: (200, rel.exe)}
        with z.LoopbackServer(host, routes, lifetime=110, bind_timeout=60):
            app, v1, old = start_version_1(b)
            download = app.folder / "version"
            with Watch(app) as watch:
                agree_to_update(b)
                wait_for(lambda: b.message_boxes(z.APP_TITLE), 30, "the message after the download")
                check(download.read_bytes() == rel.exe, "the verified release waits in \"version\"")
                download.write_bytes(marker)
                b.dismiss_boxes(z.APP_TITLE)
                wait_for(lambda: old.poll() is not None, 30, "version 1 to close for the hand-over")
                again = wait_for(lambda: set(app.pids()) - {old.pid}, 40, "ZEMRO2.exe to be started again")
                wait_for(lambda: not download.exists(), 10, "the changed \"version\" to be deleted")
                wait_started(b, app)
            check(app.exe.read_bytes() == v1, "ZEMRO2.exe is still version 1")
            check(not (app.folder / "marker-started.txt").exists(), "the other program was never started")
            watch.check({"version 1": v1}, len(rel.exe))
            # Version 1 made a whole start again: its check offers the update.
            offered_menu(b, 30, "again-")
            b.key("Escape")
            still_types(b)
            check(set(app.pids()) == again, "version 1 runs")


scenario_changed_before_handover.timeout = 150


def scenario_endless_document():
    """A version document without end: cut at 64 KiB, silently."""
    route = Answer(b"HTTP/1.0 200 OK\r\n\r\n", endless(b"\n"))
    hostile_document("hostile.endless_document", route, lambda: check(
        route.hung_up and route.sent > MAX_DOCUMENT, f"the program hung up after {route.sent} bytes of line feeds"))


def scenario_endless_download():
    """A download without end: cut at 64 MiB, the error balloon, Обновить
    back."""
    route = Answer(b"HTTP/1.0 200 OK\r\n\r\n", endless(b"\0"))

    def transfer(watch):
        check(route.sent > MAX_DOWNLOAD, f"the server had sent {route.sent / MIB:.0f} MiB")
        z.log(f"  largest \"version\" seen: {watch.largest / MIB:.1f} MiB")
    hostile_download("hostile.endless_download", route, 60, transfer)


scenario_endless_download.timeout = 150


def scenario_dripping_document():
    """A version document that drips a byte at a time: given up at the
    deadline, silently."""
    deadline, _ = short_bounds()
    doc = version_doc(2)
    route = Answer(b"HTTP/1.0 200 OK\r\nContent-Length: %d\r\n\r\n" % len(doc), dripped(doc), 0.25)
    check(len(doc) * route.pause > deadline + 10, "the document would take well past the deadline")

    def transfer():
        took = route.hung_up - route.asked if route.hung_up else None
        check(took is not None and took >= deadline * 0.9,
              f"the program hung up at its {deadline:g} s deadline ({took and round(took, 1)} s "
              f"after the request, {route.sent} of {len(doc)} bytes)")
    hostile_document("hostile.dripping_document", route, transfer)


def scenario_dripping_download():
    """A download that drips a byte at a time: given up at the end of the
    first rate window, the error balloon, Обновить back."""
    _, window = short_bounds()
    route = Answer(b"HTTP/1.0 200 OK\r\nContent-Length: 1000000\r\n\r\n", itertools.repeat(b"x"), 0.2)

    def transfer(watch):
        took = route.hung_up - route.asked
        check(took >= window * 0.9, f"the program hung up after its {window:g} s rate window "
                                    f"({took:.1f} s, {route.sent} bytes)")
    hostile_download("hostile.dripping_download", route, window + 30, transfer)


scenario_dripping_download.timeout = 150

SCENARIOS = [scenario_relocation_after_release, scenario_changed_before_handover, scenario_endless_document,
             scenario_endless_download, scenario_dripping_document, scenario_dripping_download]

if __name__ == "__main__":
    sys.exit(z.run_scenarios(SCENARIOS))
