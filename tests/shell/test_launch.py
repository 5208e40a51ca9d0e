"""Starting the program with files, one window per session, and the keys the
window handles itself, under a private X server.

1. `nimbrel --automation "" FILE MISSING FILE -- -FILE FOLDER`, driven by
   WebDriver: the paths, relative ones resolved against the start folder, are
   added as a drop adds them (an unsupported file named listed as such, the
   folder walked and its unsupported file left out, the empty argument passed
   over) and the page lists them, the status line naming the missing path;
   the page fetches the picture of a queued photo from /thumbnail/ROW_ID
   (a PNG of its size, 48x48), and 404 for a row that is no photo, an id no
   row has and an address that names a path; Ctrl+plus, Ctrl+= and keypad +,
   Ctrl+minus and Ctrl+0 zoom the page while it has the focus.
2. On a private session bus: a second `nimbrel FILE2` hands FILE2 to the
   running window and exits 0 without a window of its own; Ctrl+W then closes
   the window and the program exits 0.
3. Without a session bus the program runs as a lone instance; Ctrl+Q ends it
   with exit status 0.
"""
import os
import shutil
import subprocess

import harness as h
from harness import check

# From zoom 1 up, back to 1, then down past the smallest step.
ZOOM_KEYS = [("ctrl+plus", 1.1), ("ctrl+equal", 1.25), ("ctrl+KP_Add", 1.5), ("ctrl+0", 1.0),
             ("ctrl+minus", 0.9), ("ctrl+KP_Subtract", 0.8)] + [("ctrl+minus", level) for level in (0.75, 0.67, 0.5, 0.5)]


def queue(wd):
    return wd.execute("return [...document.querySelectorAll('#queue-body tr')].map((r) => r.textContent);")


def fetch(wd, address):
    """What the page gets for an address of its own origin: status, type and,
    for a picture, its size as the page decodes it."""
    return wd.execute_async("""
        const [address, done] = arguments;
        fetch(address).then(async (response) => {
          const answer = { status: response.status, type: response.headers.get('content-type') };
          if (response.ok && answer.type === 'image/png') {
            const picture = await createImageBitmap(await response.blob());
            answer.size = [picture.width, picture.height];
          }
          done(answer);
        }, (err) => done({ error: String(err) }));
    """, address)


def check_thumbnails(wd, photo_id, text_id):
    answer = fetch(wd, f"/thumbnail/{photo_id}")
    check(answer == {"status": 200, "type": "image/png", "size": [48, 48]}, f"the photo's picture: {answer}")
    for address in (f"/thumbnail/{text_id}", "/thumbnail/f999999", "/thumbnail/", "/thumbnail/%2Ftmp%2Fx.jpg",
                    f"/thumbnail/{photo_id}/x"):
        answer = fetch(wd, address)
        check(answer.get("status") == 404, f"{address}: {answer}")


def check_zoom_keys(wd, xvfb, window):
    check(wd.execute("return document.hasFocus();"), "the page does not have the focus")
    width = lambda: wd.execute("return window.innerWidth;")
    base = width()
    for key, level in ZOOM_KEYS:
        xvfb.keys(window, key)
        # The page's width in CSS pixels shrinks as the zoom grows.
        expected = base / level
        h.wait_for(f"{key} to zoom the page to {level}", lambda: abs(width() - expected) <= 2, timeout=5)


def start_alone(processes, binary, args, env, log):
    return processes.start([binary, *args], env=env, stdout=log, stderr=subprocess.STDOUT)


def main(processes, tmp):
    args = h.parse_args()
    out = h.artifacts_dir(args.artifacts, "launch")
    work = os.path.join(tmp, "work")
    folder = os.path.join(work, "folder")
    os.makedirs(folder)
    for name, target in (("photo.jpg", "photo.jpg"), ("photo.png", "-dash.png"), ("portrait.jpg", "folder/a.jpg"),
                         ("notes.txt", "folder/notes.txt"), ("notes.txt", "notes.txt"),
                         ("place.jpg", "second.jpg")):
        shutil.copy(os.path.join(args.fixtures, name), os.path.join(work, target))
    # Relative paths are resolved against the folder the program starts in.
    os.chdir(work)
    xvfb = h.Xvfb(processes)
    env = h.private_environment(xvfb, os.path.join(tmp, "home"))
    # Never the user's session: no bus at all unless the test starts its own.
    env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + os.path.join(tmp, "no-bus")
    log = open(os.path.join(out, "program.log"), "w")

    # 1. Paths on the command line, and the zoom keys.
    wd = h.WebDriver(processes, env, os.path.join(out, "webdriver.log"))
    with h.window_session(wd, xvfb, args.binary, out):
        wd.start(args.binary, args=("--automation", "", "photo.jpg", "missing.jpg", "notes.txt", "--", "-dash.png",
                                    folder))
        wd.wait_for_page()
        expected = [os.path.join(work, name) for name in ("photo.jpg", "notes.txt", "-dash.png", "folder/a.jpg")]
        h.wait_for("the page to list the files given", lambda: len(queue(wd)) == len(expected))
        # The count's wording is the page's; the missing path must reach it.
        missing = f"Cannot read {work}/missing.jpg: No such file or directory."
        shown = wd.text("#status-text")
        check(shown.startswith("Added 4 file") and shown.endswith(" " + missing), f"status line: {shown!r}")
        rows = queue(wd)
        check(all(os.path.basename(p) in row for p, row in zip(expected, rows)), f"rows shown: {rows}")
        files = wd.call("GetFiles")["ok"]
        check([f["path"] for f in files] == expected, f"queue: {files}")
        check(files[1]["status"] == "unsupported", f"notes.txt: {files[1]}")
        check_thumbnails(wd, photo_id=files[0]["id"], text_id=files[1]["id"])
        # Where the first two rows are drawn, for the window below that no WebDriver reaches.
        row_rects = wd.execute("""return [...document.querySelectorAll('#queue-body tr')].slice(0, 2).map((r) => {
            const b = r.getBoundingClientRect(); return [b.x, b.y, b.width, b.height].map(Math.round); });""")
        check_zoom_keys(wd, xvfb, xvfb.find_window("^Nimbrel$"))
    h.wait_for("the first window to close", lambda: not xvfb.windows("^Nimbrel$"))

    # 2. A second start hands its file to the window already open.
    bus_env = dict(env, DBUS_SESSION_BUS_ADDRESS=h.session_bus(processes))
    first = start_alone(processes, args.binary, ["photo.jpg"], bus_env, log)
    window = xvfb.find_window("^Nimbrel$", timeout=20)
    # Both places the size of the first row, so that only what they show tells them apart.
    (x, y, width, height), (_, second_y, _, _) = row_rects
    row_area = [lambda top=top: xvfb.signature(window, x, top, width, height) for top in (y, second_y)]
    # The first row drawn, and nothing in the second one's place.
    h.wait_for("the window to show its one row", lambda: row_area[0]() != row_area[1](), timeout=20)
    empty_second_row = row_area[1]()
    xvfb.screenshot(os.path.join(out, "first-window.png"))
    second = subprocess.run([args.binary, "second.jpg"], env=bus_env, capture_output=True, text=True, timeout=20)
    check(second.returncode == 0, f"the second start exited with {second.returncode}: {second.stderr!r}")
    check(first.poll() is None, "the first window ended")
    h.wait_for("the second file's row in the first window", lambda: row_area[1]() != empty_second_row, timeout=20)
    check(xvfb.windows("^Nimbrel$") == [window], "the second start opened a window of its own")
    xvfb.screenshot(os.path.join(out, "after-second-start.png"))
    xvfb.keys(window, "ctrl+w")
    check(first.wait(timeout=15) == 0, f"after Ctrl+W: exit status {first.returncode}")

    # 3. No session bus: a lone instance, ended by Ctrl+Q.
    lone = start_alone(processes, args.binary, [], env, log)
    window = xvfb.find_window("^Nimbrel$", timeout=20)
    xvfb.keys(window, "ctrl+q")
    check(lone.wait(timeout=15) == 0, f"after Ctrl+Q: exit status {lone.returncode}")


if __name__ == "__main__":
    h.run(main)
