"""What the end-to-end tests add to the window tests' harness (tests/shell):
a WebDriver session that finds, clicks and types into the page's elements,
the native dialogs answered from the keyboard, drops on the queue pane,
pictures of the application window, an installed copy of the program, and
ExifTool reads of the files on disk to judge what cleaning left in them."""
import hashlib
import json
import os
import subprocess
import sys

# Keeps compiled copies out of the source tree, the window tests' folder included.
sys.dont_write_bytecode = True
SHELL_TESTS = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "shell"))
if SHELL_TESTS not in sys.path:
    sys.path.insert(0, SHELL_TESTS)

import harness as h  # noqa: E402
from harness import Failure, check, wait_for  # noqa: E402,F401
from test_dialogs import dialog, keys  # noqa: E402,F401
from test_drop import drag  # noqa: E402

# The key under which W3C WebDriver hands out element references.
ELEMENT = "element-6066-11e4-a52e-4f735466cecf"

# The six categories a privacy clean removes; timestamps outside XMP stay.
PERSONAL = ("gps", "author", "camera", "software", "company", "comments")
# Their group titles in the inspector.
PERSONAL_GROUPS = ("GPS / Location", "Author / Creator", "Camera / Device", "Software / Application",
                   "Company / Manager", "Comments / Descriptions")

# What a person would call personal in a tag name, whatever the program says:
# the tag name (without its group) holds one of these words.
PERSONAL_WORDS = {
    "gps": ("gps",),
    "author": ("author", "creator", "by-line", "artist", "ownername", "rights", "credit", "lastmodifiedby"),
    "camera": ("make", "model", "serialnumber", "lens"),
    "software": ("software", "creatortool", "producer", "xmptoolkit", "applicationversion"),
    "company": ("company", "manager"),
    "comments": ("comment", "description", "caption", "subject", "keywords"),
}
# Words that contain a personal word without being one.
NOT_PERSONAL = ("lensid",)


def personal_kinds(tag):
    """The personal categories a bare tag name falls under (first match wins)."""
    name = tag.lower()
    if name in NOT_PERSONAL:
        return []
    for kind, words in PERSONAL_WORDS.items():
        if any(word in name for word in words):
            return [kind]
    return []


# Answers once the page has drawn its next frame (or after a second, for a
# window that gets no frames).
NEXT_FRAME = """
    const done = arguments[arguments.length - 1];
    requestAnimationFrame(() => done(true));
    setTimeout(() => done(true), 1000);"""


class Session(h.WebDriver):
    """The WebDriver session with the application, plus the page's elements."""

    def set_script_timeout(self, seconds):
        """How long an asynchronous script may run before WebDriver gives up on it."""
        self._request("POST", self._session_path("/timeouts"), {"script": int(seconds * 1000)})

    def element(self, css):
        found = self._request("POST", self._session_path("/element"), {"using": "css selector", "value": css})
        return found[ELEMENT]

    def click(self, css):
        """Clicks, then waits for the page's next frame, which draws what the click changed."""
        self._request("POST", self._session_path(f"/element/{self.element(css)}/click"), {})
        self.execute_async(NEXT_FRAME)

    def type_into(self, css, text):
        self._request("POST", self._session_path(f"/element/{self.element(css)}/value"), {"text": text})

    def clear(self, css):
        self._request("POST", self._session_path(f"/element/{self.element(css)}/clear"), {})

    def text(self, css):
        return self.execute("const e = document.querySelector(arguments[0]); return e ? e.textContent : null;", css)

    def prop(self, css, name):
        return self.execute("const e = document.querySelector(arguments[0]); return e ? e[arguments[1]] : null;",
                            css, name)

    def status(self):
        return self.text("#status-text")

    def wait_status(self, expected, timeout=20.0):
        """Until the status line reads `expected` (a text, or a test of the text)."""
        test = expected if callable(expected) else (lambda text: text == expected)
        try:
            return wait_for(f"the status line to read {expected!r}", lambda: test(self.status() or "") and self.status(),
                            timeout=timeout)
        except Failure as err:
            raise Failure(f"{err}; it reads {self.status()!r}") from None

    def rows(self):
        """The queue table as shown: one dictionary per row."""
        return self.execute("""
            return [...document.querySelectorAll('#queue-body tr')].map((tr) => {
              const cells = tr.querySelectorAll('td');
              return { id: tr.dataset.id, name: cells[1].textContent, path: cells[1].title,
                       type: cells[2].textContent, size: cells[3].textContent, count: cells[4].textContent,
                       badge: cells[5].textContent, badgeClass: cells[5].querySelector('.status-badge').className,
                       ticked: cells[0].querySelector('input').checked,
                       selected: tr.classList.contains('selected') };
            });""")

    def records(self):
        """The service's queue (GetFiles) through the page's bridge."""
        answer = self.call("GetFiles")
        check("ok" in answer, f"GetFiles failed: {answer}")
        return answer["ok"] or []

    def tick(self, row_id):
        self.click(f'#queue-body tr[data-id="{row_id}"] input[type="checkbox"]')

    def inspect(self, row_id):
        """Clicks the row's name cell, as a user opens a file in the inspector."""
        self.click(f'#queue-body tr[data-id="{row_id}"] .name-cell')


def app_window(xvfb):
    """The main window: the largest visible one titled Nimbrel (GTK gives a
    drag's icon window and the like the program's title too)."""
    found = wait_for("the application window", lambda: xvfb.windows("^Nimbrel$"), interval=0.2)

    def area(window):
        geometry = dict(line.split("=") for line in xvfb.run("xdotool", "getwindowgeometry", "--shell",
                                                             window).split())
        return int(geometry["WIDTH"]) * int(geometry["HEIGHT"])
    return max(found, key=area)


def window_origin(xvfb, window):
    geometry = dict(line.split("=") for line in xvfb.run("xdotool", "getwindowgeometry", "--shell", window).split())
    return int(geometry["X"]), int(geometry["Y"])


def picture(xvfb, wd, path):
    """A picture of the application window alone (no window manager draws a
    frame), once the page has painted its latest state and the short
    transitions (progress bar, buttons) have run."""
    try:
        wd.execute_async("const done = arguments[arguments.length - 1];"
                         "requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(done, 300)));")
        xvfb.run("import", "-window", app_window(xvfb), path, timeout=20)
    except (Failure, subprocess.TimeoutExpired, OSError) as err:
        print(f"note: no picture of the window: {err}", file=sys.stderr)


def answer_dialog(xvfb, title, path):
    """Types a path into the native file dialog titled `title` and accepts it."""
    xvfb.type_path(dialog(xvfb, title), path)
    keys(xvfb, "Return")
    wait_for(f"the dialog {title!r} to close", lambda: not xvfb.windows(f"^{title}$"), timeout=10, interval=0.2)


def drop_on_queue(processes, xvfb, wd, drag_source, paths):
    """Drags `paths` from the stand-in file manager onto the queue pane's centre."""
    x, y = wd.execute("const r = document.getElementById('drop-zone').getBoundingClientRect();"
                      "return [r.x + r.width / 2, r.y + r.height / 2];")
    left, top = window_origin(xvfb, app_window(xvfb))
    drag(processes, xvfb, drag_source, paths, (left + int(x), top + int(y)))


def install(build_dir, prefix, log_path):
    """`cmake --install` of the build tree; returns the launcher on the search path."""
    done = subprocess.run(["cmake", "--install", build_dir, "--prefix", prefix],
                          capture_output=True, text=True, timeout=60)
    with open(log_path, "w") as f:
        f.write(done.stdout + done.stderr)
    check(done.returncode == 0, f"cmake --install failed: {done.stderr}")
    launcher = os.path.join(prefix, "bin", "nimbrel")
    check(os.path.islink(launcher), f"no launcher at {launcher}")
    return launcher


def exiftool_version(exiftool):
    done = subprocess.run([exiftool, "-ver"], capture_output=True, text=True, timeout=30)
    check(done.returncode == 0 and done.stdout.strip(), f"{exiftool} -ver failed: {done.stderr.strip()}")
    return done.stdout.strip()


def exiftool_read(exiftool, path):
    """ExifTool's own reading of a file: {"Group:Tag": value}."""
    done = subprocess.run([exiftool, "-json", "-G1", "-a", "-charset", "filename=utf8", path],
                          capture_output=True, text=True, timeout=30)
    check(done.returncode == 0, f"exiftool could not read {path}: {done.stderr.strip()}")
    return json.loads(done.stdout)[0]


def personal_tags(read):
    """The personal tags of an ExifTool reading: {"Group:Tag": category}. The
    file system's own entries are left out, but the JPEG comment (File:Comment)
    is kept: it is user text."""
    found = {}
    for key in read:
        group, _, tag = key.partition(":")
        if not tag or group in ("System", "ExifTool") or (group == "File" and tag != "Comment"):
            continue
        for kind in personal_kinds(tag):
            found[key] = kind
    return found


def sha256(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def files_under(folder):
    """Every file below `folder`, as paths relative to it."""
    found = []
    for root, _, names in os.walk(folder):
        found += [os.path.relpath(os.path.join(root, n), folder) for n in names]
    return sorted(found)


def run(main, deadline):
    """harness.run with a longer time limit for the whole program."""
    h.TEST_DEADLINE = deadline
    h.run(main)


process_ended = h.process_ended
