"""A user's day with the installed program, in its real window under a private
X server: files come in through the native dialogs and a drop, a photo is
inspected and filtered, a batch is cleaned to copies, a file is cleaned in
place after switching the settings, both reports are exported, and the
program is started again. Every step is checked on the page and on disk.

The program is installed with `cmake --install` into a scratch prefix and
started through its launcher, with a throw-away home and configuration folder.
Pictures of the window at each main step go to the artefacts folder."""
import csv
import json
import math
import re
import os
import shutil
import sys

sys.dont_write_bytecode = True  # no compiled copies in the source tree
import e2e_support as e  # noqa: E402
from e2e_support import check, wait_for  # noqa: E402

FINISHED_ONE_IN_PLACE = ("Cleaned 1 of 1 file. 1 backup with the original metadata is beside "
                         "the file, named NAME.bak.EXT.")
FINISHED_COPIES = "Cleaned {n} of {n} files. Cleaned copies are in {folder}."
CSV_HEADER = ["File", "Status", "Group", "Tag", "Category", "Sensitive", "Value", "Inspection error", "Cleaning error"]
SETTINGS_KEYS = ["defaultProfile", "outputFolder", "suffix", "replaceOriginal", "preserveTimestamps",
                 "keepBackups", "lastOutputFolder"]
# Personal values written into the fixtures; none may be left in a cleaned copy.
PERSONAL_VALUES = ("Jane Doe", "John Roe", "Canon", "Nikon", "Apple", "iPhone", "1234567890", "EF 50mm",
                   "PhotoEdit", "WordWriter", "PDFMaker", "Image::ExifTool", "Acme Corp", "Holiday trip",
                   "Eiffel", "Nice view", "Notes from the Paris trip", "Paris trip", "deg 51'")

# The work folder: one photo added with Add Files (cleaned in place later), a
# folder added with Add Folder, and a folder dropped on the window. Both
# folders hold a "trip.jpg", so the second cleaned copy gets a counter.
WORK_FILES = {
    "photo.jpg": "photo.jpg",
    "album/trip.jpg": "photo.jpg",
    "album/beach.png": "photo.png",
    "album/2023/scan.tif": "photo.tif",
    "album/readme.txt": "notes.txt",
    "dropped/trip.jpg": "photo.jpg",
    "dropped/phone.heic": "photo.heic",
    "dropped/report.pdf": "doc.pdf",
    "dropped/web.webp": "photo.webp",
}
# The walk of a folder takes supported files in name order.
ALBUM = ["album/2023/scan.tif", "album/beach.png", "album/trip.jpg"]
DROPPED = ["dropped/phone.heic", "dropped/report.pdf", "dropped/trip.jpg", "dropped/web.webp"]
# The cleaned copies in the order of the batch (table order).
COPIES = {"album/2023/scan.tif": "scan_clean.tif", "album/beach.png": "beach_clean.png",
          "album/trip.jpg": "trip_clean.jpg", "dropped/phone.heic": "phone_clean.heic",
          "dropped/report.pdf": "report_clean.pdf", "dropped/trip.jpg": "trip_clean (2).jpg",
          "dropped/web.webp": "web_clean.webp"}


def files_text(count):
    """A count of files as the window writes it: "1 file", "3 files", "1,000 files"."""
    return f"{count:,} file" if count == 1 else f"{count:,} files"


class Day:
    """What the steps share."""

    def __init__(self, args, processes, tmp, out):
        self.args, self.processes, self.out = args, processes, out
        self.work = os.path.join(tmp, "work")
        self.cleaned = os.path.join(self.work, "cleaned")
        self.reports = os.path.join(self.work, "reports")
        self.home = os.path.join(tmp, "home")
        self.settings_file = os.path.join(self.home, ".config", "Nimbrel", "settings.json")
        for relative, fixture in WORK_FILES.items():
            target = self.path(relative)
            os.makedirs(os.path.dirname(target), exist_ok=True)
            shutil.copy(os.path.join(args.fixtures, fixture), target)
        os.makedirs(self.cleaned)
        os.makedirs(self.reports)
        self.ids = {}  # work-relative path -> queue identifier

    def path(self, relative):
        return os.path.join(self.work, relative)

    def picture(self, name):
        e.picture(self.xvfb, self.wd, os.path.join(self.out, name))

    def settings_on_disk(self):
        with open(self.settings_file, encoding="utf-8") as f:
            return f.read()


def record_of(day, relative):
    return next(r for r in day.wd.records() if r["id"] == day.ids[relative])


def wait_idle(wd):
    wait_for("the page to be idle", lambda: wd.execute(
        "return document.getElementById('btn-cancel').classList.contains('hidden') && "
        "!document.getElementById('btn-add-files').disabled;"), timeout=60)


# ---------- 1. start ----------

def check_engine(day):
    wd = day.wd
    version = e.exiftool_version(day.args.exiftool)
    text = wait_for("the engine status", lambda: wd.text("#engine-status"))
    check(text == f"ExifTool {version}", f"engine status {text!r}, ExifTool says {version}")
    check(wd.prop("#engine-status", "className") == "engine-status ok",
          f"engine status classes: {wd.prop('#engine-status', 'className')}")
    check(wd.status() == "Ready.", f"status line at start: {wd.status()!r}")
    check(not os.path.exists(day.settings_file), "starting the program wrote a settings file")
    day.picture("1-start.png")


# ---------- 2. adding files ----------

def check_queue(day, expected, inspectable):
    wd = day.wd
    wait_for(f"{len(expected)} rows", lambda: len(wd.rows()) == len(expected))
    rows = wd.rows()
    check([r["path"] for r in rows] == [day.path(p) for p in expected],
          f"queue rows: {[r['path'] for r in rows]}")
    check([r["name"] for r in rows] == [os.path.basename(p) for p in expected], "row names")
    check([r["type"] for r in rows] == [os.path.splitext(p)[1][1:].upper() for p in expected],
          f"row types: {[r['type'] for r in rows]}")
    for row in rows:
        check(row["badge"] == "Sensitive Metadata Found" and "status-sensitive_metadata_found" in row["badgeClass"],
              f"{row['name']}: badge {row['badge']!r} ({row['badgeClass']})")
    summary = wd.text("#queue-summary")
    check(summary == f"{files_text(len(expected))}, {inspectable} inspectable", f"queue summary {summary!r}")
    check("hidden" in wd.prop("#drop-hint", "className").split(), "the drop hint shows over rows")
    records = wd.records()
    check([r["path"] for r in records] == [day.path(p) for p in expected], "the service's queue differs")
    for relative, record, row in zip(expected, records, rows):
        day.ids[relative] = record["id"]
        check(record["id"] == row["id"], "row identifiers differ from the queue")
        check(row["count"] == str(len(record["metadata"] or [])) != "0", f"{row['name']}: metadata count {row['count']}")


def add_files(day):
    wd, xvfb = day.wd, day.xvfb
    wd.click("#btn-add-files")
    e.answer_dialog(xvfb, "Add files", day.path("photo.jpg"))
    wd.wait_status("Added 1 file.")
    check_queue(day, ["photo.jpg"], 1)

    wd.click("#btn-add-folder")
    e.answer_dialog(xvfb, "Add folder", day.path("album") + "/")
    wd.wait_status(f"Added {files_text(len(ALBUM))}.")
    check_queue(day, ["photo.jpg", *ALBUM], 1 + len(ALBUM))

    e.drop_on_queue(day.processes, xvfb, wd, day.args.drag_source, [day.path("dropped")])
    wd.wait_status(f"Added {files_text(len(DROPPED))}.")
    check_queue(day, ["photo.jpg", *ALBUM, *DROPPED], 1 + len(ALBUM) + len(DROPPED))
    day.picture("2-queue.png")


# ---------- 3. inspecting ----------

def inspector_groups(wd):
    return wd.execute("""
        return [...document.querySelectorAll('#inspector-body .meta-group')].map((g) => {
          const title = g.querySelector('.meta-group-title');
          return { title: title.textContent, sensitive: title.classList.contains('sensitive'),
                   tags: [...g.querySelectorAll('.meta-row .meta-tag')].map((t) => t.textContent) };
        });""")


def inspect_photo(day):
    wd = day.wd
    relative = "album/trip.jpg"
    record = record_of(day, relative)
    check({"gps", "author"} <= set(record["sensitiveCategories"] or []),
          f"the photo has no GPS or author tags: {record['sensitiveCategories']}")
    entries = record["metadata"]
    gps = [f"{m['group']}:{m['tag']}" for m in entries if m["category"] == "gps"]

    wd.inspect(day.ids[relative])
    wait_for("the inspector to show the photo", lambda: wd.text("#inspector-title") == "trip.jpg")
    check(wd.prop("#inspector-title", "title") == day.path(relative), "the inspector title's tooltip")
    groups = inspector_groups(wd)
    check(groups and groups[0]["title"] == f"GPS / Location ({len(gps)})" and groups[0]["sensitive"],
          f"the first group: {groups[:1]}")
    # ExifTool's computed entries follow the ones they are computed from.
    shown = [tag for tag in gps if not tag.startswith("Composite:")] + [tag for tag in gps if tag.startswith("Composite:")]
    check(groups[0]["tags"] == shown, f"GPS lines {groups[0]['tags']}, expected {shown}")
    check(sum(len(g["tags"]) for g in groups) == len(entries), "the inspector does not show every tag")
    row = next(r for r in wd.rows() if r["id"] == day.ids[relative])
    check(not row["ticked"] and not row["selected"], "clicking the name ticked the row")
    check(not wd.prop("#metadata-search", "disabled"), "the filter stays disabled while a file is inspected")
    day.picture("window-inspect.png")

    wd.type_into("#metadata-search", "latitude")
    wanted = [f"{m['group']}:{m['tag']}" for m in entries
              if any("latitude" in str(m.get(k, "")).lower() for k in ("tag", "value", "label"))]
    check(0 < len(wanted) < len(gps), f"the filter word matches {wanted}")
    wait_for("the filter to narrow the lines",
             lambda: sum(len(g["tags"]) for g in inspector_groups(wd)) == len(wanted))
    groups = inspector_groups(wd)
    wanted = [tag for tag in shown if tag in wanted]
    check([g["title"] for g in groups] == [f"GPS / Location ({len(wanted)})"] and groups[0]["tags"] == wanted,
          f"filtered inspector: {groups}")
    day.picture("3-filtered.png")
    # Emptied again, as the user would before going on.
    wd.execute("const f = document.getElementById('metadata-search'); f.value = '';"
               "f.dispatchEvent(new Event('input', { bubbles: true })); return true;")
    wait_for("every line back", lambda: sum(len(g["tags"]) for g in inspector_groups(wd)) == len(entries))


# ---------- 4. cleaning to copies ----------

def choose_output_folder(day):
    wd = day.wd
    wd.click('#destination-select option[value="choose"]')
    e.answer_dialog(day.xvfb, "Select output folder", day.cleaned + "/")
    wd.wait_status(f"Output folder set to {day.cleaned}")
    check(wd.prop("#destination-select", "value") == "copies", "the destination menu is not on the copies")
    check(wd.prop("#destination-select", "title") == f"Save cleaned copies to {day.cleaned}",
          f"the destination menu's tooltip {wd.prop('#destination-select', 'title')!r}")
    check(not wd.prop("#btn-open-output-folder", "disabled"), "the open-folder button stays disabled")
    saved = json.loads(day.settings_on_disk())
    check(saved["lastOutputFolder"] == day.cleaned, f"the chosen folder was not saved: {saved}")


PROGRESS_RECORDER = """
    window.__widths = [];
    const fill = document.getElementById('progress-fill');
    new MutationObserver(() => window.__widths.push(fill.style.width))
      .observe(fill, { attributes: true, attributeFilter: ['style'] });
    return true;"""

PROGRESS_SAMPLE = """
    const fill = document.getElementById('progress-fill').getBoundingClientRect().width;
    const track = document.getElementById('progress-track').getBoundingClientRect().width;
    return [fill, track, !document.getElementById('btn-cancel').classList.contains('hidden'),
            document.getElementById('status-text').textContent];"""


def clean_to_copies(day):
    wd = day.wd
    choose_output_folder(day)
    batch = list(COPIES)
    wd.click("#select-all")
    wd.tick(day.ids["photo.jpg"])  # untick: that one is cleaned in place later
    ticked = [r["path"] for r in wd.rows() if r["ticked"]]
    check(ticked == [day.path(p) for p in batch], f"ticked rows: {ticked}")
    check(wd.prop("#select-all", "indeterminate"), "the select-all box is not mixed")
    check(wd.prop("#profile-select", "value") == "privacy", "the profile is not Privacy Clean")
    originals = {p: e.sha256(day.path(p)) for p in WORK_FILES}
    before = {p: e.personal_tags(e.exiftool_read(day.args.exiftool, day.path(p))) for p in batch}
    check(set(before["album/trip.jpg"].values()) == set(e.PERSONAL),
          f"the reading of the original photo misses personal tags: {before['album/trip.jpg']}")

    wd.execute(PROGRESS_RECORDER)
    wd.click("#btn-clean")
    final = FINISHED_COPIES.format(n=len(batch), folder=day.cleaned)
    samples = []

    def finished():
        samples.append(wd.execute(PROGRESS_SAMPLE))
        return samples[-1][3] == final and not samples[-1][2]
    wait_for("the batch to finish", finished, timeout=90, interval=0.05)
    moving = [s for s in samples if s[2] and 0 < s[0] < s[1]]
    check(moving, f"the progress bar never stood between empty and full during the batch: {samples[:5]}...")
    widths = [w for w in wd.execute("return window.__widths;") if w != "0%"]
    steps = [f"{math.floor((i + 1) * 100 / len(batch) + 0.5)}%" for i in range(len(batch))]
    # The bar is drawn once a frame: files that finish within one frame move it
    # by all of them, and the last file and the batch's end may share a frame,
    # which empties the bar without showing it full.
    at = [steps.index(w) if w in steps else -1 for w in widths]
    check(widths and -1 not in at and at == sorted(set(at)),
          f"progress widths {widths}, expected steps of {steps} in order")
    check(wd.execute("return document.getElementById('progress-fill').style.width") == "0%",
          "the progress bar does not empty at the end")
    during = [s[3] for s in samples if s[2]]
    check(any(re.fullmatch(rf"Cleaning \d+ of {len(batch)}: .+", t) for t in during),
          f"no \"Cleaning i of n\" line during the batch: {during[:5]}")
    check(not any(t.startswith("Cleaned ") for t in during), "a finish line came before the batch ended")
    day.picture("window-cleaned.png")
    check_copies(day, batch, originals)


def check_copies(day, batch, originals):
    wd = day.wd
    rows = {r["id"]: r for r in wd.rows()}
    records = {r["id"]: r for r in wd.records()}
    for relative in batch:
        copy = os.path.join(day.cleaned, COPIES[relative])
        row, record = rows[day.ids[relative]], records[day.ids[relative]]
        check(row["name"] == COPIES[relative] and row["path"] == copy, f"row after the clean: {row}")
        # Clean is done with a cleaned row: its tick goes.
        check(not row["ticked"] and not row["selected"], f"{row['name']} is still ticked")
        check(row["badge"] == "\u2713 Cleaned", f"{row['name']}: {row['badge']}")
        check(record["path"] == copy and record["cleanedPath"] == copy and not record.get("cleanError"),
              f"the service's record after the clean: {record['path']} {record.get('cleanError')}")
        kept = {m["category"] for m in record["metadata"] or []} & set(e.PERSONAL)
        check(not kept and set(record["sensitiveCategories"] or []) <= {"timestamps"},
              f"{COPIES[relative]}: the program still sees {kept or record['sensitiveCategories']}")
        read = e.exiftool_read(day.args.exiftool, copy)
        left = e.personal_tags(read)
        check(not left, f"{COPIES[relative]}: ExifTool still reads {left}")
        values = [f"{k}={v}" for k, v in read.items() if not k.startswith(("System:", "SourceFile"))
                  and any(s in str(v) for s in PERSONAL_VALUES)]
        check(not values, f"{COPIES[relative]}: personal values left: {values}")
    check(e.files_under(day.cleaned) == sorted(COPIES.values()), f"output folder: {e.files_under(day.cleaned)}")
    for relative, digest in originals.items():
        check(e.sha256(day.path(relative)) == digest, f"the original {relative} changed")
    first = rows[day.ids["photo.jpg"]]
    check(first["path"] == day.path("photo.jpg") and not first["ticked"], f"the unticked row changed: {first}")
    # The inspected photo now shows its cleaned copy.
    check(wd.text("#inspector-title") == "trip_clean.jpg", f"inspector title {wd.text('#inspector-title')!r}")
    titles = [g["title"] for g in inspector_groups(wd)]
    check(titles and not any(t.startswith(e.PERSONAL_GROUPS) for t in titles), f"the inspector still shows {titles}")


# ---------- 5. cleaning in place ----------

def change_settings(day):
    wd = day.wd
    wd.click("#btn-settings")
    wait_for("the settings dialog", lambda: "hidden" not in wd.prop("#settings-modal", "className").split())
    shown = wd.execute("""const v = (id) => document.getElementById(id);
        return [v('set-default-profile').value, v('set-suffix').value, v('set-preserve-timestamps').checked,
                v('set-replace-original').checked, v('replace-warning').classList.contains('hidden')];""")
    check(shown == ["privacy", "_clean", True, False, True], f"the settings dialog opened with {shown}")
    wd.click('#set-default-profile option[value="all"]')
    wd.clear("#set-suffix")
    wd.type_into("#set-suffix", "  _private ")
    wd.click("#set-preserve-timestamps")
    wd.click("#set-replace-original")
    check(not wd.execute("return document.getElementById('replace-warning').classList.contains('hidden')"),
          "ticking replace does not show the warning")
    day.picture("5-settings.png")
    wd.click("#btn-settings-save")
    wd.wait_status("Settings saved.")
    check("hidden" in wd.prop("#settings-modal", "className").split(), "the settings dialog stays open")
    check(wd.prop("#profile-select", "value") == "all", "the toolbar's profile did not follow the settings")
    saved = json.loads(day.settings_on_disk())
    expected = {"defaultProfile": "all", "outputFolder": "", "suffix": "_private", "replaceOriginal": True,
                "preserveTimestamps": False, "keepBackups": True, "lastOutputFolder": day.cleaned}
    check(saved == expected, f"settings file {saved}")
    return expected


def clean_in_place(day):
    wd = day.wd
    day.expected_settings = change_settings(day)
    # The box ticks every row; a second click clears them.
    wd.click("#select-all")
    wd.click("#select-all")
    check(not any(r["ticked"] for r in wd.rows()), "rows stay ticked")
    wd.tick(day.ids["photo.jpg"])
    photo = day.path("photo.jpg")
    original = e.sha256(photo)

    wd.click("#btn-clean")
    wait_for("the confirmation", lambda: "hidden" not in wd.prop("#confirm-modal", "className").split())
    day.picture("5-confirm.png")
    wd.click("#btn-confirm-proceed")
    wait_for("the confirmation to close", lambda: "hidden" in wd.prop("#confirm-modal", "className").split())
    wd.wait_status(FINISHED_ONE_IN_PLACE, timeout=60)
    wait_idle(wd)
    check(wd.status() == FINISHED_ONE_IN_PLACE, f"finish text {wd.status()!r}")
    day.picture("5-replaced.png")

    backup = day.path("photo.bak.jpg")
    top = sorted(n for n in os.listdir(day.work) if os.path.isfile(day.path(n)))
    check(top == ["photo.bak.jpg", "photo.jpg"], f"files beside the photo: {top}")
    check(e.sha256(backup) == original, "the backup is not the original")
    check(e.sha256(photo) != original, "the photo was not rewritten")
    check(not [p for p in e.files_under(day.work) if p.endswith(("_original", ".tmp"))],
          f"leftovers: {e.files_under(day.work)}")
    left = e.personal_tags(e.exiftool_read(day.args.exiftool, photo))
    check(not left, f"photo.jpg still holds {left}")
    record = record_of(day, "photo.jpg")
    check(record["path"] == photo and record["cleanedPath"] == photo and not record.get("cleanError"),
          f"record after the clean in place: {record['path']} {record.get('cleanedPath')}")
    check(not set(record["sensitiveCategories"] or []) & set(e.PERSONAL), "the program still sees personal tags")
    row = next(r for r in wd.rows() if r["id"] == day.ids["photo.jpg"])
    check(row["name"] == "photo.jpg" and row["path"] == photo, f"row after the clean in place: {row}")


# ---------- 6. reports ----------

def export(day, button, title, path, saved_text):
    wd, xvfb = day.wd, day.xvfb
    wd.click(button)
    # The offered name is replaced by the whole path.
    xvfb.type_path(e.dialog(xvfb, title), path)
    e.keys(xvfb, "Return")
    wd.wait_status(saved_text + path)
    check(os.path.isfile(path), f"no report at {path}")


def export_reports(day):
    csv_path = os.path.join(day.reports, "metadata.csv")
    json_path = os.path.join(day.reports, "privacy.json")
    export(day, "#btn-export-csv", "Export metadata report", csv_path, "Metadata report saved to ")
    export(day, "#btn-export-json", "Export privacy report", json_path, "Privacy report saved to ")
    day.picture("6-exported.png")

    records = {r["path"]: r for r in day.wd.records()}
    expected_paths = {day.path("photo.jpg")} | {os.path.join(day.cleaned, c) for c in COPIES.values()}
    check(set(records) == expected_paths, f"queue paths {sorted(records)}")
    jpegs = {day.path("photo.jpg"), os.path.join(day.cleaned, "trip_clean.jpg"),
             os.path.join(day.cleaned, "trip_clean (2).jpg")}

    with open(csv_path, newline="", encoding="utf-8") as f:
        table = list(csv.reader(f))
    check(table[0] == CSV_HEADER, f"CSV header {table[0]}")
    by_file = {}
    for line in table[1:]:
        check(len(line) == len(CSV_HEADER), f"CSV line with {len(line)} fields: {line}")
        by_file.setdefault(line[0], []).append(line)
    check(set(by_file) == expected_paths, f"CSV files {sorted(by_file)}")
    for path, lines in by_file.items():
        record = records[path]
        check(len(lines) == len(record["metadata"] or [1]), f"{path}: {len(lines)} CSV lines")
        check({line[1] for line in lines} == {record["status"]}, f"{path}: CSV status")
        check(all(line[8] == "" for line in lines), f"{path}: a cleaning error in the CSV")
        personal = [line[3] for line in lines if line[4] in e.PERSONAL]
        check(not personal, f"{path}: personal rows in the CSV: {personal}")
        if path in jpegs:
            check(not [line for line in lines if line[4] == "gps"], f"{path}: GPS rows in the CSV")

    with open(json_path, encoding="utf-8") as f:
        report = json.load(f)
    check(report["fileCount"] == len(expected_paths), f"fileCount {report['fileCount']}")
    names = [os.path.basename(item["path"]) for item in report["files"]]
    check(names == sorted(names, key=lambda n: n.encode()), f"report order {names}")
    for item in report["files"]:
        record = records[item["path"]]
        check(item["status"] == record["status"] and "cleanError" not in item and "error" not in item,
              f"{item['path']}: {item['status']}")
        check(item["metadataCount"] == len(item["metadata"] or []) == len(record["metadata"] or []),
              f"{item['path']}: metadataCount {item['metadataCount']}")
        check(not set(item["sensitiveCategories"] or []) & set(e.PERSONAL),
              f"{item['path']}: {item['sensitiveCategories']}")
        check(not [m for m in item["metadata"] or [] if m["category"] == "gps"], f"{item['path']}: GPS in the report")


# ---------- 7. starting again ----------

def start_again(day):
    wd = day.wd
    before = day.settings_on_disk()
    pids = wd.application_pids(day.binary)
    check(len(pids) == 1, f"application processes: {pids}")
    wd.quit()  # the window closes; the program must end by itself
    wait_for("the program to end", lambda: e.process_ended(pids[0]), timeout=15)
    check(day.settings_on_disk() == before, "closing the window rewrote the settings")

    wd.start(day.binary)
    wd.wait_for_page()
    wait_for("the engine status", lambda: wd.text("#engine-status"))
    check(wd.status() == "Ready." and wd.rows() == [] and wd.text("#queue-summary") == "",
          "the new start is not an empty, ready window")
    check(wd.prop("#profile-select", "value") == "all", f"profile {wd.prop('#profile-select', 'value')}")
    check("hidden" in wd.prop("#custom-categories", "className").split(), "the category strip shows")
    copies = wd.prop('#destination-select option[value="copies"]', "title")
    check(copies == f"Save cleaned copies to {day.cleaned}", f"the destination menu's copies choice {copies!r}")
    check(wd.prop("#destination-select", "value") == "replace", "the destination menu forgot the replace mode")
    check(not wd.prop("#btn-open-output-folder", "disabled"), "the open-folder button is disabled")
    wd.click("#btn-settings")
    wait_for("the settings dialog", lambda: "hidden" not in wd.prop("#settings-modal", "className").split())
    shown = wd.execute("""const v = (id) => document.getElementById(id);
        return [v('set-default-profile').value, v('set-suffix').value, v('set-preserve-timestamps').checked,
                v('set-replace-original').checked, v('replace-warning').classList.contains('hidden')];""")
    check(shown == ["all", "_private", False, True, False], f"the settings dialog shows {shown}")
    day.picture("7-restarted-settings.png")
    wd.click("#btn-settings-cancel")

    text = day.settings_on_disk()
    check(text.startswith('{\n  "') and text.endswith("}") and not text.endswith("\n"), f"settings file {text!r}")
    check(list(json.loads(text)) == SETTINGS_KEYS, "settings keys out of order")
    check(json.loads(text) == day.expected_settings, f"settings file {text}")


def main(processes, tmp):
    args = e.h.parse_args({"--drag-source": "the drag source program", "--build-dir": "the build tree to install",
                           "--exiftool": "the ExifTool to compare with"})
    out = e.h.artifacts_dir(args.artifacts, "user-day")
    day = Day(args, processes, tmp, out)
    day.binary = e.install(args.build_dir, os.path.join(tmp, "prefix"), os.path.join(out, "install.log"))
    day.xvfb = e.h.Xvfb(processes)
    env = e.h.private_environment(day.xvfb, day.home)
    day.wd = e.Session(processes, env, os.path.join(out, "webdriver.log"))
    try:
        day.wd.start(day.binary)
        day.wd.wait_for_page()
        for step in (check_engine, add_files, inspect_photo, clean_to_copies, clean_in_place, export_reports,
                     start_again):
            print(f"step: {step.__name__}", flush=True)
            step(day)
    except Exception:
        day.xvfb.screenshot(os.path.join(out, "failure.png"))
        raise
    finally:
        day.wd.quit(day.binary)


if __name__ == "__main__":
    e.run(main, deadline=170)
