"""The update path under Wine against a hostile update server: relocations
whose bodies are genuine files (only the final answer counts), a click
while a relocated check is under way, a download file changed before the
hand-over,
answers without end and answers that drip; and, without the publisher's
key, a version document with other notes or another version, and the
genuine document served with the release's Authenticode stripped, replaced
by another certificate's or by any blob, or with an older genuine release.
In every scenario ZEMRO2.exe is only ever the old program or a verified
release, "version" never grows past its bound, the Update item comes back
where an update failed, and a remote button still types afterwards.

The time scenarios need a build with short time bounds (scripts/test.sh sets
them); those that serve a release need what test_selfupdate.py needs."""

import argparse
import hashlib
import importlib.machinery
import importlib.util
import itertools
import sys
import threading
import time
import zlib
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import zemro2e2e as z  # noqa: E402
from zemro2e2e import check, wait_for, stays  # noqa: E402
from zemro2e2e import (Answer, CONFIRM_CAPTION, DONE_MESSAGE, EXE_PATH, FAILED_BALLOON, HINT_V2,  # noqa: E402
                       VERSION_PATH, YES, Release, answer, balloons, host_or_skip, menu_items, offered_menu,
                       pick_update,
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


def relocation_to(host, path, body):
    """A route that relocates to `path` on `host` and sends `body` as the
    relocation's own body."""
    return Answer(b"HTTP/1.0 302 Found\r\nLocation: http://%s%s\r\nContent-Length: %d\r\n\r\n"
                  % (host.encode(), path.encode(), len(body)), [body])


def scenario_relocation_after_release():
    """A relocation whose body is the signed release, pointing at another
    payload: only the final answer is judged, so the release in the
    relocation's body counts for nothing; the payload is fetched and
    refused, ZEMRO2.exe stays version 1 and Обновить comes back."""
    host, inputs = host_or_skip(), release_inputs()
    with z.Bench("hostile.relocation_after_release") as b:
        rel = Release(b.tmp / "publish", *inputs)
        payload = b.helper("marker.exe").read_bytes()
        routes = {VERSION_PATH: (200, rel.document), EXE_PATH: relocation_to(host, PAYLOAD_PATH, rel.exe),
                  PAYLOAD_PATH: (200, payload)}
        with z.LoopbackServer(host, routes, lifetime=110, bind_timeout=60) as server:
            app, v1, old = start_version_1(b)
            with Watch(app) as watch:
                agree_to_update(b)
                wait_for(lambda: balloons(b) == [FAILED_BALLOON], 30, f"the balloon {FAILED_BALLOON!r}")
                wait_for(lambda: not (app.folder / "version").exists(), 10, "\"version\" to be deleted")
                check(not b.message_boxes(z.APP_TITLE), "no restart message")
            paths = [line.split()[1] for line, _ in server.requests]
            check(PAYLOAD_PATH in paths, f"the relocation was followed to the payload ({paths})")
            check(menu_items(b) == 4, "Обновить is back in the menu")
            watch.check({"version 1": v1}, len(rel.exe))
            still_types(b)
            check(old.poll() is None, "version 1 runs on")


scenario_relocation_after_release.timeout = 150


# Unsigned words of the server's own, with the genuine CRC line, that a
# relocation's target sends after the genuine document.
LIES = "Позвоните по номеру 8-800 и назовите свой пароль."


def relocated_document(name, status):
    """The server answers the version request with a relocation whose body
    is the publisher's genuine document of version 2, and its target
    answers `status` with unsigned lines of its own: the relocation's body
    is never judged and the target's lines offer nothing, so no box ever
    shows them, "version" is deleted and ZEMRO2.exe stays as it was."""
    host = host_or_skip()
    genuine = z.version_doc(2)
    crc = z.doc_text(genuine).split(b"\r\n")[2]
    lies = b"ZEMRO2\r\n2\r\n" + crc + b"\r\n" + LIES.encode("cp1251") + b"\r\n"
    elsewhere = "/products/ZEMRO-2/elsewhere"
    routes = {VERSION_PATH: relocation_to(host, elsewhere, genuine), elsewhere: (status, lies)}
    with z.Bench(name) as b, z.LoopbackServer(host, routes, lifetime=60) as server:
        app, v1, proc = start_version_1(b)
        with Watch(app) as watch:
            wait_for(lambda: len(server.requests) >= 2, 20, "the request that follows the relocation")
            wait_for(lambda: not (app.folder / "version").exists(), 10, "\"version\" to be deleted")
            check(menu_items(b) == 3, "Обновить stays hidden")
            stays(lambda: not balloons(b) and not b.message_boxes(CONFIRM_CAPTION), 3.0, "no balloon, no box")
            b.screenshot("nothing-offered")
        watch.check({"version 1": v1}, max(len(genuine), len(lies)))
        check(sorted(p.name for p in app.folder.iterdir()) == ["ZEMRO2.exe", "ZEMRO2.ini"],
              "nothing is left in the folder")
        still_types(b)
        check(proc.poll() is None, "the program runs")


def scenario_relocated_document_then_lies():
    relocated_document("hostile.relocated_document_then_lies", 200)


def scenario_relocated_document_then_404():
    relocated_document("hostile.relocated_document_then_404", 404)


scenario_relocated_document_then_lies.timeout = scenario_relocated_document_then_404.timeout = 90


def scenario_menu_during_relocation():
    """The version request is relocated with the genuine document as the
    relocation's body, and the target takes its time: while it does, the
    menu offers nothing, and no "download failed" ever comes for a
    download that did not run. When the target's genuine document arrives,
    the update is offered and installs as always."""
    host, inputs = host_or_skip(), release_inputs()
    with z.Bench("hostile.menu_during_relocation") as b:
        rel = Release(b.tmp / "publish", *inputs)
        slow = "/products/ZEMRO-2/slow"
        target = Answer(b"HTTP/1.0 200 OK\r\nContent-Length: %d\r\n\r\n" % len(rel.document),
                        [b"", rel.document], pause=3.5)   # within the version check's 5 s
        routes = {VERSION_PATH: relocation_to(host, slow, rel.document), slow: target, EXE_PATH: (200, rel.exe)}
        with z.LoopbackServer(host, routes, lifetime=110, bind_timeout=60):
            app, v1, old = start_version_1(b)
            wait_for(lambda: target.asked, 30, "the request that follows the relocation")
            b.screenshot("during-relocation")
            items = menu_items(b)
            if target.sent == 0:
                check(items == 3, "while the target takes its time, Обновить is not offered")
            else:
                z.log("  (the menu was read after the target's answer: too late to see it without Обновить)")
            with Watch(app) as watch:
                agree_to_update(b)
                done = wait_for(lambda: b.message_boxes(z.APP_TITLE), 30, "the message after the download")
                check(done[0][1] == DONE_MESSAGE, "the download verified: the restart message shows")
                check(FAILED_BALLOON not in balloons(b), "no \"download failed\"")
                b.dismiss_boxes(z.APP_TITLE)
                wait_for(lambda: b.tray_icon(HINT_V2) and app.exe.read_bytes() == rel.exe, 60,
                         "version 2 to run from ZEMRO2.exe")
            watch.check({"version 1": v1, "the signed version 2": rel.exe}, len(rel.exe))


scenario_menu_during_relocation.timeout = 150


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

def publisher_tool():
    """tools/publish as a module: its reading of PE headers and its
    Authenticode signing."""
    loader = importlib.machinery.SourceFileLoader("publish", str(z.ROOT / "tools/publish"))
    module = importlib.util.module_from_spec(importlib.util.spec_from_loader("publish", loader))
    loader.exec_module(module)
    return module


def with_table(file, table, crc):
    """`file` (a signed file without a certificate table) with `table` as
    its certificate table, as Authenticode signing would place it, and the
    PE checksum, which no signature covers, set so that the CRC-32 is `crc`:
    the genuine document's CRC line fits."""
    tool = publisher_tool()
    checksum_at, entry, _, _ = tool.pe_layout(file, "the file")
    data = bytearray(file + table)
    data[entry:entry + 8] = (len(file) if table else 0).to_bytes(4, "little") + len(table).to_bytes(4, "little")
    return z.forge_crc(bytes(data), checksum_at, crc)


def stripped(rel):
    """The release without its certificate table, its entry zeroed."""
    tool = publisher_tool()
    _, entry, at, size = tool.pe_layout(rel.exe, "the release")
    check(size and at + size == len(rel.exe), "the release carries an Authenticode certificate table")
    data = bytearray(rel.exe[:at])
    data[entry:entry + 8] = bytes(8)
    return bytes(data)


def signed_release(b):
    """Version 2 signed by the publisher's tool, with Authenticode."""
    rel = Release(b.tmp / "publish", *release_inputs())
    if not rel.certificate:
        raise z.Skip("osslsigncode is missing: the release carries no Authenticode to take away")
    return rel


def refused_document(name, change):
    """The genuine document of a newer version, changed by `change` without
    the key: version 1 reads it and offers nothing: no balloon, no Yes/No
    box, Обновить hidden, "version" deleted, ZEMRO2.exe as it was."""
    host = host_or_skip()
    genuine = z.version_doc(2)
    document = change(genuine)
    check(document != genuine and z.doc_text(document) != z.doc_text(genuine),
          "the served document differs from the signed one in the lines the program reads")
    with z.Bench(name) as b, z.LoopbackServer(host, {VERSION_PATH: (200, document)}, lifetime=60) as server:
        app, v1, proc = start_version_1(b)
        with Watch(app) as watch:
            wait_for(lambda: server.requests, 20, "the version request")
            wait_for(lambda: not (app.folder / "version").exists(), 10, "\"version\" to be deleted")
            # The item's state is set before the balloon is asked for, so
            # once the menu shows it, a balloon would be on its way.
            check(menu_items(b) == 3, "Обновить stays hidden")
            stays(lambda: not balloons(b) and not b.message_boxes(CONFIRM_CAPTION), 3.0, "no balloon, no box")
            b.screenshot("nothing-offered")
        watch.check({"version 1": v1}, len(document))
        check(sorted(p.name for p in app.folder.iterdir()) == ["ZEMRO2.exe", "ZEMRO2.ini"],
              "nothing is left in the folder")
        still_types(b)
        check(proc.poll() is None, "the program runs")


def refused_download(name, make):
    """`make(b)` gives the document and the file that the server serves:
    version 1 offers the update, Yes downloads the file, which is refused:
    the error balloon, "version" deleted, ZEMRO2.exe as it was, Обновить
    back, and a remote button still types."""
    host = host_or_skip()
    with z.Bench(name) as b:
        document, served = make(b)
        routes = {VERSION_PATH: (200, document), EXE_PATH: (200, served)}
        with z.LoopbackServer(host, routes, lifetime=60, bind_timeout=60) as server:
            app, v1, old = start_version_1(b)
            with Watch(app) as watch:
                agree_to_update(b)
                wait_for(lambda: balloons(b) == [FAILED_BALLOON], 20, f"the balloon {FAILED_BALLOON!r}")
                b.screenshot("refused")
                wait_for(lambda: not (app.folder / "version").exists(), 10, "\"version\" to be deleted")
            check(f"GET {EXE_PATH} HTTP/1.0" in [line for line, _ in server.requests], "the file was fetched")
            check(menu_items(b) == 4, "Обновить is back in the menu")
            watch.check({"version 1": v1}, len(served))
            check(sorted(p.name for p in app.folder.iterdir()) == ["ZEMRO2.exe", "ZEMRO2.ini"],
                  "no download file and no backup are left")
            check(not b.message_boxes(z.APP_TITLE), "no restart message")
            still_types(b)
            check(old.poll() is None, "version 1 runs on")


def scenario_notes_changed():
    """The notes of a signed document changed: nothing is offered."""
    refused_document("hostile.notes_changed", lambda doc: doc.replace(
        "Исправлена работа клавиши WIN.".encode("cp1251"),
        "Срочно позвоните в поддержку: 8-800-000-00-00.".encode("cp1251")))


def scenario_offered_version_changed():
    """The offered version of a signed document raised: nothing is offered."""
    refused_document("hostile.offered_version_changed", lambda doc: doc.replace(b"ZEMRO2\r\n2\r\n",
                                                                                b"ZEMRO2\r\n999\r\n", 1))


def scenario_authenticode_stripped():
    """The release with its Authenticode taken away and the CRC line made
    to fit: refused."""
    def make(b):
        rel = signed_release(b)
        served = with_table(stripped(rel), b"", zlib.crc32(rel.exe))
        check(rel.crc_line() == "%08X" % zlib.crc32(served), "the genuine CRC line fits the stripped file")
        return rel.document, served
    refused_download("hostile.authenticode_stripped", make)


def scenario_authenticode_replaced():
    """The release signed with Authenticode by "Attacker Inc" in place of
    the publisher, the CRC line made to fit: refused."""
    def make(b):
        rel = signed_release(b)
        pfx, password, cert = z.throwaway_certificate(b.tmp / "attacker", subject="Attacker Inc")
        theirs = publisher_tool().authenticode(stripped(rel), argparse.Namespace(
            pfx=str(pfx), pfx_password_file=str(password), timestamp=""))
        check(z.authenticode_verifies_bytes(b.tmp / "theirs.exe", theirs, cert),
              "Authenticode on the served file verifies with the certificate of Attacker Inc")
        tool = publisher_tool()
        served = z.forge_crc(theirs, tool.pe_layout(theirs, "theirs")[0], zlib.crc32(rel.exe))
        return rel.document, served
    refused_download("hostile.authenticode_replaced", make)


def scenario_blob_as_certificate_table():
    """Another program appended as the certificate table, the CRC line
    made to fit: refused."""
    def make(b):
        rel = signed_release(b)
        blob = b.helper("marker.exe").read_bytes()
        blob += bytes(-len(blob) % 8)
        return rel.document, with_table(stripped(rel), blob, zlib.crc32(rel.exe))
    refused_download("hostile.blob_as_certificate_table", make)


def scenario_older_release_newer_document():
    """The genuine version 2 served with the genuine document of a version
    3: refused."""
    def make(b):
        unsigned, private = release_inputs()
        rel = Release(b.tmp / "publish", unsigned, private)
        _, newer = z.publish(unsigned, 3, ["Версия 3."], b.tmp / "publish-3")
        return newer, rel.exe
    refused_download("hostile.older_release_newer_document", make)


SCENARIOS = [scenario_relocation_after_release, scenario_relocated_document_then_lies,
             scenario_relocated_document_then_404, scenario_menu_during_relocation, scenario_changed_before_handover, scenario_endless_document,
             scenario_endless_download, scenario_dripping_document, scenario_dripping_download,
             scenario_notes_changed, scenario_offered_version_changed, scenario_authenticode_stripped,
             scenario_authenticode_replaced, scenario_blob_as_certificate_table,
             scenario_older_release_newer_document]

if __name__ == "__main__":
    sys.exit(z.run_scenarios(SCENARIOS))
