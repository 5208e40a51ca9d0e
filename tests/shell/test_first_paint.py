"""The window's first frame is the page's own background, never the other
colour scheme's: under a light GTK theme the page is light (#F5F6F8), under
GTK_THEME=Adwaita:dark it is dark (#14161B), and so is every frame from the
moment the window maps until the page has drawn itself, and after."""
import os
import subprocess

import harness as h
from harness import check

LIGHT = "F5F6F8"
DARK = "14161B"
# Rendering may shift a channel by a few steps; the two backgrounds are far apart.
TOLERANCE = 10


def near(colour, reference):
    return all(abs(int(colour[i:i + 2], 16) - int(reference[i:i + 2], 16)) <= TOLERANCE for i in (0, 2, 4))


def histogram(xvfb, window):
    """The window's colours (RRGGBB) with the share of its pixels each covers."""
    lines = xvfb.run("import", "-window", window, "-format", "%c", "histogram:info:", timeout=20).splitlines()
    counts = {}
    for line in lines:
        if ":" in line and "#" in line:
            counts[line.split("#", 1)[1][:6].upper()] = int(line.split(":", 1)[0])
    total = sum(counts.values())
    return {colour: count / total for colour, count in counts.items()}


def share_near(shares, reference):
    return sum(share for colour, share in shares.items() if near(colour, reference))


def check_frame(shares, expected, other, when):
    top = sorted(shares.items(), key=lambda item: -item[1])[:3]
    check(share_near(shares, other) < 0.01, f"{when}: the other scheme's background shows: {top}")
    check(share_near(shares, expected) >= 0.9, f"{when}: not the page's background {expected}: {top}")


def main(processes, tmp):
    args = h.parse_args()
    out = h.artifacts_dir(args.artifacts, "first_paint")
    xvfb = h.Xvfb(processes)
    for theme, expected, other in ((None, LIGHT, DARK), ("Adwaita:dark", DARK, LIGHT)):
        name = theme or "default"
        env = h.private_environment(xvfb, os.path.join(tmp, name))
        env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + os.path.join(tmp, "no-bus")
        env.pop("GTK_THEME", None)
        if theme:
            env["GTK_THEME"] = theme
        with open(os.path.join(out, f"{name}.log"), "w") as log:
            program = processes.start([args.binary], env=env, stdout=log, stderr=subprocess.STDOUT)
        with h.screen_on_failure(xvfb, out):
            # Taken the moment the window is there, then a few more times.
            window = h.wait_for("the window to map", lambda: xvfb.windows("^Nimbrel$"), timeout=30, interval=0.02)[0]
            for frame in range(3):
                check_frame(histogram(xvfb, window), expected, other, f"{name}, frame {frame}")
            # The page drawn, buttons and text on it: many colours.
            drawn = h.wait_for("the page to draw itself",
                               lambda: (lambda shares: shares if len(shares) > 20 else None)(histogram(xvfb, window)),
                               timeout=40, interval=0.5)
            xvfb.screenshot(os.path.join(out, f"{name}.png"))
            check_frame(drawn, expected, other, f"{name}, the page drawn")
        h.stop_group(program)
        h.wait_for("the window to close", lambda: not xvfb.windows("^Nimbrel$"))


if __name__ == "__main__":
    h.run(main)
