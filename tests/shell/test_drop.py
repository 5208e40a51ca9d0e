"""Files dropped on the window, under a private X server. A small GTK program
stands in for a file manager: it offers local paths as text/uri-list, and
xdotool drags from it with synthetic pointer events (press, moves, release),
so the drop arrives over XDND through GTK exactly as a real one would. The page
is driven by WebDriver only to record the "files:added" events and to read the
queue."""
import os
import shutil
import subprocess
import time

import harness as h
from harness import check

SOURCE_SPOT = (80, 60)  # inside the drag source's window at the top left corner


def drag(processes, xvfb, drag_source, paths, target):
    """Drags `paths` from a fresh drag source to the screen point `target`."""
    source = processes.start([drag_source, *paths], env=xvfb.env(), stdout=subprocess.PIPE, text=True)
    check(h.read_line(source, 10) == "ready", "the drag source did not start")
    xvfb.find_window("^drag source$")
    x, y = SOURCE_SPOT
    steps = [("mousemove", x, y), ("mousedown", 1), *[("mousemove", x + 8 * i, y + 8 * i) for i in range(1, 6)],
             ("mousemove", target[0] - 6, target[1] - 6), ("mousemove", target[0], target[1]), ("mouseup", 1)]
    for step in steps:
        xvfb.run("xdotool", *map(str, step))
        # GTK reads the pointer through its main loop; give each step a turn.
        time.sleep(0.12)
    line = h.read_line(source, 10)
    check(line == "drag-end", f"drag source said {line!r}")
    source.wait(timeout=5)


def recorded(wd):
    return wd.execute("return window.__added.map(([added]) => [added.files.map((r) => r.path), added.error]);")


def main(processes, tmp):
    args = h.parse_args({"--drag-source": "the drag source program"})
    out = h.artifacts_dir(args.artifacts, "drop")
    photo = os.path.join(args.fixtures, "photo.jpg")
    pdf = os.path.join(args.fixtures, "doc.pdf")
    # A folder and a name with spaces: paths come from URIs and must be decoded.
    folder = os.path.join(tmp, "dropped folder")
    os.makedirs(os.path.join(folder, "sub dir"))
    shutil.copy(photo, os.path.join(folder, "b photo.jpg"))
    shutil.copy(os.path.join(args.fixtures, "photo.png"), os.path.join(folder, "sub dir", "a.png"))
    shutil.copy(os.path.join(args.fixtures, "notes.txt"), os.path.join(folder, "notes.txt"))

    xvfb = h.Xvfb(processes)
    env = h.private_environment(xvfb, os.path.join(tmp, "home"))
    wd = h.WebDriver(processes, env, os.path.join(out, "webdriver.log"))
    with h.window_session(wd, xvfb, args.binary, out):
        wd.start(args.binary)
        wd.wait_for_page()
        wd.execute("window.__added = []; window.nimbrel.on('files:added', (...items) => window.__added.push(items));"
                   "return true;")
        points = wd.execute("""
            const centre = (e) => { const r = e.getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2]; };
            return { queue: centre(document.getElementById('drop-zone')),
                     inspector: centre(document.querySelector('.pane-inspector')) };
        """)
        window = xvfb.find_window("^Nimbrel$")
        geometry = dict(line.split("=") for line in xvfb.run("xdotool", "getwindowgeometry", "--shell", window).split())
        left, top = int(geometry["X"]), int(geometry["Y"])

        def screen(point):
            return (left + int(point[0]), top + int(point[1]))

        # The page itself says where its target is.
        for name, inside in (("queue", True), ("inspector", False)):
            x, y = points[name]
            on = wd.execute("const e = document.elementFromPoint(arguments[0], arguments[1]);"
                            "return getComputedStyle(e).getPropertyValue('--nimbrel-drop').trim() === 'drop';", x, y)
            check(on is inside, f"the {name} pane is {'not ' if inside else ''}the drop target in the page")

        # 1. On the queue pane: two files, in the order given.
        drag(processes, xvfb, args.drag_source, [photo, pdf], screen(points["queue"]))
        h.wait_for("files:added after the first drop", lambda: len(recorded(wd)) >= 1)
        check(recorded(wd) == [[[photo, pdf], ""]], f"first drop: {recorded(wd)}")

        # 2. On the inspector: ignored. 3. On the queue again: a folder, walked.
        drag(processes, xvfb, args.drag_source, [pdf], screen(points["inspector"]))
        drag(processes, xvfb, args.drag_source, [folder], screen(points["queue"]))
        h.wait_for("files:added after the third drop", lambda: len(recorded(wd)) >= 2)
        # Walked in name order; the text file inside is not a supported format.
        expected = [os.path.join(folder, "b photo.jpg"), os.path.join(folder, "sub dir", "a.png")]
        check(recorded(wd) == [[[photo, pdf], ""], [expected, ""]],
              f"the drop on the inspector was not ignored, or the folder drop went wrong: {recorded(wd)}")

        queue = [f["path"] for f in wd.call("GetFiles")["ok"]]
        check(queue == [photo, pdf] + expected, f"queue after the drops: {queue}")
        # The page shows the rows the drops added, and has not navigated.
        h.wait_for("the page to list the dropped files",
                   lambda: wd.execute("return document.querySelectorAll('#queue-body tr').length") == 4)
        check(wd.execute("return location.href") == "app://nimbrel/index.html", "a drop navigated the page")
        xvfb.screenshot(os.path.join(out, "after-drops.png"))


if __name__ == "__main__":
    h.run(main)
