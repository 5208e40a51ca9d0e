"""Closing the window while a cleaning batch runs ends the program at once,
without waiting for the batch. ExifTool is replaced by a script that reads
files with the real one but never finishes a write, so the batch would
otherwise last a minute."""
import os
import stat

import harness as h
from harness import check

SLOW_EXIFTOOL = h.fake_exiftool(r"""
# Reads as ExifTool does; every other run (a write) stalls. It serves one run
# per call and the persistent mode (commands on standard input) alike.
run() {
  for arg in "$@"; do
    case "$arg" in -ver|-json) /usr/bin/exiftool "$@"; return $? ;; esac
  done
  echo $$ > "{marker}"
  sleep 60
}
""")


def main(processes, tmp):
    args = h.parse_args()
    out = h.artifacts_dir(args.artifacts, "close-during-clean")
    marker = os.path.join(tmp, "write-started")
    fake = os.path.join(tmp, "exiftool")
    with open(fake, "w") as f:
        f.write(SLOW_EXIFTOOL.replace("{marker}", marker))
    os.chmod(fake, stat.S_IRWXU)
    os.makedirs(os.path.join(tmp, "out"))

    xvfb = h.Xvfb(processes)
    env = h.private_environment(xvfb, os.path.join(tmp, "home"))
    env["NIMBREL_EXIFTOOL_PATH"] = fake
    wd = h.WebDriver(processes, env, os.path.join(out, "webdriver.log"))
    stalled = None
    # The stalled stand-in ExifTool is ended too, whether the test passes or not.
    with h.window_session(wd, xvfb, args.binary, out, on_end=lambda: stalled and h.kill_pid(stalled)):
        wd.start(args.binary)
        wd.wait_for_page()
        app = wd.application_pids(args.binary)
        check(len(app) == 1, f"application processes: {app}")
        added = wd.call("AddPaths", [os.path.join(args.fixtures, "photo.jpg")])
        check("ok" in added, f"AddPaths: {added}")
        request = {"fileIds": [added["ok"]["files"][0]["id"]], "profile": "privacy", "customCategories": None,
                   "outputFolder": os.path.join(tmp, "out"), "suffix": "_clean",
                   "replaceOriginal": False, "preserveTimestamps": False}
        check(wd.call("StartClean", request) == {"ok": None}, "StartClean failed")
        stalled = int(h.wait_for("the batch to start writing",
                                 lambda: os.path.exists(marker) and open(marker).read().strip()))

        # The page closes its window, as the user would; the program must not
        # wait the minute the stalled write would take.
        wd.execute("setTimeout(() => window.close(), 50); return true;")
        h.wait_for("the program to end", lambda: h.process_ended(app[0]), timeout=15)
        wd.session = None


if __name__ == "__main__":
    h.run(main)
