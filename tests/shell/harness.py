"""What the window's tests share: a private X server, the WebDriver server and
a small W3C WebDriver client over plain HTTP, process clean-up and artefacts.

Every wait has a time limit, and every process a test starts is ended when the
test ends, whether it passes or not, so that a failure never hangs CI.
"""
import argparse
import base64
import contextlib
import json
import os
import select
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import traceback
import urllib.error
import urllib.request

# The whole of one test program; ctest has a longer limit of its own.
TEST_DEADLINE = 75


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def wait_for(what, probe, timeout=15.0, interval=0.1):
    """Polls probe() until it returns a true value, which is returned."""
    deadline = time.monotonic() + timeout
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure(f"timed out after {timeout:.0f} s waiting for {what}")
        time.sleep(interval)


def read_line(proc, timeout):
    """The next line of a process's standard output (text mode), stripped;
    empty at its end or after `timeout` seconds."""
    ready, _, _ = select.select([proc.stdout], [], [], timeout)
    return proc.stdout.readline().strip() if ready else ""


def parse_args(extra=None):
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True, help="the built nimbrel")
    parser.add_argument("--fixtures", required=True)
    parser.add_argument("--artifacts", required=True, help="folder for screenshots and logs")
    for name, helptext in (extra or {}).items():
        parser.add_argument(name, required=True, help=helptext)
    args = parser.parse_args()
    # Every argument is a path; the programs started get them whole.
    for key, value in vars(args).items():
        setattr(args, key, os.path.abspath(value))
    return args


class Processes:
    """Processes started by a test, ended (with their process groups) at exit."""

    def __init__(self):
        self._procs = []

    def start(self, args, **kwargs):
        proc = subprocess.Popen(args, start_new_session=True, **kwargs)
        self._procs.append(proc)
        return proc

    def stop_all(self):
        for proc in reversed(self._procs):
            stop_group(proc)


def stop_group(proc, grace=3.0):
    if proc.poll() is not None:
        return
    for sig, wait in ((signal.SIGTERM, grace), (signal.SIGKILL, grace)):
        try:
            os.killpg(proc.pid, sig)
        except ProcessLookupError:
            return
        try:
            proc.wait(timeout=wait)
            return
        except subprocess.TimeoutExpired:
            continue


def children(pid):
    """Process IDs whose parent is pid."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat", "rb") as f:
                stat = f.read().decode(errors="replace")
        except OSError:
            continue
        # The command name is in parentheses and may hold spaces.
        fields = stat[stat.rindex(")") + 2:].split()
        if int(fields[1]) == pid:
            found.append(int(entry))
    return found


def cmdline(pid):
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            return [a.decode(errors="replace") for a in f.read().split(b"\0") if a]
    except OSError:
        return []


def kill_pid(pid):
    try:
        os.kill(pid, signal.SIGKILL)
    except ProcessLookupError:
        pass


class Xvfb:
    """A private X server on a display number it picks itself (-displayfd)."""

    def __init__(self, processes, size="1920x1080x24"):
        read_end, write_end = os.pipe()
        # -noreset: the server would otherwise start over whenever its last
        # client leaves, and write its number to the pipe again.
        self.proc = processes.start(
            ["Xvfb", "-displayfd", str(write_end), "-noreset", "-screen", "0", size, "-nolisten", "tcp"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        ready, _, _ = select.select([read_end], [], [], 15)
        number = os.read(read_end, 64).decode().strip() if ready else ""
        # Kept open while the server runs: a write to a closed pipe would kill it.
        self._pipe = read_end
        check(number.isdigit(), "Xvfb did not report its display number")
        self.display = f":{number}"

    def env(self, base=None):
        env = dict(base or os.environ)
        env["DISPLAY"] = self.display
        env.pop("WAYLAND_DISPLAY", None)
        return env

    def run(self, *args, timeout=10.0):
        """Runs an X client (xdotool, import) on this display; returns stdout."""
        done = subprocess.run(list(args), env=self.env(), capture_output=True, text=True, timeout=timeout)
        check(done.returncode == 0, f"{args[0]} failed ({done.returncode}): {done.stderr.strip()}")
        return done.stdout

    def windows(self, title):
        """The visible windows whose title matches the pattern `title`."""
        done = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", title], env=self.env(),
                              capture_output=True, text=True, timeout=10)
        # A window that goes away during the search fails it; the next try is clean.
        return done.stdout.split() if done.returncode == 0 else []

    def find_window(self, title, timeout=15.0):
        """The one visible window titled `title` (a pattern), once it is there."""
        found = wait_for(f"a window titled {title!r}", lambda: self.windows(title), timeout=timeout, interval=0.2)
        check(len(found) == 1, f"windows titled {title!r}: {found}")
        return found[0]

    def colours(self, window):
        """The number of distinct colours a window shows."""
        return int(self.run("import", "-window", window, "-format", "%k", "info:", timeout=20).strip() or 0)

    def pixel(self, window, x, y):
        """The colour of one point of a window, as RRGGBB."""
        return self.run("import", "-window", window, "-crop", f"1x1+{x}+{y}", "+repage", "-depth", "8",
                        "-format", "%[hex:u.p{0,0}]", "info:", timeout=20).strip().upper()

    def signature(self, window, x, y, width, height):
        """A hash of the pixels of a part of a window: equal while it shows the same."""
        return self.run("import", "-window", window, "-crop", f"{width}x{height}+{x}+{y}", "+repage",
                        "-format", "%#", "info:", timeout=20).strip()

    def keys(self, window, *names):
        """Types key combinations (xdotool names) into a window, as the keyboard would."""
        self.run("xdotool", "windowfocus", "--sync", window)
        for name in names:
            self.run("xdotool", "key", name)
            # Each key goes through the program's main loop before the next.
            time.sleep(0.15)

    def type_path(self, window, path):
        """Types a path into a file chooser. A first "/" opens its location
        field; keys typed while it appears can be lost on a busy machine, so
        the whole path is typed again once it is there, and a completion the
        field offers is deleted."""
        self.keys(window, "slash")
        time.sleep(0.5)
        self.keys(window, "ctrl+a")
        self.run("xdotool", "type", "--delay", "20", path)
        time.sleep(0.3)
        self.keys(window, "Delete")
        time.sleep(0.2)

    def screenshot(self, path):
        try:
            self.run("import", "-window", "root", path, timeout=20)
        except (Failure, subprocess.TimeoutExpired, OSError) as err:
            print(f"note: no screen capture: {err}", file=sys.stderr)


def private_environment(xvfb, home):
    """The program's environment: this display, a throw-away home and
    configuration folder, and ExifTool found the way an installed copy finds it."""
    env = xvfb.env()
    env["HOME"] = home
    env["XDG_CONFIG_HOME"] = os.path.join(home, ".config")
    env["XDG_CACHE_HOME"] = os.path.join(home, ".cache")
    env["XDG_DATA_HOME"] = os.path.join(home, ".local", "share")
    env.pop("NIMBREL_EXIFTOOL_PATH", None)
    env["NO_AT_BRIDGE"] = "1"
    return env


def session_bus(processes):
    """A private session bus, ended with the test; returns its address."""
    bus = processes.start(["dbus-daemon", "--session", "--nofork", "--print-address"],
                          stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    address = read_line(bus, 10)
    check(address.startswith("unix:"), f"dbus-daemon gave no address ({address!r})")
    return address


def home_with_settings(tmp, settings):
    """A private home folder whose saved settings are `settings`."""
    home = os.path.join(tmp, "home")
    folder = os.path.join(home, ".config", "Nimbrel")
    os.makedirs(folder)
    with open(os.path.join(folder, "settings.json"), "w") as f:
        json.dump(settings, f)
    return home


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class WebDriverError(Failure):
    pass


class WebDriver:
    """WebKitWebDriver and one session with the application."""

    def __init__(self, processes, env, log_path):
        self.port = free_port()
        self.base = f"http://127.0.0.1:{self.port}"
        self.session = None
        self._log = open(log_path, "w")
        self.proc = processes.start(["WebKitWebDriver", f"--port={self.port}"], env=env,
                                    stdout=self._log, stderr=subprocess.STDOUT)
        wait_for("WebKitWebDriver to listen", self._ready, timeout=15)

    def _ready(self):
        if self.proc.poll() is not None:
            raise Failure(f"WebKitWebDriver exited with {self.proc.returncode}")
        try:
            return self._request("GET", "/status", timeout=2).get("ready", False)
        except (OSError, WebDriverError):
            return False

    def _request(self, method, path, body=None, timeout=30.0):
        data = None if body is None else json.dumps(body).encode()
        request = urllib.request.Request(self.base + path, data=data, method=method,
                                         headers={"Content-Type": "application/json; charset=utf-8"})
        try:
            with urllib.request.urlopen(request, timeout=timeout) as response:
                payload = json.loads(response.read() or b"{}")
        except urllib.error.HTTPError as err:
            try:
                value = json.loads(err.read()).get("value", {})
            except ValueError:
                value = {}
            raise WebDriverError(f"{method} {path}: {err.code} {value.get('error')}: {value.get('message')}")
        return payload.get("value")

    def start(self, binary, args=("--automation",), timeout=30.0):
        capabilities = {"capabilities": {"alwaysMatch": {
            "webkitgtk:browserOptions": {"binary": binary, "args": list(args)},
            "timeouts": {"script": 20000, "pageLoad": 20000, "implicit": 0},
        }}}
        value = self._request("POST", "/session", capabilities, timeout=timeout)
        self.session = value["sessionId"]
        self.capabilities = value.get("capabilities", {})
        return value

    def _session_path(self, path):
        check(self.session is not None, "no WebDriver session")
        return f"/session/{self.session}{path}"

    def execute(self, script, *args, timeout=30.0):
        return self._request("POST", self._session_path("/execute/sync"),
                             {"script": script, "args": list(args)}, timeout=timeout)

    def execute_async(self, script, *args, timeout=30.0):
        return self._request("POST", self._session_path("/execute/async"),
                             {"script": script, "args": list(args)}, timeout=timeout)

    def call(self, method, *args):
        """Calls a service method through the page's bridge. Returns
        {"ok": result} or {"failed": message, "isError": <rejected with an Error>}."""
        script = """
            const [method, args, done] = [arguments[0], arguments[1], arguments[arguments.length - 1]];
            window.nimbrel.call(method, ...args).then(
              (value) => done({ ok: value === undefined ? '<undefined>' : value }),
              (err) => done({ failed: String(err && err.message), isError: err instanceof Error }));
        """
        return self.execute_async(script, method, list(args))

    def element(self, css=None, xpath=None):
        """The reference of the one element a CSS selector or an XPath finds."""
        using, value = ("css selector", css) if css is not None else ("xpath", xpath)
        found = self._request("POST", self._session_path("/element"), {"using": using, "value": value})
        return next(iter(found.values()))

    def click(self, css=None, xpath=None):
        """Clicks an element as the user would: the page sees a trusted click."""
        element = self.element(css, xpath)
        self._request("POST", self._session_path(f"/element/{element}/click"), {})

    def text(self, css):
        return self.execute("const e = document.querySelector(arguments[0]); return e ? e.textContent : null;", css)

    def window_rect(self):
        return self._request("GET", self._session_path("/window/rect"))

    def set_window_rect(self, **rect):
        return self._request("POST", self._session_path("/window/rect"), rect)

    def screenshot(self, path):
        try:
            data = self._request("GET", self._session_path("/screenshot"), timeout=20)
            with open(path, "wb") as f:
                f.write(base64.b64decode(data))
        except (Failure, OSError) as err:
            print(f"note: no WebDriver screenshot: {err}", file=sys.stderr)

    def wait_for_page(self, timeout=20.0):
        """Until the page has loaded its script and the bridge is there."""
        probe = ("return document.readyState === 'complete' && typeof window.nimbrel === 'object' && "
                 "!!document.getElementById('drop-zone');")
        wait_for("the page to load", lambda: self.execute(probe), timeout=timeout, interval=0.2)

    def reload_page(self, timeout=20.0):
        """Loads the page again (it then draws the queue the service holds) and
        waits for the new page, not the one that was there."""
        # The reload comes after this script has answered, and a probe that
        # meets the page while it unloads just tries again.
        self.execute("window.__old_page = true; setTimeout(() => location.reload(), 0); return true;")

        def loaded():
            try:
                return self.execute(
                    "return window.__old_page === undefined && document.readyState === 'complete' && "
                    "typeof window.nimbrel === 'object' && !!document.getElementById('drop-zone');")
            except WebDriverError as err:
                if "no such frame" in str(err) or "unload" in str(err):
                    return False
                raise
        wait_for("the page to load again", loaded, timeout=timeout, interval=0.2)

    def application_pids(self, binary):
        """The application processes this driver started."""
        target = os.path.realpath(binary)
        pids = []
        for pid in children(self.proc.pid):
            try:
                if os.path.realpath(f"/proc/{pid}/exe") == target:
                    pids.append(pid)
            except OSError:
                pass
        return pids

    def quit(self, binary=None):
        """Ends the session (the window closes), or kills the application."""
        pids = self.application_pids(binary) if binary else []
        if self.session is not None:
            try:
                self._request("DELETE", self._session_path(""), timeout=10)
            except (OSError, Failure) as err:
                print(f"note: ending the session failed: {err}", file=sys.stderr)
            self.session = None
        for pid in pids:
            kill_pid(pid)


def run(main):
    """Runs main(processes, tmp) with a deadline and a temporary folder; ends
    every started process; exits 0 on success and 1 on failure."""
    processes = Processes()
    tmp = tempfile.TemporaryDirectory(prefix="nimbrel-shell-")

    def on_alarm(signum, frame):
        raise Failure(f"the test did not finish within {TEST_DEADLINE} s")

    signal.signal(signal.SIGALRM, on_alarm)
    signal.alarm(TEST_DEADLINE)
    status = 0
    try:
        main(processes, tmp.name)
        print("PASS")
    except Exception as err:  # any failure, reported with its place
        traceback.print_exc()
        print(f"FAIL: {err}", file=sys.stderr)
        status = 1
    finally:
        signal.alarm(0)
        processes.stop_all()
        remove_folder(tmp)
    sys.exit(status)


def remove_folder(tmp):
    """Removes the test's temporary folder. A web process of the window may
    still be writing its shader cache there for a moment after it was told
    to end, so a folder that refills is tried again."""
    for _ in range(50):
        try:
            tmp.cleanup()
            return
        except OSError:
            time.sleep(0.1)
    tmp.cleanup()


@contextlib.contextmanager
def screen_on_failure(xvfb, out):
    """On failure the screen is kept as failure.png in `out`."""
    try:
        yield
    except Exception:
        xvfb.screenshot(os.path.join(out, "failure.png"))
        raise


@contextlib.contextmanager
def window_session(wd, xvfb, binary, out, on_end=None):
    """The body of a window test: on failure the screen is kept as
    failure.png, and the program and its WebDriver session always end.
    on_end() runs first, before the program is asked to end."""
    try:
        with screen_on_failure(xvfb, out):
            yield
    finally:
        if on_end:
            on_end()
        wd.quit(binary)


def process_ended(pid):
    """True once the process is gone or a zombie."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] == "Z"
    except OSError:
        return True


# A stand-in ExifTool around a shell function run() that does one command:
# the same function serves one-shot runs and the persistent mode.
STAY_OPEN_LOOP = r"""
if [ "$1" = "-stay_open" ]; then
  set --; skip=
  while IFS= read -r line; do
    case "$line" in
      -stay_open) exit 0 ;;
      -echo3|-echo4) skip=1 ;;
      -execute*)
        n=${line#-execute}; run "$@" </dev/null; st=$?
        printf '{status=%s}\n{ready%s}\n' "$st" "$n"; printf '{done%s}\n' "$n" >&2; set -- ;;
      *) if [ -n "$skip" ]; then skip=; else set -- "$@" "${line#\#\[CSTR\]}"; fi ;;
    esac
  done
  exit 0
fi
run "$@"
"""


# The focused control's id; a row of the queue counts as the queue.
ACTIVE = """const a = document.activeElement;
    if (!a) return null;
    return a.closest('#queue-grid') ? 'queue-grid' : (a.id || a.tagName);"""


def tab_to(wd, xvfb, window, target, key="Tab", most=30):
    """Presses Tab (or `key`) until the focus is on `target` (an id)."""
    for _ in range(most):
        if wd.execute(ACTIVE) == target:
            return
        xvfb.keys(window, key)
    check(wd.execute(ACTIVE) == target, f"Tab never reached {target}; the focus is on {wd.execute(ACTIVE)}")


def fake_exiftool(run_function):
    """The script of a stand-in ExifTool whose commands run `run_function`
    (shell text defining run())."""
    return "#!/bin/sh\n" + run_function.strip("\n") + "\n" + STAY_OPEN_LOOP.lstrip("\n")


def artifacts_dir(path, name):
    folder = os.path.join(path, name)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder, exist_ok=True)
    return folder
