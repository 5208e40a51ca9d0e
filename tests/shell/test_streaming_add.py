"""A folder of 1,000 photos added with the keyboard in the real window: the
first rows are listed while the add is still reading, in the folder's
order, and every file is listed once when it ends. WebDriver only reads."""
import os
import shutil

import harness as h
from harness import check

COUNT = 1000

# What the page shows at one moment: the rows listed, and whether the add still runs.
SNAPSHOT = """return [document.querySelectorAll('#queue-body tr').length,
    document.getElementById('status-text').textContent,
    document.getElementById('queue-summary').textContent];"""


def main(processes, tmp):
    args = h.parse_args()
    out = h.artifacts_dir(args.artifacts, "streaming-add")
    album = os.path.join(tmp, "album")
    os.makedirs(album)
    photo = os.path.join(args.fixtures, "photo.jpg")
    for i in range(COUNT):
        shutil.copyfile(photo, os.path.join(album, f"IMG_{i:04}.jpg"))

    xvfb = h.Xvfb(processes)
    env = h.private_environment(xvfb, tmp)
    wd = h.WebDriver(processes, env, os.path.join(out, "webdriver.log"))
    with h.window_session(wd, xvfb, args.binary, out):
        wd.start(args.binary)
        wd.wait_for_page()
        window = xvfb.find_window("^Nimbrel$")
        xvfb.keys(window, "ctrl+shift+o")
        chooser = xvfb.find_window("^Add folder$")
        xvfb.type_path(chooser, album + "/")
        xvfb.keys(chooser, "Return")

        # The first rows, seen while the status line still counts the reading.
        first = h.wait_for("the first rows", lambda: (lambda s: s if s[0] > 0 else None)(wd.execute(SNAPSHOT)),
                           timeout=60, interval=0.05)
        check(first[0] < COUNT and first[1].startswith("Reading "),
              f"the first rows came only when the add ended: {first}")
        xvfb.screenshot(os.path.join(out, "first-rows.png"))

        h.wait_for("the add to end", lambda: wd.text("#status-text") == f"Added {COUNT:,} files.", timeout=120)
        files = wd.call("GetFiles")["ok"]
        names = [f["name"] for f in files]
        check(names == [f"IMG_{i:04}.jpg" for i in range(COUNT)], f"the queue lists {len(names)} files out of order")
        check(wd.text("#queue-summary").startswith(f"{COUNT:,} files"), f"summary {wd.text('#queue-summary')!r}")


if __name__ == "__main__":
    h.run(main)
