"""The checker the document tests judge cleaned packages with finds what a
faulty clean leaves: each case changes a fixture the way a broken cleaner
could and names the fault the checker must report. Every fixture, unchanged
and judged as a clean of nothing, holds."""
import argparse
import json
import os
import re
import subprocess
import sys
import tempfile
import zipfile

import check_package

NO_DATE = (1980, 1, 1, 0, 0, 0)


def rewrite(source, target, changes=None, order=None, dates=None, extra=None, method=None, crc=None):
    """source's entries into target, with changes {name: bytes, None to drop,
    or a function of the bytes}, the names in `order` first, every date set to
    `dates`, the extra field `extra` = (name, bytes), the method `method` =
    (name, method), and `crc` = name written with a wrong CRC."""
    changes = changes or {}
    with zipfile.ZipFile(source) as z:
        entries = [(info, z.read(info)) for info in z.infolist()]
    if order:
        entries.sort(key=lambda e: order.index(e[0].filename) if e[0].filename in order else len(order))
    with zipfile.ZipFile(target, "w") as out:
        for info, data in entries:
            change = changes.get(info.filename, data)
            if change is None:
                continue
            data = change(data) if callable(change) else change
            copy = zipfile.ZipInfo(info.filename, date_time=dates or info.date_time)
            copy.compress_type = method[1] if method and method[0] == info.filename else info.compress_type
            copy.extra = extra[1] if extra and extra[0] == info.filename else info.extra
            copy.create_system, copy.external_attr = info.create_system, info.external_attr
            out.writestr(copy, data)
        for name, data in changes.items():
            if name not in {info.filename for info, _ in entries} and data is not None:
                out.writestr(zipfile.ZipInfo(name, date_time=entries[0][0].date_time), data)
    if crc:
        # The central directory's CRC, which zipfile checks the data against.
        raw = bytearray(open(target, "rb").read())
        at = raw.index(b"PK\x01\x02")
        while raw[at + 46:at + 46 + len(crc)] != crc.encode():
            at = raw.index(b"PK\x01\x02", at + 4)
        raw[at + 16] ^= 0xFF
        open(target, "wb").write(bytes(raw))


def sub(pattern, replacement):
    return lambda data: re.sub(pattern.encode(), replacement.encode(), data, flags=re.S)


CT_COMMENTS = '<Override PartName="/word/comments.xml" [^>]*/>'
REL_COMMENTS = '<Relationship Id="rId5" [^>]*/>'

# (what a faulty clean did, fixture, how, categories it cleaned, the fault the checker must name)
CASES = [
    ("a part removed alone", "report.docx", dict(changes={"word/comments.xml": None}), set(),
     "rId5 points at word/comments.xml, which is not in the package"),
    ("a part removed alone", "report.docx", dict(changes={"word/comments.xml": None}), set(),
     "a content type is given for /word/comments.xml"),
    ("a comment removed with its part, its anchors left", "report.docx",
     dict(changes={"word/comments.xml": None, "[Content_Types].xml": sub(CT_COMMENTS, ""),
                   "word/_rels/document.xml.rels": sub(REL_COMMENTS, "")}), set(),
     "word/document.xml anchors comment 0"),
    ("a content type dropped", "report.docx",
     dict(changes={"[Content_Types].xml": sub('<Default Extension="jpeg" [^>]*/>', "")}), set(),
     "word/media/image1.jpeg has no content type"),
    ("an override dropped: the part falls back to its extension's type", "report.docx",
     dict(changes={"[Content_Types].xml": sub('<Override PartName="/word/document.xml" [^>]*/>', "")}), {"author"},
     "the content type of word/document.xml is application/xml, not application/vnd.openxmlformats-officedocument"
     ".wordprocessingml.document.main+xml as it was"),
    ("a relationship dropped, its r:id left", "report.docx",
     dict(changes={"word/_rels/document.xml.rels": sub('<Relationship Id="rId9" [^>]*/>', "")}), set(),
     "word/document.xml refers to rId9"),
    ("a drawing removed, the sheet's reference to it left", "budget.xlsx",
     dict(changes={"xl/drawings/vmlDrawing1.vml": None,
                   "xl/worksheets/_rels/sheet1.xml.rels": sub('<Relationship Id="rId1" [^>]*/>', "")}), {"comments"},
     "xl/worksheets/sheet1.xml refers to rId1"),
    ("the relationships of a removed part left", "report.docx",
     dict(changes={"word/settings.xml": None,
                   "[Content_Types].xml": sub('<Override PartName="/word/settings.xml" [^>]*/>', ""),
                   "word/_rels/document.xml.rels": sub('<Relationship Id="rId2" [^>]*/>', "")}), set(),
     "word/_rels/settings.xml.rels holds the relationships of word/settings.xml"),
    ("a CRC that does not match", "budget.xlsx", dict(crc="xl/styles.xml"), set(), "the CRC of xl/styles.xml"),
    ("a DOCTYPE written into a part", "report.docx",
     dict(changes={"word/styles.xml": sub(r"\?>", '?><!DOCTYPE w:styles [<!ENTITY x "y">]>')}), set(),
     "word/styles.xml holds a DOCTYPE"),
    ("mimetype compressed", "notes.odt", dict(method=("mimetype", zipfile.ZIP_DEFLATED)), set(),
     "mimetype is compressed"),
    ("mimetype moved", "notes.odt", dict(order=["content.xml", "mimetype"]), set(),
     "mimetype is not the first entry"),
    ("mimetype given an extra field", "notes.odt", dict(extra=("mimetype", b"UT\x05\x00\x01\x00\x00\x00\x00")),
     set(), "mimetype has an extra field"),
    ("a file removed, its manifest entry left", "notes.odt", dict(changes={"VersionList.xml": None}), set(),
     "the manifest lists VersionList.xml, which is not in the package"),
    ("a manifest entry dropped", "notes.odt",
     dict(changes={"META-INF/manifest.xml": sub('<manifest:file-entry manifest:full-path="content.xml"[^>]*/>', "")}),
     set(), "the manifest does not list content.xml"),
    ("a manifest entry written twice", "notes.odt",
     dict(changes={"META-INF/manifest.xml": sub("(<manifest:file-entry manifest:full-path=\"content.xml\"[^>]*/>)",
                                                r"\1\1")}), set(), "the manifest lists content.xml more than once"),
    ("an annotation removed, its end left", "notes.odt",
     dict(changes={"content.xml": sub("<office:annotation .*?</office:annotation>", "")}), {"comments"},
     "content.xml ends annotation __Annotation__1_1"),
    ("tracked changes removed, their marks left", "notes.odt",
     dict(changes={"content.xml": sub("<text:tracked-changes.*?</text:tracked-changes>", "")}), {"comments"},
     "content.xml marks change ct1"),
    ("a name left", "report.docx", {}, {"author"}, "author 'Evelyn Marsh' is still in"),
    ("a name left as character references", "deck.pptx",
     dict(changes={n: sub("Evelyn Marsh", "Evelyn&#x20;Marsh") for n in ("docProps/core.xml", "ppt/commentAuthors.xml")}),
     {"author"}, "author 'Evelyn Marsh' is still in ppt/commentAuthors.xml, docProps/core.xml"),
    ("a printer left in a binary part, in UTF-16", "report.docx", {}, {"company"},
     "company 'LaserJet 4250 Floor3-East' is still in word/printerSettings/printerSettings1.bin"),
    ("an earlier version left inside its entry", "notes.odt", dict(changes={"VersionList.xml": None}), {"comments"},
     "comments 'Early estimate mentions the collapsed culvert.' is still in Versions/Version1"),
    ("a kept category's secret removed", "budget.xlsx",
     dict(changes={"xl/workbook.xml": sub("<fileSharing [^>]*/>", "")}), {"comments"},
     "author 'Marta Quill' was not to be removed, but is gone"),
    ("a part of a kept category removed", "report.docx",
     dict(changes={"docProps/thumbnail.jpeg": None,
                   "_rels/.rels": sub('<Relationship Id="rId4" [^>]*/>', "")}), {"comments"},
     "docProps/thumbnail.jpeg is gone"),
    ("a part a category removes left", "report.docx", {}, {"comments"}, "word/comments.xml is still in the package"),
    ("a part no category touches changed", "report.docx", dict(changes={"word/styles.xml": lambda d: d + b"\n"}),
     {"author"}, "word/styles.xml changed"),
    ("an entry added", "deck.pptx", dict(changes={"docProps/extra.xml": b"<x/>"}), set(), "entries added"),
    ("entries reordered", "report.docx", dict(order=["_rels/.rels", "[Content_Types].xml"]), set(),
     "not in their original order"),
    ("entry dates left", "report.docx", {}, {"timestamps"}, "is dated (2024, 3, 5, 14, 30, 0), not 1980-01-01"),
    ("entry dates reset though timestamps were kept", "report.docx", dict(dates=NO_DATE), {"comments"},
     "is dated (1980, 1, 1, 0, 0, 0), not (2024, 3, 5, 14, 30, 0) as it was"),
    ("a time left in an extra field", "budget.xlsx", dict(dates=NO_DATE), {"timestamps"},
     "keeps its time in an extra field"),
    ("extra fields left by Remove All", "budget.xlsx", {}, {"all_only"}, "keeps extra fields"),
    ("a picture's pixels changed", "report.docx",
     dict(changes={"word/media/image1.jpeg": lambda d: d[:-3] + bytes([d[-3] ^ 1]) + d[-2:]}), set(),
     "the picture data of word/media/image1.jpeg changed"),
    ("a picture's GPS left", "report.docx", {}, {"gps"}, "word/media/image1.jpeg keeps its EXIF GPS directory"),
]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--fixtures", required=True)
    parser.add_argument("--ffmpeg", default="ffmpeg")
    args = parser.parse_args()
    with open(os.path.join(args.fixtures, "documents.json"), encoding="utf-8") as f:
        documents = json.load(f)["fixtures"]
    failures = []

    for name, expected in documents.items():
        path = os.path.join(args.fixtures, name)
        faults = check_package.clean_faults(path, path, expected, set(), args.ffmpeg)
        if faults:
            failures.append(f"{name} as it is: {faults}")

    with tempfile.TemporaryDirectory(prefix="check-package-") as work:
        for n, (what, fixture, how, cleaned, fault) in enumerate(CASES):
            source = os.path.join(args.fixtures, fixture)
            target = os.path.join(work, f"{n}-{fixture}")
            rewrite(source, target, **how)
            faults = check_package.clean_faults(target, source, documents[fixture], cleaned)
            if not any(fault in f for f in faults):
                failures.append(f"{what} ({fixture}): no fault '{fault}' among {faults}")

        # A video inside whose sound changed by one bit: ffmpeg's packet hashes tell.
        source = os.path.join(args.fixtures, "movie.pptx")
        target = os.path.join(work, "sound-movie.pptx")
        rewrite(source, target, changes={"ppt/media/media1.mp4": lambda d: d[:-3] + bytes([d[-3] ^ 1]) + d[-2:]})
        faults = check_package.clean_faults(target, source, documents["movie.pptx"], set(), args.ffmpeg)
        if "the pictures or sound of the video ppt/media/media1.mp4 changed" not in faults:
            failures.append(f"a video's sound changed (movie.pptx): not among {faults}")

        # As a command: exit status 0 for a package that holds, 1 with the faults printed.
        script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_package.py")
        expected_json = os.path.join(args.fixtures, "documents.json")
        source = os.path.join(args.fixtures, "notes.odt")
        for cleaned, status in (("", 0), ("comments", 1)):
            done = subprocess.run([sys.executable, script, source, "--original", source, "--expected", expected_json,
                                   "--cleaned-categories", cleaned], capture_output=True, text=True, timeout=60)
            if done.returncode != status or (status == 1) != ("VersionList.xml is still in" in done.stdout):
                failures.append(f"check_package.py with {cleaned or 'nothing'} cleaned: exit {done.returncode}, "
                                f"{done.stdout}{done.stderr}")

    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
