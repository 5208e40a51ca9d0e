"""The native dialogs the service asks for, answered with xdotool under a
private X server (WebDriver cannot reach them): titles, the save dialog's
default name and overwrite confirmation, a cancelled dialog as an empty
answer, a window that keeps answering calls while a dialog is open, and no
entry in the user's recently used files."""
import os
import time

import harness as h
from harness import check


RECENT_FILES = """<?xml version="1.0" encoding="UTF-8"?>
<xbel version="1.0" xmlns:bookmark="http://www.freedesktop.org/standards/desktop-bookmarks"
      xmlns:mime="http://www.freedesktop.org/standards/shared-mime-info">
  <bookmark href="file:///home/user/letter.odt" added="2024-01-02T10:00:00Z" modified="2024-01-02T10:00:00Z"
            visited="2024-01-02T10:00:00Z">
    <info><metadata owner="http://freedesktop.org"><mime:mime-type type="application/vnd.oasis.opendocument.text"/>
      <bookmark:applications><bookmark:application name="Writer" exec="&apos;writer %u&apos;"
        modified="2024-01-02T10:00:00Z" count="1"/></bookmark:applications></metadata></info>
  </bookmark>
</xbel>
"""


def begin(wd, key, method, *args):
    """Starts a call that opens a dialog; its answer lands in window.__answers[key]."""
    wd.execute("""
        const [key, method, args] = arguments;
        window.__answers = window.__answers || {};
        window.nimbrel.call(method, ...args).then(
          (value) => { window.__answers[key] = { ok: value }; },
          (err) => { window.__answers[key] = { failed: err.message }; });
        return true;""", key, method, list(args))


def answer(wd, key):
    return h.wait_for(f"the answer of {key}",
                      lambda: wd.execute("return (window.__answers || {})[arguments[0]] || null;", key))


def dialog(xvfb, title):
    found = xvfb.find_window(f"^{title}$")
    xvfb.run("xdotool", "windowfocus", "--sync", found)
    return found


def visible_windows(xvfb):
    return set(h.wait_for("the list of windows", lambda: xvfb.windows(".*")))


def keys(xvfb, *names):
    for name in names:
        xvfb.run("xdotool", "key", name)
        time.sleep(0.15)


def main(processes, tmp):
    args = h.parse_args()
    out = h.artifacts_dir(args.artifacts, "dialogs")
    work = os.path.join(tmp, "work")
    os.makedirs(os.path.join(work, "output"))
    xvfb = h.Xvfb(processes)
    env = h.private_environment(xvfb, os.path.join(tmp, "home"))
    # The user's recently used files, which the dialogs must leave as they are.
    recent = os.path.join(env["XDG_DATA_HOME"], "recently-used.xbel")
    os.makedirs(env["XDG_DATA_HOME"])
    with open(recent, "w", encoding="utf-8") as f:
        f.write(RECENT_FILES)
    # The save dialog opens in the program's working folder.
    os.chdir(work)
    wd = h.WebDriver(processes, env, os.path.join(out, "webdriver.log"))
    with h.window_session(wd, xvfb, args.binary, out):
        wd.start(args.binary)
        wd.wait_for_page()
        photo = os.path.join(args.fixtures, "photo.jpg")
        check("ok" in wd.call("AddPaths", [photo]), "AddPaths failed")

        # Save: the default name is taken as it is offered.
        begin(wd, "csv", "ExportMetadataCsv")
        dialog(xvfb, "Export metadata report")
        # The window's thread is free while the call waits for the user.
        check([f["path"] for f in wd.call("GetFiles")["ok"]] == [photo], "no answer while a dialog is open")
        xvfb.screenshot(os.path.join(out, "save-dialog.png"))
        keys(xvfb, "Return")
        report = os.path.join(work, "nimbrel-report.csv")
        check(answer(wd, "csv") == {"ok": report}, f"export answer: {answer(wd, 'csv')}")
        with open(report, encoding="utf-8") as f:
            check(f.readline().startswith("File,"), "the report has no header")
        written = os.stat(report).st_mtime_ns

        # Saving over it again asks first; declining and cancelling is an empty answer.
        begin(wd, "csv again", "ExportMetadataCsv")
        chooser = dialog(xvfb, "Export metadata report")
        before = visible_windows(xvfb)
        keys(xvfb, "Return")
        h.wait_for("the overwrite confirmation", lambda: visible_windows(xvfb) - before, timeout=10)
        xvfb.screenshot(os.path.join(out, "overwrite-confirmation.png"))
        keys(xvfb, "Escape")
        h.wait_for("the confirmation to close", lambda: not (visible_windows(xvfb) - before), timeout=10)
        xvfb.run("xdotool", "windowfocus", "--sync", chooser)
        keys(xvfb, "Escape")
        check(answer(wd, "csv again") == {"ok": ""}, f"cancelled export: {answer(wd, 'csv again')}")
        check(os.stat(report).st_mtime_ns == written, "the declined export replaced the file")

        # Open files: the chosen file is added.
        pdf = os.path.join(args.fixtures, "doc.pdf")
        begin(wd, "files", "AddFilesDialog")
        xvfb.type_path(dialog(xvfb, "Add files"), pdf)
        keys(xvfb, "Return")
        added = answer(wd, "files")
        check([r["path"] for r in (added.get("ok") or {}).get("files", [])] == [pdf], f"AddFilesDialog: {added}")

        # A cancelled folder dialog adds nothing and is no error.
        begin(wd, "folder", "AddFolderDialog")
        dialog(xvfb, "Add folder")
        keys(xvfb, "Escape")
        nothing = {"files": [], "folderErrors": [], "alreadyListed": 0}
        check(answer(wd, "folder") == {"ok": nothing}, f"cancelled AddFolderDialog: {answer(wd, 'folder')}")

        # Choose a folder.
        target = os.path.join(work, "output")
        # The chooser starts where GTK would ("" names no folder).
        begin(wd, "output", "SelectOutputFolder", "")
        xvfb.type_path(dialog(xvfb, "Select output folder"), target + "/")
        keys(xvfb, "Return")
        check(answer(wd, "output") == {"ok": target}, f"SelectOutputFolder: {answer(wd, 'output')}")

        check([f["path"] for f in wd.call("GetFiles")["ok"]] == [photo, pdf], "queue after the dialogs")

        # No trace of the files chosen or saved among the user's recently used
        # files, and nothing of theirs lost.
        with open(recent, encoding="utf-8") as f:
            written = f.read()
        check(written == RECENT_FILES, f"the dialogs rewrote {recent}: {written!r}")


if __name__ == "__main__":
    h.run(main)
