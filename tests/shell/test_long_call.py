"""A call that outlasts WebKit's ten-second idle limit and answers with a
large result: the window must survive it and settle the call (a reply held
open across such a call used to crash the program)."""
import os
import shutil

import harness as h
from harness import check

# WebKit's idle limit, in milliseconds: the call must last longer than this.
IDLE_LIMIT_MS = 10_000

# The real ExifTool in its persistent mode, with a pause before each command
# reaches it. Reads go through `-stay_open True -@ -`, one argument a line, so
# the pause is put in that stream: a filter holds back every `-executeN` line.
# ExifTool itself is exec'd, so it stays the process the program started and
# ends with it; the filter ends when the program's pipe closes.
SLOW_EXIFTOOL = """#!/bin/bash
hold_back() {
  while IFS= read -r line; do
    case "$line" in -execute*) sleep 0.5 ;; esac
    printf '%s\\n' "$line"
  done
}
exec /usr/bin/exiftool "$@" < <(hold_back)
"""


def main(processes, tmp):
    args = h.parse_args()
    out = h.artifacts_dir(args.artifacts, "long-call")
    xvfb = h.Xvfb(processes)
    env = h.private_environment(xvfb, tmp)
    slow = os.path.join(tmp, "slow-exiftool")
    with open(slow, "w", encoding="utf-8") as f:
        f.write(SLOW_EXIFTOOL)
    os.chmod(slow, 0o755)
    env["NIMBREL_EXIFTOOL_PATH"] = slow
    # One process: the reads queue behind each other, at least 28 pauses in a row.
    env["NIMBREL_EXIFTOOL_PROCESSES"] = "1"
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
            const started = performance.now();
            window.nimbrel.call('AddPaths', [arguments[0]]).then(
              ({ files }) => {
                window.__answer = { count: files.length, entries: files[0].metadata.length,
                                    ms: performance.now() - started };
              },
              (err) => { window.__answer = { failed: String(err) }; });
        """, photos)
        h.wait_for("the long call to be settled", lambda: wd.execute("return window.__answer"), timeout=60, interval=1)
        answer = wd.execute("return window.__answer")
        lasted = answer.pop("ms", 0)
        check(answer == {"count": 28, "entries": 61}, f"the long call answered {answer}")
        # Proof that the stand-in slowed the reads enough for the call to test anything.
        check(lasted > IDLE_LIMIT_MS,
              f"the call lasted {lasted:.0f} ms, not past WebKit's idle limit of {IDLE_LIMIT_MS} ms")
        check(wd.call("GetEngineStatus")["ok"]["ready"] is True, "the window still answers after the long call")


if __name__ == "__main__":
    h.run(main)
