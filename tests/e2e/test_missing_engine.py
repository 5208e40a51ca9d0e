"""A start with NIMBREL_EXIFTOOL_PATH naming a file that is not there: the
window opens, says once that the engine is missing, and every file the user
picks in the real Add Files dialog is refused with the service's reason."""
import os
import shutil
import sys

sys.dont_write_bytecode = True  # no compiled copies in the source tree
import e2e_support as e  # noqa: E402
from e2e_support import check, wait_for  # noqa: E402


def main(processes, tmp):
    args = e.h.parse_args()
    out = e.h.artifacts_dir(args.artifacts, "missing-engine")
    missing = os.path.join(tmp, "tools", "exiftool")
    photo = os.path.join(tmp, "work", "photo.jpg")
    os.makedirs(os.path.dirname(photo))
    shutil.copy(os.path.join(args.fixtures, "photo.jpg"), photo)

    xvfb = e.h.Xvfb(processes)
    env = e.h.private_environment(xvfb, os.path.join(tmp, "home"))
    env["NIMBREL_EXIFTOOL_PATH"] = missing
    wd = e.Session(processes, env, os.path.join(out, "webdriver.log"))
    reason = f"NIMBREL_EXIFTOOL_PATH is set but does not point to a file: {missing}"
    with e.h.window_session(wd, xvfb, args.binary, out):
        wd.start(args.binary)
        wd.wait_for_page()
        wait_for("the engine status", lambda: wd.text("#engine-status"))
        check(wd.text("#engine-status") == "ExifTool unavailable", f"engine status {wd.text('#engine-status')!r}")
        check(wd.prop("#engine-status", "className") == "engine-status error",
              f"engine status classes {wd.prop('#engine-status', 'className')!r}")
        wd.wait_status(f"ExifTool engine not found: {reason}. Inspection and cleaning are disabled.")
        # Nothing is disabled for it: the service refuses instead.
        check(not wd.prop("#btn-add-files", "disabled"), "Add Files is disabled")
        e.picture(xvfb, wd, os.path.join(out, "start.png"))

        wd.click("#btn-add-files")
        e.answer_dialog(xvfb, "Add files", photo)
        wd.wait_status(f"Could not add files: Error: ExifTool engine is not available: {reason}")
        check(wd.rows() == [] and wd.records() == [], "a file was queued without an engine")
        check(wd.text("#queue-summary") == "", f"queue summary {wd.text('#queue-summary')!r}")
        e.picture(xvfb, wd, os.path.join(out, "refused.png"))


if __name__ == "__main__":
    e.run(main, deadline=75)
