"""The installed program: `cmake --install` into a scratch prefix lays out the
private folder holding both programs with ExifTool linked beside them, the
commands on the search path, the desktop entry, metainfo and icon named after
the application id, the manual pages (compressed the Debian way) and the bash
completion; the installed nimbrel-cli runs, and the launcher starts the window,
which finds the bundled ExifTool and carries its page inside."""
import configparser
import gzip
import os
import subprocess
import xml.etree.ElementTree as ET

import harness as h
from harness import check


def main(processes, tmp):
    args = h.parse_args({"--build-dir": "the build tree to install", "--exiftool": "the system ExifTool",
                         "--packaging": "the packaging sources"})
    out = h.artifacts_dir(args.artifacts, "install")
    prefix = os.path.join(tmp, "prefix")
    done = subprocess.run(["cmake", "--install", args.build_dir, "--prefix", prefix],
                          capture_output=True, text=True, timeout=60)
    with open(os.path.join(out, "install.log"), "w") as f:
        f.write(done.stdout + done.stderr)
    check(done.returncode == 0, f"cmake --install failed: {done.stderr}")

    private = os.path.join(prefix, "lib", "nimbrel")
    program = os.path.join(private, "nimbrel")
    launcher = os.path.join(prefix, "bin", "nimbrel")
    bundled = os.path.join(private, "exiftool", "exiftool")
    for name in ("nimbrel", "nimbrel-cli"):
        installed = os.path.join(private, name)
        command = os.path.join(prefix, "bin", name)
        check(os.path.isfile(installed) and os.access(installed, os.X_OK), f"{name} is not installed")
        # Relative, so the tree can be moved (DESTDIR, a package).
        check(os.path.islink(command) and os.readlink(command) == f"../lib/nimbrel/{name}",
              f"bin/{name} does not lead to the program")
    check(os.path.islink(bundled) and os.readlink(bundled) == args.exiftool,
          f"ExifTool is not linked beside the programs: {bundled}")

    # The command line, run through its link, finds ExifTool.
    done = subprocess.run([os.path.join(prefix, "bin", "nimbrel-cli"), "--version"], capture_output=True,
                          text=True, timeout=60, env=dict(os.environ, HOME=os.path.join(tmp, "home")))
    exiftool_version = subprocess.run([args.exiftool, "-ver"], capture_output=True, text=True, timeout=60)
    lines = done.stdout.splitlines()
    check(done.returncode == 0 and len(lines) == 2 and lines[0].startswith("nimbrel-cli ")
          and lines[1] == f"ExifTool {exiftool_version.stdout.strip()}",
          f"the installed nimbrel-cli --version: {done.returncode} {done.stdout!r} {done.stderr!r}")

    share = os.path.join(prefix, "share")
    app_id = "org.nimbrel.Nimbrel"
    entry = configparser.ConfigParser(interpolation=None)
    entry.optionxform = str
    entry.read(os.path.join(share, "applications", app_id + ".desktop"), encoding="utf-8")
    check(entry.has_section("Desktop Entry"), "the desktop entry is not installed")
    desktop = entry["Desktop Entry"]
    for key, value in (("Type", "Application"), ("Name", "Nimbrel"), ("Exec", "nimbrel %F"),
                       ("Icon", app_id), ("Terminal", "false")):
        check(desktop.get(key) == value, f"desktop entry {key}={desktop.get(key)!r}")
    icon = ET.parse(os.path.join(share, "icons", "hicolor", "scalable", "apps", app_id + ".svg"))
    check(icon.getroot().tag == "{http://www.w3.org/2000/svg}svg", "the icon is not an SVG image")
    metainfo = ET.parse(os.path.join(share, "metainfo", app_id + ".metainfo.xml"))
    check(metainfo.getroot().findtext("id") == app_id, "the metainfo is not the application's")

    for name in ("nimbrel", "nimbrel-cli"):
        page = os.path.join(share, "man", "man1", name + ".1.gz")
        check(os.path.isfile(page), f"the manual page {page} is not installed")
        with open(page, "rb") as f:
            header = f.read(10)
        # gzip -9n: no file name (flag 0x08) and no time stamp in the header.
        check(header[:3] == b"\x1f\x8b\x08" and header[3] & 0x08 == 0 and header[4:8] == b"\0\0\0\0",
              f"{page} is not compressed with gzip -n: {header!r}")
        with gzip.open(page, "rb") as f, open(os.path.join(args.packaging, "man", name + ".1"), "rb") as source:
            check(f.read() == source.read(), f"{page} is not the page of {name}")
    completion = os.path.join(share, "bash-completion", "completions", "nimbrel-cli")
    with open(completion, "rb") as f, open(os.path.join(args.packaging, "bash-completion", "nimbrel-cli"), "rb") as source:
        check(f.read() == source.read(), "the bash completion of nimbrel-cli is not installed")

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
