"""A call that outlasts WebKit's ten-second idle limit and answers with a
large result: the window must survive it and settle the call (a reply held
open across such a call used to crash the program)."""
import os
import shutil

import harness as h
from harness import check


def main(processes, tmp):
    args = h.parse_args()
    out = h.artifacts_dir(args.artifacts, "long-call")
    xvfb = h.Xvfb(processes)
    env = h.private_environment(xvfb, tmp)
    # Real reads, each slowed down, so one AddPaths lasts well over ten seconds.
    slow = os.path.join(tmp, "slow-exiftool")
    with open(slow, "w", encoding="utf-8") as f:
        f.write("#!/bin/sh\ncase \" $* \" in *' -json '*) sleep 0.45;; esac\nexec /usr/bin/exiftool \"$@\"\n")
    os.chmod(slow, 0o755)
    env["NIMBREL_EXIFTOOL_PATH"] = slow
    photos = os.path.join(tmp, "photos")
    os.makedirs(photos)
    for i in range(28):
        shutil.copy(os.path.join(args.fixtures, "photo.jpg"), os.path.join(photos, f"p{i:03}.jpg"))

    wd = h.WebDriver(processes, env, os.path.join(out, "webdriver.log"))
    with h.window_session(wd, xvfb, args.binary, out):
        wd.start(args.binary)
        wd.wait_for_page()
        wd.execute("""
            window.__answer = null;
            window.nimbrel.call('AddPaths', [arguments[0]]).then(
              ({ files }) => { window.__answer = { count: files.length, entries: files[0].metadata.length }; },
              (err) => { window.__answer = { failed: String(err) }; });
        """, photos)
        h.wait_for("the long call to be settled", lambda: wd.execute("return window.__answer"), timeout=150, interval=1)
        answer = wd.execute("return window.__answer")
        check(answer == {"count": 28, "entries": 61}, f"the long call answered {answer}")
        check(wd.call("GetEngineStatus")["ok"]["ready"] is True, "the window still answers after the long call")


if __name__ == "__main__":
    h.run(main)
