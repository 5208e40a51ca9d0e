#!/usr/bin/env python3
"""Performance report of the desktop program, measured in its real window.

Usage (from the project root, with the program built):

    cmake --build build --target nimbrel clean_bench
    python3 bench/perf_report.py --build build [--inspect 1000] [--rows 10000] [--rows-add 1000]
                                 [--rows-clean 100] [--starts 5] [--cpp-benches] [--json results.json]

It runs the program under a private X server (Xvfb) through WebKitWebDriver
and prints one table:

- window start: from the program's process start to the page's load event,
  and to the first answer of the bridge to GetEngineStatus (median of --starts);
- --inspect files (copies of the photo and document fixtures, every writable
  format) added as a user adds them: Add Folder, the folder typed into the
  native dialog, until the status line reports them; then all of them
  cleaned to copies with the privacy profile: Select All, Clean, until
  "clean:done". Each against one ExifTool process over the same files (one
  read of all of them; one write of every copy with the removal arguments
  the program uses plus one read of every copy);
- a second window whose ExifTool is a stand-in (bench/replay_exiftool.py)
  that replays real readings in milliseconds, so that thousands of rows take
  seconds: --rows files added through Add Folder; GetFiles of those rows
  through the bridge; a redraw of every view (changed) until the next
  frame; a reload of the page until every row shows; then, with those rows
  queued, --rows-add more added through Add Folder and --rows-clean of them
  cleaned through the Clean button;
- for every add and clean in the window, the page's longest stall: the
  longest gap between the ticks of a 20 ms timer in the page, which a busy
  main thread delays;
- peak memory with the rows queued: the sum of VmHWM of the program and its
  WebKit processes.

--cpp-benches also runs the C++ benches inspect_bench and clean_bench (their
defaults) when they are built. The baseline's removal arguments come from
clean_bench --removal-args when it is built.

The defaults took about 2 minutes on two cores (3 with --cpp-benches); a quick look:
    python3 bench/perf_report.py --inspect 100 --rows 1000 --rows-add 100 --rows-clean 20 --starts 2
"""
import argparse
import json
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))

import e2e_support as e  # noqa: E402
from e2e_support import Failure, check, wait_for  # noqa: E402

DEADLINE = 40 * 60
# A privacy clean that keeps timestamps, as the program passed it when this
# was written; clean_bench --removal-args gives the current list.
PRIVACY_ARGS = [
    "-gps:all=", "-xmp:gps*=", "-city=", "-sub-location=", "-province-state=", "-state=", "-country=",
    "-country-primarylocationname=", "-country-primarylocationcode=", "-countrycode=", "-location=",
    "-hometowncity=", "-xmp:locationcreated=", "-xmp:locationshown=", "-author=", "-creator=", "-by-line=",
    "-artist=", "-xpauthor=", "-ownername=", "-lastmodifiedby=", "-rights=", "-credit=", "-copyright=",
    "-copyrightnotice=", "-make=", "-model=", "-ifd1:make=", "-ifd1:model=", "-serialnumber=", "-lensmodel=", "-lensserialnumber=", "-lensmake=",
    "-bodyserialnumber=", "-internalserialnumber=", "-cameraserialnumber=", "-makernotes:all=", "-software=",
    "-softwareversion=", "-historysoftwareagent=", "-creatortool=", "-producer=", "-applicationversion=",
    "-xmptoolkit=", "-company=", "-manager=", "-comment=", "-usercomment=", "-xpcomment=", "-description=",
    "-imagedescription=", "-caption-abstract=", "-xmp:description=", "-subject=", "-keywords=", "-xpsubject=",
    "-xpkeywords="
]
READ_ARGS = ["-json", "-G1", "-a", "-charset", "filename=utf8"]
# The files of the real window, in turn: every format the program can clean.
ROTATION = ["photo.jpg", "portrait.jpg", "photo.png", "place.jpg", "photo.tif", "photo.webp", "makernotes.jpg",
            "photo.heic", "portrait.png", "doc.pdf", "portrait.tif", "portrait.webp", "portrait.heic", "srgb.jpg"]
# The page's timer for stalls, in milliseconds.
TICK_MS = 20


def log(text):
    print(text, file=sys.stderr, flush=True)


# ---------- files ----------

def files_text(count):
    """A count of files as the window writes it: "1 file", "10,000 files"."""
    return f"{count:,} file" if count == 1 else f"{count:,} files"


def fixture(name):
    return os.path.join(ROOT, "tests", "fixtures", name)


def copies(sources, folder, count):
    """`count` copies of the fixtures `sources`, in turn, in a new folder."""
    os.makedirs(folder, exist_ok=True)
    paths = []
    for i in range(count):
        source = sources[i % len(sources)]
        path = os.path.join(folder, f"img_{i:05d}{os.path.splitext(source)[1]}")
        shutil.copyfile(fixture(source), path)
        paths.append(path)
    return paths


def reading(exiftool, path):
    done = subprocess.run([exiftool, *READ_ARGS, path], capture_output=True, text=True, timeout=60, check=True)
    found = json.loads(done.stdout)
    found[0]["SourceFile"] = "@SOURCE@"
    return found


def replay_exiftool(exiftool, folder):
    """A program that answers as ExifTool does for photo.jpg and its cleaned
    copy, in milliseconds (bench/replay_exiftool.py)."""
    cleaned = os.path.join(folder, "cleaned.jpg")
    subprocess.run([exiftool, "-q", "-all=", "-o", cleaned, fixture("photo.jpg")], check=True, timeout=60)
    config = os.path.join(folder, "replay.json")
    with open(config, "w", encoding="utf-8") as f:
        json.dump({"version": e.exiftool_version(exiftool), "original": reading(exiftool, fixture("photo.jpg")),
                   "cleaned": reading(exiftool, cleaned), "cleaned_file": cleaned}, f, ensure_ascii=False)
    script = os.path.join(folder, "exiftool")
    with open(script, "w") as f:
        f.write(f'#!/bin/sh\nexec "{sys.executable}" "{os.path.join(HERE, "replay_exiftool.py")}" "{config}" "$@"\n')
    os.chmod(script, 0o755)
    return script


def private_home(folder, output):
    """A home whose settings name `output` as the last output folder, so that
    Clean asks for no folder."""
    settings = os.path.join(folder, ".config", "Nimbrel")
    os.makedirs(settings, exist_ok=True)
    with open(os.path.join(settings, "settings.json"), "w", encoding="utf-8") as f:
        json.dump({"defaultProfile": "privacy", "outputFolder": "", "suffix": "_clean", "replaceOriginal": False,
                   "preserveTimestamps": True, "lastOutputFolder": output}, f)
    return folder


# ---------- processes ----------

def process_start_epoch(pid):
    """When a process started, in seconds since the epoch (10 ms resolution)."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    started = int(fields[19]) / os.sysconf("SC_CLK_TCK")  # field 22: start time after boot
    return time.time() - (time.clock_gettime(time.CLOCK_BOOTTIME) - started)


def descendants(pid):
    found, todo = [], [pid]
    while todo:
        kids = e.h.children(todo.pop())
        found += kids
        todo += kids
    return found


def status_kb(pid, key):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith(key + ":"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def process_name(pid):
    """The program's file name (the kernel's own name is cut at 15 characters)."""
    command = e.h.cmdline(pid)
    return os.path.basename(command[0]) if command else ""


def memory(app_pid):
    """Peak and current resident memory (kB) of the program and its WebKit processes."""
    parts = [("nimbrel", app_pid)]
    for pid in descendants(app_pid):
        name = process_name(pid)
        if name.startswith("WebKit"):
            parts.append((name, pid))
    return [(name, pid, status_kb(pid, "VmHWM"), status_kb(pid, "VmRSS")) for name, pid in parts]


# ---------- the window ----------

STALL_START = """
    clearInterval(window.__stallTimer);
    window.__stall = { max: 0, over: 0, last: performance.now() };
    window.__stallTimer = setInterval(() => {
      const now = performance.now();
      const gap = now - window.__stall.last;
      window.__stall.last = now;
      window.__stall.max = Math.max(window.__stall.max, gap);
      if (gap > 100 + arguments[0]) window.__stall.over += 1;
    }, arguments[0]);
    return true;"""
STALL_END = """
    clearInterval(window.__stallTimer);
    const s = window.__stall;
    return { max: Math.max(s.max, performance.now() - s.last), over: s.over };"""


class Window:
    def __init__(self, processes, xvfb, home, binary, log_path, exiftool=None):
        env = e.h.private_environment(xvfb, home)
        if exiftool:
            env["NIMBREL_EXIFTOOL_PATH"] = exiftool
        self.binary = binary
        self.xvfb = xvfb
        self.wd = e.Session(processes, env, log_path)
        self.wd.start(binary)
        self.wd.wait_for_page()
        # A page busy with thousands of rows answers late.
        self.wd.set_script_timeout(1800)
        pids = self.wd.application_pids(binary)
        check(len(pids) == 1, f"program processes: {pids}")
        self.pid = pids[0]
        self.listen_for_clean_done()

    def listen_for_clean_done(self):
        """Records the end of a clean in the page (a reload drops the listener)."""
        self.wd.execute("""
            window.__cleanDone = null;
            window.nimbrel.on('clean:done', (done) => {
              const results = (done && done.results) || [];
              window.__cleanDone = { at: performance.now(), total: results.length,
                                     ok: results.filter((r) => r.success).length,
                                     error: (results.find((r) => !r.success) || {}).error || '' };
            });
            return true;""")

    def page(self, script, *args, timeout=120):
        """A script in the page, waiting as long as a busy page needs."""
        return self.wd.execute(script, *args, timeout=timeout)

    def add_folder(self, folder, count, timeout=1800):
        """Add Folder with `folder` typed into the dialog, until the status line
        reports `count` files: (seconds from Return, longest stall in ms, stalls over 100 ms)."""
        self.page("document.getElementById('btn-add-folder').click(); return true;")
        e.dialog(self.xvfb, "Add folder")
        e.type_location(self.xvfb, folder + "/")
        self.page(STALL_START, TICK_MS)
        start = time.monotonic()
        e.keys(self.xvfb, "Return")
        expected = f"Added {files_text(count)}."
        wait_for(expected, lambda: (self.wd.status() or "").startswith(expected), timeout=timeout, interval=0.1)
        seconds = time.monotonic() - start
        stall = self.page(STALL_END)
        return seconds, stall["max"], stall["over"]

    def clean_ticked(self, count, timeout=3600):
        """Clean of the ticked rows (to the settings' output folder) until
        "clean:done": (seconds, longest stall in ms, stalls over 100 ms)."""
        # The button follows the ticks with the next frame: a click before
        # then does nothing, and the wait below would last its whole timeout.
        wait_for("the Clean button", lambda: self.page("return !document.getElementById('btn-clean').disabled;"),
                 timeout=30, interval=0.05)
        self.page(STALL_START, TICK_MS)
        self.page("""
            window.__cleanDone = null;
            window.__cleanStart = performance.now();
            document.getElementById('btn-clean').click();
            return true;""")
        done = wait_for("clean:done", lambda: self.page("return window.__cleanDone;", timeout=timeout),
                        timeout=timeout, interval=0.2)
        seconds = (done["at"] - self.page("return window.__cleanStart;")) / 1000
        stall = self.page(STALL_END)
        check(done["ok"] == done["total"] == count, f"cleaned {done['ok']} of {count}: {done['error']}")
        return seconds, stall["max"], stall["over"]

    def tick_first(self, count):
        """Ticks the first `count` rows' boxes, as a user clicks them: only
        the rows near the visible part are in the document, so the list is
        scrolled down a page at a time."""
        ticked = self.wd.execute_async("""
            const [count, done] = [arguments[0], arguments[arguments.length - 1]];
            const scroller = document.querySelector('.queue-scroll');
            // The table follows the scroll position with the next frame.
            const frame = () => new Promise((resolve) => {
              requestAnimationFrame(() => setTimeout(resolve, 0));
              setTimeout(resolve, 600);
            });
            (async () => {
              const seen = new Set();
              scroller.scrollTop = 0;
              await frame();
              for (let page = 0; page < 10000 && seen.size < count; page += 1) {
                for (const tr of document.querySelectorAll('#queue-body tr')) {
                  const at = Number(tr.getAttribute('aria-rowindex')) - 2;
                  if (at >= count || seen.has(at)) continue;
                  const box = tr.querySelector('input[type="checkbox"]');
                  if (!box.checked) box.click();
                  seen.add(at);
                }
                scroller.scrollTop += scroller.clientHeight;
                await frame();
              }
              scroller.scrollTop = 0;
              done(seen.size);
            })().catch((err) => done(String(err)));""", count, timeout=300)
        check(ticked == count, f"ticked {ticked} of {count} rows")

    def close(self):
        self.wd.quit(self.binary)


def median_start(processes, xvfb, tmp, binary, runs, out):
    """Process start to the page's load event, and to the bridge's first GetEngineStatus answer."""
    to_load, to_answer = [], []
    for run in range(runs):
        env = e.h.private_environment(xvfb, os.path.join(tmp, f"home-start-{run}"))
        wd = e.Session(processes, env, os.path.join(out, f"webdriver-start-{run}.log"))
        try:
            wd.start(binary)
            pid = wd.application_pids(binary)[0]
            started = process_start_epoch(pid)
            status = wait_for("the bridge to answer", lambda: _engine_status(wd), timeout=30, interval=0.01)
            answered = time.time()
            check(status.get("ready"), f"engine not ready: {status}")
            load_end = wd.execute("const n = performance.getEntriesByType('navigation')[0];"
                                  "return performance.timeOrigin + n.loadEventEnd;") / 1000
            to_load.append(load_end - started)
            to_answer.append(answered - started)
        finally:
            wd.quit(binary)
            e.h.stop_group(wd.proc)
    return statistics.median(to_load), statistics.median(to_answer)


def _engine_status(wd):
    try:
        answer = wd.execute_async("""
            const done = arguments[arguments.length - 1];
            if (!window.nimbrel || document.readyState !== 'complete') { done(null); return; }
            window.nimbrel.call('GetEngineStatus').then((s) => done(s), () => done(null));""", timeout=10)
    except Failure:
        return None
    return answer


# ---------- one ExifTool process ----------

def batch(exiftool, args):
    start = time.monotonic()
    done = subprocess.run([exiftool, *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=1800)
    seconds = time.monotonic() - start
    check(done.returncode == 0, f"exiftool failed: {done.stderr.decode(errors='replace')[-500:]}")
    return seconds, done.stdout


def batch_read(exiftool, paths):
    seconds, out = batch(exiftool, [*READ_ARGS, *paths])
    check(len(json.loads(out)) == len(paths), "the batch read missed files")
    return seconds


def batch_clean(exiftool, removal, paths, folder):
    """One process writing every copy, one reading every copy."""
    written, _ = batch(exiftool, [*removal, "-o", os.path.join(folder, "%f_clean.%e"), "-charset", "filename=utf8",
                                  *paths])
    outputs = [os.path.join(folder, f"{os.path.splitext(os.path.basename(p))[0]}_clean{os.path.splitext(p)[1]}")
               for p in paths]
    return written + batch_read(exiftool, outputs)


def removal_args(build):
    for program in (os.path.join(build, "clean_bench"), os.path.join(build, "bench", "clean_bench")):
        if os.access(program, os.X_OK):
            done = subprocess.run([program, "--removal-args"], capture_output=True, text=True, timeout=30)
            if done.returncode == 0 and done.stdout.strip():
                return done.stdout.split("\n")[:-1], "clean_bench --removal-args"
    return PRIVACY_ARGS, "a fixed list (clean_bench is not built)"


# ---------- measures ----------

def add_and_clean(window, exiftool, removal, tmp, count):
    """Add Folder of `count` files and a clean of all of them, each against one ExifTool process."""
    paths = copies(ROTATION, os.path.join(tmp, "inspect"), count)
    # Warms the page cache for both sides alike.
    batch_read(exiftool, paths)
    log(f"  adding {count} files through the window")
    add = window.add_folder(os.path.join(tmp, "inspect"), count)
    add_batch = batch_read(exiftool, paths)
    log(f"  cleaning {count} files through the window")
    window.page("document.getElementById('select-all').click(); return true;")
    clean = window.clean_ticked(count)
    clean_batch = batch_clean(exiftool, removal, paths, os.path.join(tmp, "batch-cleaned"))
    return add, add_batch, clean, clean_batch


RENDER = """
    const done = arguments[arguments.length - 1];
    (async () => {
      const { changed, state } = await import('/assets/state.js');
      if (typeof changed !== 'function' || !state) { done({ failed: 'no changed in state.js' }); return; }
      const frame = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
      const t1 = performance.now();
      changed();
      const t2 = performance.now();
      await frame();
      done({ render: t2 - t1, toFrame: performance.now() - t1 });
    })().catch((err) => done({ failed: String(err) }));
"""
GET_FILES = """
    const done = arguments[arguments.length - 1];
    const t0 = performance.now();
    window.nimbrel.call('GetFiles').then(
      (files) => done({ ms: performance.now() - t0, count: files.length }),
      (err) => done({ failed: String(err && err.message) }));
"""


def page_with_rows(window, tmp, count, more, cleaned, runs=3):
    figures = {}
    copies(["photo.jpg"], os.path.join(tmp, "rows"), count)
    copies(["photo.jpg"], os.path.join(tmp, "rows-more"), more)
    log(f"  adding {count} rows through the window")
    figures["add"] = window.add_folder(os.path.join(tmp, "rows"), count)

    calls = [window.wd.execute_async(GET_FILES, timeout=300) for _ in range(runs)]
    check(all("failed" not in c and c["count"] == count for c in calls), f"GetFiles: {calls}")
    figures["get_files_ms"] = statistics.median(c["ms"] for c in calls)
    renders = [window.wd.execute_async(RENDER, timeout=300) for _ in range(runs)]
    figures["render"] = (None if any("failed" in r for r in renders) else
                         {key: statistics.median(r[key] for r in renders) for key in ("render", "toFrame")})
    if figures["render"] is None:
        log(f"  note: the redraw not measured: {renders[0].get('failed')}")
    # A reload starts the page over: settings, engine status, GetFiles and the table.
    reloads = []
    for _ in range(2):
        window.page("window.__benchOld = true; setTimeout(() => location.reload(), 0); return true;")
        wait_for("the new page", lambda: _reloaded(window.wd), timeout=60, interval=0.05)
        shown = wait_for("every row", lambda: _rows_shown(window.wd, count), timeout=300, interval=0.02)
        reloads.append(shown)
    figures["reload_ms"] = statistics.median(reloads)
    window.listen_for_clean_done()

    log(f"  adding {more} more rows through the window, {count} queued")
    figures["add_more"] = window.add_folder(os.path.join(tmp, "rows-more"), more)
    log(f"  cleaning {cleaned} rows through the window, {count + more} queued")
    window.tick_first(cleaned)
    figures["clean"] = window.clean_ticked(cleaned)
    figures["memory"] = memory(window.pid)
    return figures


def _reloaded(wd):
    try:
        return wd.execute("return !window.__benchOld && document.readyState === 'complete';")
    except Failure:
        return False


def _rows_shown(wd, count):
    """The time in the page once the queue's summary counts every row ("10,000 files, 10,000 inspectable")."""
    try:
        return wd.execute("const s = document.getElementById('queue-summary').textContent;"
                          "return s.startsWith(arguments[0] + ',') ? performance.now() : null;", files_text(count))
    except Failure:
        return None


def cpp_bench(build, name):
    found = [p for p in (os.path.join(build, name), os.path.join(build, "bench", name)) if os.access(p, os.X_OK)]
    if not found:
        return f"{name}: not built (cmake --build {build} --target {name})"
    done = subprocess.run([found[0]], capture_output=True, text=True, timeout=900, cwd=ROOT)
    lines = (done.stdout.strip() or done.stderr.strip()).splitlines()
    # A bench prints a figure per set: its ratios and cancel times, each a
    # line of its own; a failed set says so on standard error.
    figures = [line for line in lines if " ratio " in line or " stopped in " in line] or lines[-1:]
    if done.returncode != 0:
        figures += [f"exit {done.returncode}"] + done.stderr.strip().splitlines()[-3:]
    return f"{name}: " + "; ".join(figures)


# ---------- report ----------

def seconds(value):
    return f"{value:.1f} s"


def ms(value):
    return f"{value * 1000:.0f} ms" if value < 10 else seconds(value)


def stall(figure):
    _, longest, over = figure
    return f"longest stall {longest:.0f} ms, {over} over 100 ms"


def table(rows):
    widths = [max(len(str(r[i])) for r in rows) for i in range(len(rows[0]))]
    lines = []
    for n, row in enumerate(rows):
        lines.append("  ".join(str(c).ljust(w) for c, w in zip(row, widths)).rstrip())
        if n == 0:
            lines.append("  ".join("-" * w for w in widths))
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default="build", help="the build tree holding nimbrel")
    parser.add_argument("--inspect", type=int, default=1000, help="files added and cleaned with real ExifTool")
    parser.add_argument("--rows", type=int, default=10000, help="rows queued through the stand-in ExifTool")
    parser.add_argument("--rows-add", type=int, default=1000, help="rows added with --rows queued")
    parser.add_argument("--rows-clean", type=int, default=100, help="rows cleaned with --rows queued")
    parser.add_argument("--starts", type=int, default=5)
    parser.add_argument("--cpp-benches", action="store_true")
    parser.add_argument("--json", help="also write the figures to this file")
    args = parser.parse_args()
    check(min(args.inspect, args.rows, args.rows_add, args.rows_clean, args.starts) > 0, "sizes must be positive")
    check(args.rows_clean <= args.rows, "--rows-clean cannot exceed --rows")
    build = os.path.abspath(args.build)
    binary = os.path.join(build, "nimbrel")
    exiftool = os.path.join(build, "exiftool", "exiftool")
    check(os.access(binary, os.X_OK),
          f"no program at {binary}: build it first (cmake --build {args.build} --target nimbrel)")
    removal, removal_source = removal_args(build)

    processes = e.h.Processes()
    tmp = tempfile.TemporaryDirectory(prefix="nimbrel-perf-")

    def on_alarm(signum, frame):
        raise Failure(f"the report did not finish within {DEADLINE} s")
    signal.signal(signal.SIGALRM, on_alarm)
    signal.alarm(DEADLINE)
    began = time.monotonic()
    try:
        out = os.path.join(tmp.name, "logs")
        os.makedirs(out)
        xvfb = e.h.Xvfb(processes)
        version = e.exiftool_version(exiftool)

        log(f"window start, {args.starts} runs")
        to_load, to_answer = median_start(processes, xvfb, tmp.name, binary, args.starts, out)

        log(f"adding and cleaning {args.inspect} files")
        home = private_home(os.path.join(tmp.name, "home"), os.path.join(tmp.name, "cleaned"))
        window = Window(processes, xvfb, home, binary, os.path.join(out, "wd.log"))
        try:
            add, add_batch, clean, clean_batch = add_and_clean(window, exiftool, removal, tmp.name, args.inspect)
        finally:
            window.close()

        log(f"the page with {args.rows} queued rows")
        stand_in = replay_exiftool(exiftool, tmp.name)
        home = private_home(os.path.join(tmp.name, "home-rows"), os.path.join(tmp.name, "rows-cleaned"))
        window = Window(processes, xvfb, home, binary, os.path.join(out, "wd-rows.log"), exiftool=stand_in)
        try:
            rows = page_with_rows(window, tmp.name, args.rows, args.rows_add, args.rows_clean)
        finally:
            window.close()
        cpp = []
        if args.cpp_benches:
            log("C++ benches")
            cpp = [cpp_bench(build, "inspect_bench"), cpp_bench(build, "clean_bench")]
    finally:
        signal.alarm(0)
        processes.stop_all()
        tmp.cleanup()

    n, r = args.inspect, args.rows
    parts = rows["memory"]
    peak_total = sum(peak for _, _, peak, _ in parts) / 1024
    rss_total = sum(rss for _, _, _, rss in parts) / 1024
    render = rows["render"]
    report = [
        ("Measure", "Nimbrel", "One ExifTool process", "Ratio"),
        (f"Window start to page load event (median of {args.starts})", ms(to_load), "", ""),
        (f"Window start to first GetEngineStatus answer (median of {args.starts})", ms(to_answer), "", ""),
        (f"Add Folder of {n} files (Return in the dialog to the status line)",
         f"{seconds(add[0])} ({n / add[0]:.0f} files/s)", f"{seconds(add_batch)} ({n / add_batch:.0f} files/s)",
         f"{add[0] / add_batch:.2f}"),
        (f"  page during that add", stall(add), "", ""),
        (f"Clean {n} files, privacy, to copies (Clean to clean:done)",
         f"{seconds(clean[0])} ({n / clean[0]:.1f} files/s)",
         f"{seconds(clean_batch)} ({n / clean_batch:.1f} files/s)", f"{clean[0] / clean_batch:.2f}"),
        (f"  page during that clean", stall(clean), "", ""),
        (f"Add Folder of {r} rows (stand-in ExifTool)", seconds(rows["add"][0]), "", ""),
        (f"  page during that add", stall(rows["add"]), "", ""),
        (f"{r} rows: GetFiles through the bridge (median of 3)", f"{rows['get_files_ms']:.0f} ms", "", ""),
        (f"{r} rows: redraw (median of 3)", f"{render['render']:.0f} ms" if render else "n/a", "", ""),
        (f"{r} rows: redraw to next frame (median of 3)", f"{render['toFrame']:.0f} ms" if render else "n/a",
         "", ""),
        (f"{r} rows: page reload to every row shown (median of 2)", f"{rows['reload_ms']:.0f} ms", "", ""),
        (f"Add Folder of {args.rows_add} more with {r} queued", seconds(rows["add_more"][0]), "", ""),
        (f"  page during that add", stall(rows["add_more"]), "", ""),
        (f"Clean {args.rows_clean} rows with {r + args.rows_add} queued", seconds(rows["clean"][0]), "", ""),
        (f"  page during that clean", stall(rows["clean"]), "", ""),
        (f"Peak memory with {r + args.rows_add} queued rows (sum of VmHWM)", f"{peak_total:.0f} MB", "", ""),
    ]
    print(f"Nimbrel performance report: ExifTool {version}, {os.cpu_count()} CPUs, "
          f"load average {os.getloadavg()[0]:.2f}, {time.monotonic() - began:.0f} s")
    print(table(report))
    print("Peak memory by process: " + ", ".join(f"{name} {peak / 1024:.0f} MB" for name, _, peak, _ in parts)
          + f" (resident at the end: {rss_total:.0f} MB)")
    print(f"Stalls: the longest gap between ticks of a {TICK_MS} ms timer in the page. "
          f"Removal arguments of the baseline: {removal_source}.")
    for line in cpp:
        print(line)
    if args.json:
        figures = {
            "start_to_load_s": to_load, "start_to_engine_status_s": to_answer,
            "add_s": add[0], "add_stall_ms": add[1], "add_batch_s": add_batch,
            "clean_s": clean[0], "clean_stall_ms": clean[1], "clean_batch_s": clean_batch,
            "rows_add_s": rows["add"][0], "rows_add_stall_ms": rows["add"][1],
            "rows_getfiles_ms": rows["get_files_ms"], "rows_render": render, "rows_reload_ms": rows["reload_ms"],
            "rows_add_more_s": rows["add_more"][0], "rows_add_more_stall_ms": rows["add_more"][1],
            "rows_clean_s": rows["clean"][0], "rows_clean_stall_ms": rows["clean"][1],
            "memory_kb": {f"{name} ({pid})": peak for name, pid, peak, _ in parts},
        }
        with open(args.json, "w") as f:
            json.dump(figures, f, indent=2)


if __name__ == "__main__":
    try:
        main()
    except Failure as err:
        print(f"Error: {err}", file=sys.stderr)
        sys.exit(1)
