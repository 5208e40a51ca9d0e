"""When the web process dies, the program says so in a box titled "Error" and
ends with exit status 255 once it is dismissed. The program is started
directly (not by WebDriver) so that its exit status can be read."""
import os
import signal
import subprocess

import harness as h
from harness import check


def web_process(app_pid):
    for pid in h.children(app_pid):
        command = h.cmdline(pid)
        if command and os.path.basename(command[0]) == "WebKitWebProcess":
            return pid
    return None


def main(processes, tmp):
    args = h.parse_args()
    out = h.artifacts_dir(args.artifacts, "crash")
    xvfb = h.Xvfb(processes)
    env = h.private_environment(xvfb, tmp)
    with open(os.path.join(out, "stderr.txt"), "w") as log:
        app = processes.start([args.binary], env=env, cwd=tmp, stdout=log, stderr=log)
        with h.screen_on_failure(xvfb, out):
            window = xvfb.find_window("^Nimbrel$", timeout=20)
            # Killed once the page has been drawn: a web process that dies while
            # it is being launched is a failure of WebKit's own, not a crash.
            h.wait_for("the page to be drawn", lambda: xvfb.colours(window) > 1, timeout=20, interval=0.3)
            victim = web_process(app.pid)
            check(victim is not None, "no web process")
            os.kill(victim, signal.SIGKILL)
            box = xvfb.find_window("^Error$", timeout=20)
            check(app.poll() is None, "the program ended before the box was answered")
            xvfb.screenshot(os.path.join(out, "error-box.png"))
            # With no page left, the window shows the page's background: the
            # light one, as the theme here is light.
            colour = xvfb.pixel(window, 20, 400)
            check(colour == "F5F6F8", f"the window shows #{colour} where the page was, not #F5F6F8")
            xvfb.run("xdotool", "windowfocus", "--sync", box)
            xvfb.run("xdotool", "key", "Return")
            status = app.wait(timeout=15)
            check(status == 255, f"exit status {status} after the crash, expected 255")


if __name__ == "__main__":
    h.run(main)
