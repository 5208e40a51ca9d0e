"""The inspector's copy button in the real window: the value reaches the X
clipboard (read back by pasting it into the page), through the clipboard API
and through the selection copy the page falls back on when the API is missing
on its custom scheme; the status line says "Copied" only when it worked."""
import os

import harness as h
from harness import check


def copy_button(tag):
    return f"//div[contains(concat(' ', @class, ' '), ' meta-row ')][div[@class='meta-tag' and text()='{tag}']]/button"


def pasted(wd, xvfb, window):
    """What a paste (Ctrl+V) puts into the empty filter field."""
    wd.execute("const f = document.getElementById('metadata-search'); f.value = ''; return true;")
    wd.click(css="#metadata-search")
    xvfb.run("xdotool", "windowfocus", "--sync", window)
    xvfb.run("xdotool", "key", "--clearmodifiers", "ctrl+v")
    value = h.wait_for("the paste", lambda: wd.execute(
        "return document.getElementById('metadata-search').value || null;"), timeout=5)
    # The filter would hide the next button.
    wd.execute("const f = document.getElementById('metadata-search'); f.value = '';"
               "f.dispatchEvent(new Event('input')); return true;")
    return value


def copied(wd, tag, breaking=""):
    """Clicks the copy button of tag, after the script `breaking` ran in the
    page; returns what the live region then says."""
    # The inspector draws on the next frame.
    h.wait_for(f"the copy button of {tag}", lambda: wd.execute(
        "return document.evaluate(arguments[0], document, null, XPathResult.BOOLEAN_TYPE, null).booleanValue;",
        copy_button(tag)), timeout=5)
    wd.execute("document.getElementById('live-region').textContent = ''; " + breaking + "; return true;")
    wd.click(xpath=copy_button(tag))
    return h.wait_for(f"the announcement after copying {tag}",
                      lambda: wd.execute("return document.getElementById('live-region').textContent") or None,
                      timeout=5)


def main(processes, tmp):
    args = h.parse_args()
    out = h.artifacts_dir(args.artifacts, "copy-value")
    xvfb = h.Xvfb(processes)
    env = h.private_environment(xvfb, tmp)
    wd = h.WebDriver(processes, env, os.path.join(out, "webdriver.log"))
    with h.window_session(wd, xvfb, args.binary, out):
        wd.start(args.binary)
        wd.wait_for_page()
        added = wd.call("AddPaths", [os.path.join(args.fixtures, "photo.jpg")])
        check("ok" in added, f"AddPaths: {added}")
        wd.reload_page()
        h.wait_for("the row", lambda: wd.execute("return document.querySelectorAll('#queue-body tr').length === 1"))
        wd.click(css="#queue-body tr td.name-cell")
        h.wait_for("the inspector", lambda: wd.text("#inspector-title") == "photo.jpg")
        window = xvfb.find_window("^Nimbrel$")

        said = copied(wd, "ExifIFD:SerialNumber")
        check(said == "Copied SerialNumber value to clipboard.", f"status after the clipboard API: {said!r}")
        value = pasted(wd, xvfb, window)
        check(value == "1234567890", f"pasted after the clipboard API: {value!r}")

        said = copied(wd, "IFD0:Model", "Object.defineProperty(navigator, 'clipboard', { value: undefined })")
        check(said == "Copied Model value to clipboard.", f"status after the selection copy: {said!r}")
        value = pasted(wd, xvfb, window)
        check(value == "Canon EOS 5D", f"pasted after the selection copy: {value!r}")

        said = copied(wd, "IFD0:Make", "document.execCommand = () => false")
        check(said == "Could not copy the Make value.", f"status after a failed copy: {said!r}")
        value = pasted(wd, xvfb, window)
        check(value == "Canon EOS 5D", f"a failed copy changed the clipboard: {value!r}")


if __name__ == "__main__":
    h.run(main)
