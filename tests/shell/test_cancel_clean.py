"""Cancel in the real window during a real batch: the first file is cleaned
by the real ExifTool and verified, the next write stalls until Cancel is
clicked. Afterwards the rows say which files were cancelled, the cleaned one
shows its copy, and nothing unverified is left: no partial copy, no temporary,
no ExifTool still running, the originals untouched."""
import filecmp
import os
import shutil
import stat

import harness as h
from harness import check

# Reads go to the real ExifTool; the first write too; every later write
# stalls. It serves one run per call and the persistent mode alike.
STALLING_EXIFTOOL = h.fake_exiftool(r"""
run() {
  for arg in "$@"; do
    case "$arg" in -ver|-json) /usr/bin/exiftool "$@"; return $? ;; esac
  done
  if mkdir "{work}/first-write" 2>/dev/null; then /usr/bin/exiftool "$@"; return $?; fi
  echo $$ > "{work}/stalled"
  sleep 60
}
""")

NAMES = ["a.jpg", "b.jpg", "c.jpg"]


def rows(wd):
    """Each row as [name, badge text, badge title]."""
    return wd.execute("""return [...document.querySelectorAll('#queue-body tr')].map((r) => [
        r.querySelector('td.name-cell').textContent, r.querySelector('.status-badge').textContent,
        r.querySelector('.status-badge').getAttribute('title')]);""")


def main(processes, tmp):
    args = h.parse_args()
    out = h.artifacts_dir(args.artifacts, "cancel-clean")
    work = os.path.join(tmp, "work")
    os.makedirs(work)
    fake = os.path.join(tmp, "exiftool")
    with open(fake, "w") as f:
        f.write(STALLING_EXIFTOOL.replace("{work}", work))
    os.chmod(fake, stat.S_IRWXU)
    sources = os.path.join(tmp, "in")
    output = os.path.join(tmp, "out")
    os.makedirs(sources)
    os.makedirs(output)
    photo = os.path.join(args.fixtures, "photo.jpg")
    paths = []
    for name in NAMES:
        paths.append(os.path.join(sources, name))
        shutil.copyfile(photo, paths[-1])
    # The output folder is known, so Clean asks for none.
    home = h.home_with_settings(tmp, {"lastOutputFolder": output})

    xvfb = h.Xvfb(processes)
    env = h.private_environment(xvfb, home)
    env["NIMBREL_EXIFTOOL_PATH"] = fake
    wd = h.WebDriver(processes, env, os.path.join(out, "webdriver.log"))
    with h.window_session(wd, xvfb, args.binary, out):
        wd.start(args.binary)
        wd.wait_for_page()
        added = wd.call("AddPaths", paths)
        check([f["name"] for f in added.get("ok", {}).get("files", [])] == NAMES, f"AddPaths: {added}")
        wd.reload_page()
        h.wait_for("the rows", lambda: len(rows(wd)) == 3)

        wd.click(css="#select-all")
        h.wait_for("the rows to be ticked", lambda: wd.execute(
            "return document.querySelectorAll('#queue-body input:checked').length === 3 && "
            "!document.getElementById('btn-clean').disabled"), timeout=5)
        wd.click(css="#btn-clean")
        stalled = int(h.wait_for("a write to stall", lambda: os.path.exists(os.path.join(work, "stalled")) and
                                 open(os.path.join(work, "stalled")).read().strip()))
        # The first file is cleaned and verified before Cancel.
        h.wait_for("the first cleaned row", lambda: [r for r in rows(wd) if r[0].endswith("_clean.jpg")])
        check(wd.execute("return !document.getElementById('btn-cancel').classList.contains('hidden')"),
              "no Cancel button during the batch")
        wd.click(css="#btn-cancel")
        h.wait_for("the batch to finish", lambda: wd.execute(
            "return document.getElementById('btn-cancel').classList.contains('hidden')"), timeout=20)
        # Rows are drawn on the next animation frame, which may come after the button hides.
        try:
            h.wait_for("the cancelled rows", lambda: len([r for r in rows(wd) if r[1] == "Not cleaned"]) == 2,
                       timeout=5)
        except h.Failure:
            pass  # the checks below say what is drawn instead
        status = wd.text("#status-text")

        drawn = rows(wd)
        cleaned = [r for r in drawn if r[0].endswith("_clean.jpg")]
        cancelled = [r for r in drawn if not r[0].endswith("_clean.jpg")]
        check(len(cleaned) == 1 and cleaned[0][1:] == ["\u2713 Cleaned", None], f"rows: {drawn}")
        check(len(cancelled) == 2, f"rows: {drawn}")
        for name, badge, title in cancelled:
            check((badge, title) == ("Not cleaned", "Cancelled: this file was not cleaned."),
                  f"row {name}: {badge!r}, {title!r}")
        # Counts only: the files not cleaned are named on their rows.
        want = f"Cleaned 1 of 3 files. 2 were not cleaned (cancelled). Cleaned copies are in {output}."
        check(status.startswith(want), f"status {status!r}, expected {want!r}")

        left = sorted(os.listdir(output))
        check(left == [cleaned[0][0]], f"the output folder holds {left}")
        check(sorted(os.listdir(sources)) == NAMES, f"the source folder holds {sorted(os.listdir(sources))}")
        for path in paths:
            check(filecmp.cmp(path, photo, shallow=False), f"{path} was changed")
        h.wait_for("the stalled ExifTool to end", lambda: h.process_ended(stalled), timeout=10)


if __name__ == "__main__":
    h.run(main)
