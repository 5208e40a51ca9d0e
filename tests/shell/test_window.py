"""The window end to end, driven by WebDriver under a private X server: the
embedded page and how it is served, the bridge to the service, a folder handed
to the desktop's file manager, the refusal of other addresses and windows, and
the window's size limits."""
import http.server
import os
import threading
import time
import urllib.parse

import harness as h
from harness import check

INTERNAL_OR_UNKNOWN = ["addPaths", "Startup", "SortedFiles", "applyCleanResult", "NoSuchThing", "getFiles", ""]


def fetch(wd, path):
    """Fetches a page address from inside the page: [status, content type, text]."""
    return wd.execute_async("""
        const done = arguments[arguments.length - 1];
        fetch(arguments[0]).then(
          async (r) => done([r.status, r.headers.get('content-type'), await r.text()]),
          (err) => done(['failed', String(err), '']));
    """, path)


def check_page_files(wd, page_dir):
    for path, name, content_type in (
            ("/", "index.html", "text/html"),
            ("/index.html", "index.html", "text/html"),
            ("/assets/styles.css", "assets/styles.css", "text/css"),
            ("/assets/main.js", "assets/main.js", "text/javascript")):
        status, served_type, text = fetch(wd, path)
        check(status == 200, f"{path}: status {status}")
        check(served_type == content_type, f"{path}: served as {served_type}, not {content_type}")
        with open(os.path.join(page_dir, name), encoding="utf-8") as f:
            check(text == f.read(), f"{path}: the served text differs from frontend/{name}")
    for path in ("/missing.html", "/assets/", "/assets/nothing.js", "/../CMakeLists.txt",
                 "/assets/..%2Findex.html", "/assets//main.js"):
        status, _, _ = fetch(wd, path)
        check(status == 404, f"{path}: status {status}, expected 404")


def check_bridge(wd, fixtures):
    status = wd.call("GetEngineStatus")
    check("ok" in status, f"GetEngineStatus failed: {status}")
    engine = status["ok"]
    check(engine.get("ready") is True, f"engine not ready: {engine}")
    check(engine.get("version", "").strip()[:1].isdigit(), f"no ExifTool version: {engine}")
    check(engine.get("path", "").endswith("exiftool/exiftool"), f"ExifTool not the one beside the program: {engine}")

    photo = os.path.join(fixtures, "photo.jpg")
    added = wd.call("AddPaths", [photo])
    files = added.get("ok", {}).get("files")
    check(isinstance(files, list) and len(files) == 1, f"AddPaths: {added}")
    record = files[0]
    check(record["path"] == photo and record["name"] == "photo.jpg", f"AddPaths record: {record}")
    check(record["status"] == "sensitive_metadata_found", f"AddPaths status: {record['status']}")
    listed = wd.call("GetFiles")
    check([f["id"] for f in listed.get("ok", [])] == [record["id"]], f"GetFiles: {listed}")

    # A method without a result resolves with null; nothing that is not a
    # bound method can be reached, whatever its spelling.
    check(wd.call("ClearFiles") == {"ok": None}, "ClearFiles did not resolve with null")
    check(wd.call("GetFiles") == {"ok": []}, "the queue was not cleared")
    for name in INTERNAL_OR_UNKNOWN:
        answer = wd.call(name, [photo])
        check(answer.get("isError") is True and answer.get("failed"),
              f"{name!r} was not refused with an Error: {answer}")
    check(wd.call("GetFiles") == {"ok": []}, "a refused call changed the queue")

    # The service's own failure reaches the page as a rejected Error with its message.
    answer = wd.call("OpenOutputFolder", "relative/path")
    check(answer.get("isError") is True and "relative/path" in answer.get("failed", ""),
          f"OpenOutputFolder(relative/path): {answer}")
    answer = wd.call("AddPaths", "not a list")
    check(answer.get("isError") is True and answer.get("failed"), f"AddPaths('not a list'): {answer}")


def check_calls_overlap(wd, fixtures):
    """Calls run side by side: many at once all answer, each with its own result."""
    results = wd.execute_async("""
        const [dir, done] = [arguments[0], arguments[arguments.length - 1]];
        const names = ['photo.jpg', 'photo.png', 'doc.pdf', 'notes.txt'];
        Promise.all(names.map((n) => window.nimbrel.call('AddPaths', [dir + '/' + n])))
          .then((answers) => done(answers.map((a) => a.files[0].name)), (err) => done('failed: ' + err.message));
    """, fixtures)
    check(results == ["photo.jpg", "photo.png", "doc.pdf", "notes.txt"], f"overlapping calls: {results}")
    ids = wd.call("GetFiles")["ok"]
    check(sorted(int(f["id"][1:]) for f in ids) == list(range(2, 6)), f"identifiers after overlap: {ids}")


class Recorder(http.server.BaseHTTPRequestHandler):
    requests = []

    def do_GET(self):
        Recorder.requests.append(self.path)
        body = b"<html><body>remote</body></html>"
        self.send_response(200)
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def check_confined(wd):
    """No request leaves the program, the page never navigates away and no
    other window opens."""
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Recorder)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    remote = f"http://127.0.0.1:{server.server_address[1]}"
    try:
        answer = wd.execute_async("""
            const [url, done] = [arguments[0], arguments[arguments.length - 1]];
            const image = new Promise((resolve) => {
              const i = new Image(); i.onload = () => resolve('loaded'); i.onerror = () => resolve('refused');
              i.src = url + '/image.png'; });
            const request = fetch(url + '/fetch').then(() => 'loaded', () => 'refused');
            Promise.all([image, request]).then(done);
        """, remote)
        check(answer == ["refused", "refused"], f"network loads from the page: {answer}")
        wd.execute("window.open(arguments[0] + '/popup'); window.open('app://nimbrel/index.html'); "
                   "location.href = arguments[0] + '/away'; return true;", remote)
        wd.execute("location.href = 'file:///etc/hostname'; return true;")
        # Navigation is refused, not delayed: by the time a later call has
        # made its round trip through the service, a load would have begun.
        for _ in range(3):
            wd.call("GetFiles")
            time.sleep(0.3)
        check(wd.execute("return location.href") == "app://nimbrel/index.html",
              f"the page navigated to {wd.execute('return location.href')}")
        handles = wd._request("GET", wd._session_path("/window/handles"))
        check(len(handles) == 1, f"windows opened: {handles}")
        check(Recorder.requests == [], f"requests reached the network: {Recorder.requests}")
    finally:
        server.shutdown()


def check_geometry(wd, xvfb):
    rect = wd.window_rect()
    check((rect["width"], rect["height"]) == (1280, 820), f"initial size {rect}")
    # Centred on the 1920 by 1080 screen.
    check((rect["x"], rect["y"]) == ((1920 - 1280) // 2, (1080 - 820) // 2), f"initial position {rect}")
    window = xvfb.find_window("^Nimbrel$")
    geometry = xvfb.run("xdotool", "getwindowgeometry", window)
    check("1280x820" in geometry, f"X window geometry: {geometry}")
    for width, height in ((400, 300), (959, 599), (1000, 500)):
        wd.set_window_rect(width=width, height=height)
        rect = wd.window_rect()
        check(rect["width"] >= 960 and rect["height"] >= 600, f"resized to {width}x{height}: {rect}")
        check(rect["width"] == max(width, 960) and rect["height"] == max(height, 600),
              f"resized to {width}x{height} gave {rect}")
    wd.set_window_rect(width=1280, height=820)


def check_automation_needs_flag(processes, xvfb, binary, env, out):
    """Started without --automation, the program runs as usual but cannot be
    remote-controlled: the driver's request for a session is never answered.
    A program that crashed or never showed its window is not that refusal."""
    wd = h.WebDriver(processes, env, os.path.join(out, "webdriver-no-flag.log"))
    with h.window_session(wd, xvfb, binary, out):
        try:
            session = wd.start(binary, args=[], timeout=8)
        except TimeoutError:
            session = None
        check(session is None, f"a WebDriver session started without --automation: {session}")
        pids = wd.application_pids(binary)
        check(len(pids) == 1, f"the program is not running after the refused session: {pids}")
        check(h.cmdline(pids[0]) == [binary], f"the program was started with {h.cmdline(pids[0])}")
        xvfb.find_window("^Nimbrel$", timeout=5)


def install_folder_handler(env, tmp):
    """Makes a recording program the desktop's handler of folders, the way a
    file manager is installed; returns the file it writes what it was given to."""
    record = os.path.join(tmp, "shown-folder")
    program = os.path.join(tmp, "show-folder")
    with open(program, "w") as f:
        f.write(f"#!/bin/sh\nprintf '%s|' \"$@\" > '{record}.tmp' && mv '{record}.tmp' '{record}'\n")
    os.chmod(program, 0o755)
    applications = os.path.join(env["XDG_DATA_HOME"], "applications")
    os.makedirs(applications, exist_ok=True)
    with open(os.path.join(applications, "nimbrel-test-folders.desktop"), "w") as f:
        f.write(f"[Desktop Entry]\nType=Application\nName=Folders\nExec={program} %U\n"
                "MimeType=inode/directory;\nNoDisplay=true\n")
    os.makedirs(env["XDG_CONFIG_HOME"], exist_ok=True)
    with open(os.path.join(env["XDG_CONFIG_HOME"], "mimeapps.list"), "w") as f:
        f.write("[Default Applications]\ninode/directory=nimbrel-test-folders.desktop\n")
    return record


def check_open_folder(wd, tmp, record):
    """An existing folder goes to the desktop's handler of folders, which is
    given that folder alone (as a path or a file:// address, as GIO sees fit)."""
    folder = os.path.join(tmp, "My Out & co")
    os.makedirs(folder)
    answer = wd.call("OpenOutputFolder", folder)
    check(answer == {"ok": None}, f"OpenOutputFolder({folder}): {answer}")
    h.wait_for("the folder handler to run", lambda: os.path.exists(record))
    with open(record) as f:
        shown = f.read()
    given = [urllib.parse.unquote(a[len("file://"):]) if a.startswith("file://") else a for a in shown.split("|")[:-1]]
    check(given == [folder], f"the folder handler was given {shown!r}")


def main(processes, tmp):
    args = h.parse_args({"--page": "the frontend folder"})
    out = h.artifacts_dir(args.artifacts, "window")
    xvfb = h.Xvfb(processes)
    env = h.private_environment(xvfb, tmp)
    shown_folder = install_folder_handler(env, tmp)
    wd = h.WebDriver(processes, env, os.path.join(out, "webdriver.log"))
    with h.window_session(wd, xvfb, args.binary, out):
        session = wd.start(args.binary)
        check(session["capabilities"].get("browserName") == "Nimbrel", f"session: {session}")
        check(session["capabilities"].get("browserVersion") == "1.0.1", f"session: {session}")
        wd.wait_for_page()
        check(wd.execute("return document.title") == "Nimbrel", "the page is not the embedded one")
        check_page_files(wd, args.page)
        check_bridge(wd, args.fixtures)
        check_calls_overlap(wd, args.fixtures)
        check_open_folder(wd, tmp, shown_folder)
        check_geometry(wd, xvfb)
        wd.screenshot(os.path.join(out, "webdriver.png"))
        xvfb.screenshot(os.path.join(out, "screen.png"))
        check_confined(wd)
    check_automation_needs_flag(processes, xvfb, args.binary, env, out)


if __name__ == "__main__":
    h.run(main)
