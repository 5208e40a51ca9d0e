"""Backups in the real window: two photos cleaned in place by the real
ExifTool, the finish line names their two backups and offers "Delete
backups", which asks first; once confirmed, the backups are gone from the
disk, and the cleaned photos and an older backup of the user's are still
there."""
import filecmp
import os
import shutil

import harness as h
from harness import check

NAMES = ["a.jpg", "b.jpg"]
BACKUPS = ["a.bak.jpg", "b.bak.jpg"]
# The service's finish line; the page may say more after it.
FINISH = "Cleaned 2 of 2 files. 2 backups with the original metadata are beside the files, named NAME.bak.EXT."


def main(processes, tmp):
    args = h.parse_args()
    out = h.artifacts_dir(args.artifacts, "backups")
    folder = os.path.join(tmp, "photos")
    os.makedirs(folder)
    photo = os.path.join(args.fixtures, "photo.jpg")
    paths = []
    for name in NAMES:
        paths.append(os.path.join(folder, name))
        shutil.copyfile(photo, paths[-1])
    # Not made by this clean: never offered for deletion.
    older = os.path.join(folder, "c.bak.jpg")
    shutil.copyfile(photo, older)
    home = h.home_with_settings(tmp, {"replaceOriginal": True})

    xvfb = h.Xvfb(processes)
    env = h.private_environment(xvfb, home)
    wd = h.WebDriver(processes, env, os.path.join(out, "webdriver.log"))
    with h.window_session(wd, xvfb, args.binary, out):
        wd.start(args.binary)
        wd.wait_for_page()
        added = wd.call("AddPaths", paths)
        check([f["name"] for f in added.get("ok", {}).get("files", [])] == NAMES, f"AddPaths: {added}")
        wd.reload_page()
        h.wait_for("the rows", lambda: wd.execute("return document.querySelectorAll('#queue-body tr').length") == 2)

        wd.click(css="#select-all")
        h.wait_for("the rows to be ticked", lambda: wd.execute(
            "return document.querySelectorAll('#queue-body input:checked').length === 2 && "
            "!document.getElementById('btn-clean').disabled"), timeout=5)
        wd.click(css="#btn-clean")
        h.wait_for("the replace question", lambda: wd.execute(
            "return !document.getElementById('confirm-modal').classList.contains('hidden')"), timeout=5)
        wd.click(css="#btn-confirm-proceed")
        status = h.wait_for("the finish line", lambda: (lambda t: t if t.startswith("Cleaned ") else None)(
            wd.text("#status-text")), timeout=60)
        check(status.startswith(FINISH), f"status {status!r}, expected {FINISH!r}")
        for backup in BACKUPS:
            check(filecmp.cmp(os.path.join(folder, backup), photo, shallow=False), f"{backup} is not the original")
        check(wd.text("#btn-status-action") == "Delete backups", f"the button says {wd.text('#btn-status-action')!r}")

        wd.click(css="#btn-status-action")
        h.wait_for("the delete question", lambda: wd.execute(
            "return !document.getElementById('confirm-modal').classList.contains('hidden')"), timeout=5)
        question = wd.text("#confirm-text")
        check(question == "Delete the 2 backups this clean made? They hold the original metadata.",
              f"the question: {question!r}")
        check(sorted(os.listdir(folder)) == sorted(NAMES + BACKUPS + ["c.bak.jpg"]),
              f"deleted before the answer: {sorted(os.listdir(folder))}")
        xvfb.screenshot(os.path.join(out, "backups-question.png"))
        wd.click(css="#btn-confirm-proceed")
        h.wait_for("the deletion", lambda: wd.text("#status-text") == "Deleted 2 backups.", timeout=20)

        check(sorted(os.listdir(folder)) == ["a.jpg", "b.jpg", "c.bak.jpg"], f"the folder holds {os.listdir(folder)}")
        check(filecmp.cmp(older, photo, shallow=False), "the older backup was changed")
        for path in paths:
            check(os.path.getsize(path) > 0 and not filecmp.cmp(path, photo, shallow=False),
                  f"{path} is not the cleaned photo")
        check(wd.execute("return document.getElementById('btn-status-action').classList.contains('hidden')"),
              "Delete backups is still offered")


if __name__ == "__main__":
    h.run(main)
