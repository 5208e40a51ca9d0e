#!/usr/bin/env python3
"""Performance report of the desktop program, measured in its real window.

Usage (from the project root, with the program built):

    ninja -C build nimbrel
    python3 bench/perf_report.py --build build [--inspect 500] [--clean 200] [--rows 2000]
                                 [--starts 5] [--cpp-benches] [--json results.json]

It runs the program under a private X server (Xvfb) through WebKitWebDriver,
on generated copies of tests/fixtures/photo.jpg, and prints one table:

- window start: from the program's process start to the page's load event,
  and to the first answer of the bridge to GetEngineStatus (median of --starts);
- inspecting --inspect files: AddPaths through the bridge, 25 files a call
  (timed inside the page), against plain ExifTool reads, one process per file,
  one after another;
- cleaning --clean of those files to copies with the privacy profile:
  StartClean until "clean:done" (timed inside the page) against plain
  ExifTool writes with the same removal arguments, each followed by a read;
  both comparisons alternate in chunks, so machine load falls on both sides;
  the files are the same for both sides and the timings add up the chunks;
- the page with --rows queued files: GetFiles through the bridge, renderQueue
  until the next animation frame, and a reload of the page until every row
  shows;
- peak memory with --rows queued files: the sum of VmHWM of the program and
  its WebKit processes.

The --rows files are queued in a second window whose ExifTool is a stand-in
that replays the real reading of photo.jpg (same records, milliseconds per
file), so that queuing them takes seconds instead of many minutes.
--cpp-benches also runs the C++ benches inspect_bench and clean_bench (small
sizes) when they are built (ninja -C build inspect_bench clean_bench).
The whole run takes about 8 to 10 minutes with the defaults on two cores.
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

DEADLINE = 20 * 60
# Files per call: short calls keep each WebDriver wait well inside its limit.
CHUNK_INSPECT = 25
CHUNK_ROWS = 200
CHUNK_CLEAN = 50
# The removal arguments of a privacy clean that keeps timestamps, as the
# program passes them to ExifTool.
PRIVACY_ARGS = [
    "-gps:all=", "-xmp:gps*=",
    "-author=", "-creator=", "-by-line=", "-artist=", "-xpauthor=", "-ownername=", "-lastmodifiedby=", "-rights=",
    "-credit=",
    "-make=", "-model=", "-serialnumber=", "-lensmodel=", "-lensserialnumber=", "-lensmake=", "-bodyserialnumber=",
    "-internalserialnumber=", "-cameraserialnumber=",
    "-software=", "-softwareversion=", "-historysoftwareagent=", "-creatortool=", "-producer=",
    "-applicationversion=", "-xmptoolkit=",
    "-company=", "-manager=",
    "-comment=", "-usercomment=", "-xpcomment=", "-description=", "-imagedescription=", "-caption-abstract=",
    "-xmp:description=", "-subject=", "-keywords=", "-xpsubject=", "-xpkeywords=",
]
READ_ARGS = ["-json", "-G1", "-a", "-charset", "filename=utf8"]

STAND_IN = """#!/bin/sh
# Replays one real reading of photo.jpg for any file; answers -ver like ExifTool.
if [ "$1" = "-ver" ]; then echo "{version}"; exit 0; fi
for last; do :; done
exec sed "s|@SOURCE@|$last|" "{reading}"
"""


def log(text):
    print(text, file=sys.stderr, flush=True)


# ---------- files ----------

def copies(photo, folder, count, first=0):
    os.makedirs(folder, exist_ok=True)
    paths = []
    for i in range(first, first + count):
        path = os.path.join(folder, f"img_{i:04d}.jpg")
        shutil.copyfile(photo, path)
        paths.append(path)
    return paths


def stand_in_exiftool(exiftool, photo, folder):
    """A script that answers as ExifTool does for photo.jpg, in milliseconds."""
    done = subprocess.run([exiftool, *READ_ARGS, photo], capture_output=True, text=True, timeout=60, check=True)
    reading = json.loads(done.stdout)
    reading[0]["SourceFile"] = "@SOURCE@"
    with open(os.path.join(folder, "reading.json"), "w", encoding="utf-8") as f:
        json.dump(reading, f, ensure_ascii=False)
    script = os.path.join(folder, "exiftool")
    with open(script, "w") as f:
        f.write(STAND_IN.format(version=e.exiftool_version(exiftool), reading=os.path.join(folder, "reading.json")))
    os.chmod(script, 0o755)
    return script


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

class Window:
    def __init__(self, processes, xvfb, home, binary, log_path, exiftool=None):
        env = e.h.private_environment(xvfb, home)
        if exiftool:
            env["NIMBREL_EXIFTOOL_PATH"] = exiftool
        self.binary = binary
        self.wd = e.Session(processes, env, log_path)
        self.wd.start(binary)
        self.wd.wait_for_page()
        # Hundreds of files take longer than the session's usual limit for a script.
        self.wd.set_script_timeout(900)
        pids = self.wd.application_pids(binary)
        check(len(pids) == 1, f"program processes: {pids}")
        self.pid = pids[0]

    def alive(self):
        return os.path.exists(f"/proc/{self.pid}") and not e.process_ended(self.pid)

    def timed_call(self, method, *args, timeout=600):
        """Calls a service method inside the page; returns (milliseconds, result length or value)."""
        try:
            answer = self._timed_call(method, args, timeout)
        except Failure:
            if not self.alive():
                raise Failure(f"the program ended during {method}") from None
            raise
        check("failed" not in answer, f"{method} failed: {answer.get('failed')}")
        return answer

    def _timed_call(self, method, args, timeout):
        return self.wd.execute_async("""
            const [method, args, done] = [arguments[0], arguments[1], arguments[arguments.length - 1]];
            const t0 = performance.now();
            window.nimbrel.call(method, ...args).then(
              (value) => done({ ms: performance.now() - t0, count: Array.isArray(value) ? value.length : null,
                                ids: Array.isArray(value) ? value.map((r) => r && r.id) : null }),
              (err) => done({ failed: String(err && err.message) }));
        """, method, list(args), timeout=timeout)

    def timed_clean(self, ids, output, timeout=600):
        """StartClean of `ids` to copies (privacy) until "clean:done"; milliseconds and results."""
        self.wd.execute("""
            window.__bench = { done: null };
            if (!window.__benchListening) {
              window.__benchListening = true;
              window.nimbrel.on('clean:done', (results) => {
                window.__bench.done = { ms: performance.now() - window.__bench.t0,
                                        ok: (results || []).filter((r) => r.success).length,
                                        total: (results || []).length };
              });
            }
            return true;""")
        request = {"fileIds": ids, "profile": "privacy", "outputFolder": output, "suffix": "_clean",
                   "replaceOriginal": False, "preserveTimestamps": True}
        started = self.wd.execute_async("""
            const [request, done] = [arguments[0], arguments[arguments.length - 1]];
            window.__bench.t0 = performance.now();
            window.nimbrel.call('StartClean', request).then(() => done(''), (err) => done(String(err.message)));
        """, request)
        check(started == "", f"StartClean failed: {started}")
        return wait_for("clean:done", lambda: self.wd.execute("return window.__bench.done;"),
                        timeout=timeout, interval=0.2)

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


# ---------- plain ExifTool ----------

def plain(exiftool, args):
    done = subprocess.run([exiftool, *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
    check(done.returncode == 0, f"exiftool {' '.join(args[-3:])} failed: {done.stderr.decode(errors='replace')}")


def plain_reads(exiftool, paths):
    start = time.monotonic()
    for path in paths:
        plain(exiftool, [*READ_ARGS, path])
    return time.monotonic() - start


def plain_cleans(exiftool, paths, folder):
    os.makedirs(folder, exist_ok=True)
    start = time.monotonic()
    for path in paths:
        output = os.path.join(folder, os.path.basename(path).replace(".jpg", "_clean.jpg"))
        plain(exiftool, [*PRIVACY_ARGS, "-o", output, "-charset", "filename=utf8", path])
        plain(exiftool, [*READ_ARGS, output])
    return time.monotonic() - start


# ---------- measures ----------

def inspect_and_clean(window, exiftool, photo, tmp, inspect_count, clean_count):
    ours_inspect = plain_inspect = 0.0
    ids, sources = [], []
    done = 0
    chunk_no = 0
    while done < inspect_count:
        size = min(CHUNK_INSPECT, inspect_count - done)
        folder = os.path.join(tmp, "inspect", f"chunk_{chunk_no:02d}")
        paths = copies(photo, folder, size, first=done)
        # Alternate which side goes first, so both see the same warm caches.
        if chunk_no % 2 == 0:
            answer = window.timed_call("AddPaths", [folder])
            plain_inspect += plain_reads(exiftool, paths)
        else:
            plain_inspect += plain_reads(exiftool, paths)
            answer = window.timed_call("AddPaths", [folder])
        check(answer["count"] == size, f"AddPaths queued {answer['count']} of {size}")
        ours_inspect += answer["ms"] / 1000
        ids += answer["ids"]
        sources += paths
        done += size
        chunk_no += 1
        log(f"  inspected {done}/{inspect_count}")

    ours_clean = plain_clean = 0.0
    done = 0
    chunk_no = 0
    while done < clean_count:
        size = min(CHUNK_CLEAN, clean_count - done)
        chunk_ids, chunk_paths = ids[done:done + size], sources[done:done + size]
        if chunk_no % 2 == 0:
            result = window.timed_clean(chunk_ids, os.path.join(tmp, "cleaned"))
            plain_clean += plain_cleans(exiftool, chunk_paths, os.path.join(tmp, "plain-cleaned"))
        else:
            plain_clean += plain_cleans(exiftool, chunk_paths, os.path.join(tmp, "plain-cleaned"))
            result = window.timed_clean(chunk_ids, os.path.join(tmp, "cleaned"))
        check(result["ok"] == size == result["total"], f"clean: {result}")
        ours_clean += result["ms"] / 1000
        done += size
        chunk_no += 1
        log(f"  cleaned {done}/{clean_count}")
    return ours_inspect, plain_inspect, ours_clean, plain_clean


RENDER = """
    const done = arguments[arguments.length - 1];
    (async () => {
      const [{ renderQueue }, { state }] = await Promise.all([import('/assets/controller.js'), import('/assets/state.js')]);
      const frame = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
      state.rows = [];
      renderQueue();
      await frame();
      const t0 = performance.now();
      const files = await window.nimbrel.call('GetFiles');
      const t1 = performance.now();
      state.rows = files;
      renderQueue();
      const t2 = performance.now();
      await frame();
      const t3 = performance.now();
      done({ getFiles: t1 - t0, render: t2 - t1, toFrame: t3 - t1,
             rows: document.querySelectorAll('#queue-body tr').length });
    })().catch((err) => done({ failed: String(err) }));
"""


def page_with_rows(window, photo, tmp, count, runs=2):
    queued = 0.0
    for first in range(0, count, CHUNK_ROWS):
        folder = os.path.join(tmp, "rows", f"chunk_{first:05d}")
        size = min(CHUNK_ROWS, count - first)
        copies(photo, folder, size, first=first)
        answer = window.timed_call("AddPaths", [folder])
        check(answer["count"] == size, f"queued {answer['count']} of {size}")
        queued += answer["ms"] / 1000
    renders = []
    for _ in range(runs):
        result = window.wd.execute_async(RENDER, timeout=120)
        check("failed" not in result and result["rows"] == count, f"render: {result}")
        renders.append(result)
    # A reload starts the page over: settings, engine status, GetFiles and the table.
    reloads = []
    for _ in range(runs):
        window.wd.execute("window.__benchOld = true; setTimeout(() => location.reload(), 0); return true;")
        wait_for("the new page", lambda: _reloaded(window.wd), timeout=30, interval=0.05)
        shown = wait_for("every row", lambda: _rows_shown(window.wd, count), timeout=120, interval=0.02)
        reloads.append(shown)
    return ({key: statistics.median(r[key] for r in renders) for key in ("getFiles", "render", "toFrame")},
            statistics.median(reloads), queued)


def _reloaded(wd):
    try:
        return wd.execute("return !window.__benchOld;")
    except Failure:
        return False


def _rows_shown(wd, count):
    try:
        return wd.execute("return document.querySelectorAll('#queue-body tr').length === arguments[0] ? "
                          "performance.now() : null;", count)
    except Failure:
        return None


def cpp_bench(build, name, args):
    found = [p for p in (os.path.join(build, name), os.path.join(build, "bench", name)) if os.access(p, os.X_OK)]
    program = found[0] if found else None
    if not program:
        return f"{name}: not built (ninja -C {build} {name})"
    done = subprocess.run([program, *args], capture_output=True, text=True, timeout=600, cwd=ROOT)
    lines = (done.stdout.strip() or done.stderr.strip()).splitlines()
    return f"{name} {' '.join(args)}: " + (lines[-1] if lines else f"exit {done.returncode}")


# ---------- report ----------

def seconds(value):
    return f"{value:.1f} s"


def ms(value):
    return f"{value * 1000:.0f} ms" if value < 10 else seconds(value)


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
    parser.add_argument("--inspect", type=int, default=500)
    parser.add_argument("--clean", type=int, default=200)
    parser.add_argument("--rows", type=int, default=2000)
    parser.add_argument("--starts", type=int, default=5)
    parser.add_argument("--cpp-benches", action="store_true")
    parser.add_argument("--json", help="also write the figures to this file")
    args = parser.parse_args()
    check(args.clean <= args.inspect, "--clean cannot exceed --inspect: the cleaned files are inspected ones")
    build = os.path.abspath(args.build)
    binary = os.path.join(build, "nimbrel")
    exiftool = os.path.join(build, "exiftool", "exiftool")
    photo = os.path.join(ROOT, "tests", "fixtures", "photo.jpg")
    check(os.access(binary, os.X_OK), f"no program at {binary}: build it first (ninja -C {args.build} nimbrel)")

    processes = e.h.Processes()
    tmp = tempfile.TemporaryDirectory(prefix="nimbrel-perf-")

    def on_alarm(signum, frame):
        raise Failure(f"the report did not finish within {DEADLINE} s")
    signal.signal(signal.SIGALRM, on_alarm)
    signal.alarm(DEADLINE)
    figures = {}
    try:
        out = os.path.join(tmp.name, "logs")
        os.makedirs(out)
        xvfb = e.h.Xvfb(processes)
        version = e.exiftool_version(exiftool)

        log(f"window start, {args.starts} runs")
        to_load, to_answer = median_start(processes, xvfb, tmp.name, binary, args.starts, out)
        figures["start_to_load_s"], figures["start_to_engine_status_s"] = to_load, to_answer

        log(f"inspecting {args.inspect} and cleaning {args.clean} files")
        window = Window(processes, xvfb, os.path.join(tmp.name, "home"), binary, os.path.join(out, "wd.log"))
        try:
            ours_i, plain_i, ours_c, plain_c = inspect_and_clean(window, exiftool, photo, tmp.name,
                                                                 args.inspect, args.clean)
        finally:
            window.close()
        figures.update(inspect_service_s=ours_i, inspect_plain_s=plain_i, clean_service_s=ours_c,
                       clean_plain_s=plain_c)

        log(f"the page with {args.rows} queued files")
        stand_in = stand_in_exiftool(exiftool, photo, os.path.join(tmp.name))
        window = Window(processes, xvfb, os.path.join(tmp.name, "home-rows"), binary,
                        os.path.join(out, "wd-rows.log"), exiftool=stand_in)
        try:
            render, reload_ms, queued_s = page_with_rows(window, photo, tmp.name, args.rows)
            parts = memory(window.pid)
        finally:
            window.close()
        figures.update(rows_getfiles_ms=render["getFiles"], rows_render_ms=render["render"],
                       rows_to_frame_ms=render["toFrame"], rows_reload_ms=reload_ms, rows_queue_s=queued_s,
                       memory_kb={f"{name} ({pid})": peak for name, pid, peak, _ in parts})
        cpp = []
        if args.cpp_benches:
            log("C++ benches")
            cpp = [cpp_bench(build, "inspect_bench", ["--files=60", "--rounds=1"]),
                   cpp_bench(build, "clean_bench", ["40", "1"])]
    finally:
        signal.alarm(0)
        processes.stop_all()
        tmp.cleanup()

    peak_total = sum(peak for _, _, peak, _ in parts) / 1024
    rss_total = sum(rss for _, _, _, rss in parts) / 1024
    rows = [
        ("Measure", "Nimbrel", "Plain ExifTool", "Ratio"),
        (f"Window start to page load event (median of {args.starts})", ms(to_load), "", ""),
        (f"Window start to first GetEngineStatus answer (median of {args.starts})", ms(to_answer), "", ""),
        (f"Inspect {args.inspect} files (AddPaths in the window)",
         f"{seconds(ours_i)} ({ours_i / args.inspect * 1000:.0f} ms/file)",
         f"{seconds(plain_i)} ({plain_i / args.inspect * 1000:.0f} ms/file)", f"{ours_i / plain_i:.2f}"),
        (f"Clean {args.clean} files, privacy, to copies (StartClean to clean:done)",
         f"{seconds(ours_c)} ({ours_c / args.clean * 1000:.0f} ms/file)",
         f"{seconds(plain_c)} ({plain_c / args.clean * 1000:.0f} ms/file)", f"{ours_c / plain_c:.2f}"),
        (f"{args.rows} rows: GetFiles through the bridge (median of 2)", f"{render['getFiles']:.0f} ms", "", ""),
        (f"{args.rows} rows: renderQueue", f"{render['render']:.0f} ms", "", ""),
        (f"{args.rows} rows: renderQueue to next frame", f"{render['toFrame']:.0f} ms", "", ""),
        (f"{args.rows} rows: page reload to every row shown (median of 2)", f"{reload_ms:.0f} ms", "", ""),
        (f"Peak memory with {args.rows} queued files (sum of VmHWM)", f"{peak_total:.0f} MB", "", ""),
    ]
    print(f"Nimbrel performance report: ExifTool {version}, {os.cpu_count()} CPUs, "
          f"load average {os.getloadavg()[0]:.2f}")
    print(table(rows))
    print("Peak memory by process: " + ", ".join(f"{name} {peak / 1024:.0f} MB" for name, _, peak, _ in parts)
          + f" (resident at the end: {rss_total:.0f} MB)")
    print(f"({args.rows} files were queued by a stand-in ExifTool in {queued_s:.1f} s.)")
    for line in cpp:
        print(line)
    if args.json:
        with open(args.json, "w") as f:
            json.dump(figures, f, indent=2)


if __name__ == "__main__":
    try:
        main()
    except Failure as err:
        print(f"Error: {err}", file=sys.stderr)
        sys.exit(1)
