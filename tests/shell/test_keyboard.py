"""One journey with the keyboard alone, in the real window: Ctrl+O and the
real file dialog add a photo, Tab reaches the queue, the arrows reach the row,
Enter inspects it, Space ticks it, Shift+Tab reaches Clean and Return starts it, and
the status line says where the cleaned copy went. WebDriver only reads."""
import os
import shutil

import harness as h
from harness import check

def main(processes, tmp):
    args = h.parse_args()
    out = h.artifacts_dir(args.artifacts, "keyboard")
    work = os.path.join(tmp, "work")
    output = os.path.join(tmp, "out")
    os.makedirs(work)
    os.makedirs(output)
    photo = os.path.join(work, "holiday.jpg")
    shutil.copyfile(os.path.join(args.fixtures, "photo.jpg"), photo)
    # The output folder is known, so Clean asks for none.
    home = h.home_with_settings(tmp, {"lastOutputFolder": output})

    xvfb = h.Xvfb(processes)
    env = h.private_environment(xvfb, home)
    wd = h.WebDriver(processes, env, os.path.join(out, "webdriver.log"))
    with h.window_session(wd, xvfb, args.binary, out):
        wd.start(args.binary)
        wd.wait_for_page()
        window = xvfb.find_window("^Nimbrel$")

        xvfb.keys(window, "ctrl+o")
        chooser = xvfb.find_window("^Add files$")
        xvfb.type_path(chooser, photo)
        xvfb.keys(chooser, "Return")
        h.wait_for("the added row", lambda: wd.execute("return document.querySelectorAll('#queue-body tr').length")
                   == 1, timeout=20)

        h.tab_to(wd, xvfb, window, "queue-grid")
        xvfb.keys(window, "Home", "Return")
        title = h.wait_for("the inspector", lambda: wd.execute(
            "const t = document.getElementById('inspector-title').textContent;"
            "return t.includes('holiday.jpg') ? t : null;"))
        labels = wd.execute("return [...document.querySelectorAll('#inspector-body')].map((b) => b.textContent)")[0]
        check("GPS Latitude" in labels, f"the inspector of {title!r} shows no GPS Latitude")

        xvfb.keys(window, "space")
        h.wait_for("the row to be ticked", lambda: wd.execute(
            "return document.querySelectorAll('#queue-body input:checked').length === 1"), timeout=5)

        # The toolbar comes before the queue: back through it.
        h.tab_to(wd, xvfb, window, "btn-clean", key="shift+Tab")
        xvfb.keys(window, "Return")
        want = f"Cleaned 1 of 1 file. Cleaned copies are in {output}."
        status = h.wait_for("the finish line", lambda: (lambda t: t if t.startswith(want) else None)(
            wd.text("#status-text")), timeout=60)
        check(os.listdir(output) == ["holiday_clean.jpg"], f"the output folder holds {os.listdir(output)}: {status}")
        xvfb.screenshot(os.path.join(out, "keyboard-cleaned.png"))


if __name__ == "__main__":
    h.run(main)
