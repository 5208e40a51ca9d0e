"""The installed program: `cmake --install` into a scratch prefix lays out the
private folder with ExifTool linked beside the program, the launcher on the
search path, the desktop entry and the icon; the launcher starts the window,
which finds the bundled ExifTool and carries its page inside."""
import configparser
import os
import subprocess
import xml.etree.ElementTree as ET

import harness as h
from harness import check


def main(processes, tmp):
    args = h.parse_args({"--build-dir": "the build tree to install", "--exiftool": "the system ExifTool"})
    out = h.artifacts_dir(args.artifacts, "install")
    prefix = os.path.join(tmp, "prefix")
    done = subprocess.run(["cmake", "--install", args.build_dir, "--prefix", prefix],
                          capture_output=True, text=True, timeout=60)
    with open(os.path.join(out, "install.log"), "w") as f:
        f.write(done.stdout + done.stderr)
    check(done.returncode == 0, f"cmake --install failed: {done.stderr}")

    program = os.path.join(prefix, "lib", "nimbrel", "nimbrel")
    launcher = os.path.join(prefix, "bin", "nimbrel")
    bundled = os.path.join(prefix, "lib", "nimbrel", "exiftool", "exiftool")
    check(os.path.isfile(program) and os.access(program, os.X_OK), "the program is not installed")
    check(os.path.islink(launcher) and os.path.realpath(launcher) == os.path.realpath(program),
          "the launcher does not lead to the program")
    check(os.path.islink(bundled) and os.readlink(bundled) == args.exiftool,
          f"ExifTool is not linked beside the program: {bundled}")

    entry = configparser.ConfigParser(interpolation=None)
    entry.optionxform = str
    entry.read(os.path.join(prefix, "share", "applications", "nimbrel.desktop"), encoding="utf-8")
    desktop = entry["Desktop Entry"]
    for key, value in (("Type", "Application"), ("Name", "Nimbrel"), ("Exec", "nimbrel"),
                       ("Icon", "nimbrel"), ("Terminal", "false")):
        check(desktop.get(key) == value, f"desktop entry {key}={desktop.get(key)!r}")
    icon = ET.parse(os.path.join(prefix, "share", "icons", "hicolor", "scalable", "apps", "nimbrel.svg"))
    check(icon.getroot().tag == "{http://www.w3.org/2000/svg}svg", "the icon is not an SVG image")

    # Started through the link on the search path, as the desktop entry does.
    xvfb = h.Xvfb(processes)
    env = h.private_environment(xvfb, os.path.join(tmp, "home"))
    env["PATH"] = os.path.join(prefix, "bin") + os.pathsep + env.get("PATH", "")
    wd = h.WebDriver(processes, env, os.path.join(out, "webdriver.log"))
    with h.window_session(wd, xvfb, program, out):
        wd.start(launcher)
        wd.wait_for_page()
        status = wd.call("GetEngineStatus").get("ok") or {}
        expected = os.path.join(os.path.realpath(prefix), "lib", "nimbrel", "exiftool", "exiftool")
        check(status.get("ready") is True and status.get("path") == expected,
              f"the installed program does not use its bundled ExifTool: {status}")
        wd.screenshot(os.path.join(out, "installed.png"))


if __name__ == "__main__":
    h.run(main)
