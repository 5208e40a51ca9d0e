"""The results of a mixed clean read with the keyboard alone, in the real
window: four photos named on the command line are ticked with Ctrl+A and
cleaned; the first and third are cleaned, the second's write fails, and the
fourth's stalls until Cancel. The rows then say which is which, the finish
line counts them, Details names the failure and its reason, Clean the rest
ticks the two not cleaned, Delete removes them and Ctrl+Z puts them back.
WebDriver only reads."""
import os
import shutil
import stat

import harness as h
from harness import check

# Reads go to the real ExifTool. Writes are numbered as they come, one per
# file with one process: the second fails as a damaged file would, the
# fourth stalls until the batch is cancelled.
MIXED_EXIFTOOL = h.fake_exiftool(r"""
run() {
  for arg in "$@"; do
    case "$arg" in -ver|-json|-ee) /usr/bin/exiftool "$@"; return $? ;; esac
  done
  # Not "n": the persistent loop around run() numbers its answers with it.
  write=0
  while ! mkdir "{work}/write-$write" 2>/dev/null; do write=$((write + 1)); done
  case $write in
    1) echo "Error: Not a valid JPG - $1" >&2; return 1 ;;
    3) echo $$ > "{work}/stalled"; sleep 60; return 1 ;;
  esac
  /usr/bin/exiftool "$@"
}
""")

NAMES = ["a.jpg", "b.jpg", "c.jpg", "d.jpg"]

ROWS = """return [...document.querySelectorAll('#queue-body tr')].map((r) => [
    r.querySelector('td.name-cell').textContent, r.querySelector('.status-badge').textContent,
    r.querySelector('.status-badge').getAttribute('title')]);"""


def main(processes, tmp):
    args = h.parse_args()
    out = h.artifacts_dir(args.artifacts, "results-journey")
    work = os.path.join(tmp, "work")
    sources = os.path.join(tmp, "in")
    output = os.path.join(tmp, "out")
    for folder in (work, sources, output):
        os.makedirs(folder)
    fake = os.path.join(tmp, "exiftool")
    with open(fake, "w") as f:
        f.write(MIXED_EXIFTOOL.replace("{work}", work))
    os.chmod(fake, stat.S_IRWXU)
    paths = [os.path.join(sources, name) for name in NAMES]
    for path in paths:
        shutil.copyfile(os.path.join(args.fixtures, "photo.jpg"), path)
    home = h.home_with_settings(tmp, {"lastOutputFolder": output})

    xvfb = h.Xvfb(processes)
    env = h.private_environment(xvfb, home)
    env["NIMBREL_EXIFTOOL_PATH"] = fake
    env["NIMBREL_EXIFTOOL_PROCESSES"] = "1"
    wd = h.WebDriver(processes, env, os.path.join(out, "webdriver.log"))
    with h.window_session(wd, xvfb, args.binary, out):
        wd.start(args.binary, args=("--automation", *paths))
        wd.wait_for_page()
        window = xvfb.find_window("^Nimbrel$")
        h.wait_for("the opened files", lambda: wd.text("#status-text") == "Added 4 files.", timeout=30)

        h.tab_to(wd, xvfb, window, "queue-grid")
        xvfb.keys(window, "ctrl+a")
        h.wait_for("Clean to count the ticked files", lambda: wd.text("#btn-clean") == "Clean 4 files", timeout=5)
        h.tab_to(wd, xvfb, window, "btn-clean", key="shift+Tab")
        xvfb.keys(window, "Return")
        h.wait_for("the fourth write to stall", lambda: os.path.exists(os.path.join(work, "stalled")), timeout=60)
        h.tab_to(wd, xvfb, window, "btn-cancel")
        xvfb.keys(window, "Return")

        finish = (f"Cleaned 2 of 4 files. 1 failed. 1 was not cleaned (cancelled). "
                  f"Cleaned copies are in {output}.")
        h.wait_for("the finish line", lambda: wd.text("#status-text") == finish, timeout=30)
        h.wait_for("the rows as cleaned", lambda: len([r for r in wd.execute(ROWS) if r[1] == "Not cleaned"]) == 2,
                   timeout=5)
        rows = {name: (badge, title) for name, badge, title in wd.execute(ROWS)}
        check(rows["a_clean.jpg"][0] == "\u2713 Cleaned" and rows["c_clean.jpg"][0] == "\u2713 Cleaned",
              f"the cleaned rows: {rows}")
        check(rows["b.jpg"][0] == "Not cleaned" and "Not a valid JPG" in (rows["b.jpg"][1] or ""),
              f"the failed row says why: {rows['b.jpg']}")
        check(rows["d.jpg"] == ("Not cleaned", "Cancelled: this file was not cleaned."),
              f"the cancelled row: {rows['d.jpg']}")
        ticked = wd.execute("return [...document.querySelectorAll('#queue-body tr')]"
                            ".filter((r) => r.querySelector('input:checked'))"
                            ".map((r) => r.querySelector('td.name-cell').textContent)")
        check(not [name for name in ticked if name.endswith("_clean.jpg")], f"cleaned rows stay ticked: {ticked}")
        check(sorted(os.listdir(output)) == ["a_clean.jpg", "c_clean.jpg"], f"the output holds {os.listdir(output)}")
        xvfb.screenshot(os.path.join(out, "results.png"))

        h.tab_to(wd, xvfb, window, "btn-details")
        xvfb.keys(window, "Return")
        h.wait_for("Details to open", lambda: wd.execute(
            "return document.getElementById('btn-details').getAttribute('aria-expanded') === 'true'"), timeout=5)
        details = wd.execute("return [...document.querySelectorAll('#finish-details li')].map((li) => li.textContent)")
        check(len(details) == 1 and details[0].startswith("b.jpg: ") and "Not a valid JPG" in details[0],
              f"Details lists {details}")

        h.tab_to(wd, xvfb, window, "btn-clean-rest")
        xvfb.keys(window, "Return")
        h.wait_for("the rest to be ticked", lambda: wd.execute(
            "return [...document.querySelectorAll('#queue-body tr')].filter((r) => r.querySelector('input:checked'))"
            ".map((r) => r.querySelector('td.name-cell').textContent).sort().join()") == "b.jpg,d.jpg", timeout=5)
        check(wd.text("#btn-clean") == "Clean 2 files", f"Clean reads {wd.text('#btn-clean')!r}")

        h.tab_to(wd, xvfb, window, "queue-grid")
        xvfb.keys(window, "Delete")
        h.wait_for("the ticked rows to go", lambda: len(wd.execute(ROWS)) == 2, timeout=5)
        xvfb.keys(window, "ctrl+z")
        h.wait_for("Undo to bring them back", lambda: sorted(r[0] for r in wd.execute(ROWS)) ==
                   ["a_clean.jpg", "b.jpg", "c_clean.jpg", "d.jpg"], timeout=20)


if __name__ == "__main__":
    h.run(main)
