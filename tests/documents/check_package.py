"""Judges an Office or OpenDocument package with nothing of Nimbrel's: python's
zipfile, the package's own references, and what the fixture script promised
for it in tests/fixtures/documents.json. Each function answers a list of
faults, empty when the package holds.

As a command:
    check_package.py CLEANED --original FIXTURE --expected documents.json \
        [--cleaned-categories author,comments,...] [--ffmpeg PATH]
checks CLEANED as the clean of FIXTURE that removed those categories
("all_only" stands for what only Remove All removes); exit status 1 and the
faults on standard output when it fails.
"""
import argparse
import hashlib
import io
import json
import os
import posixpath
import re
import struct
import subprocess
import sys
import tempfile
import zipfile
import zlib
from urllib.parse import unquote
from xml.etree import ElementTree

NS_R = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
NS_PKG_R = "http://schemas.openxmlformats.org/package/2006/relationships"
NS_CT = "http://schemas.openxmlformats.org/package/2006/content-types"
NS_W = "http://schemas.openxmlformats.org/wordprocessingml/2006/main"
NS_MANIFEST = "urn:oasis:names:tc:opendocument:xmlns:manifest:1.0"
NS_OFFICE = "urn:oasis:names:tc:opendocument:xmlns:office:1.0"
NS_TEXT = "urn:oasis:names:tc:opendocument:xmlns:text:1.0"
NS_DRAW = "urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"
NS_PRESENTATION = "urn:oasis:names:tc:opendocument:xmlns:presentation:1.0"
NS_OOO = "http://openoffice.org/2009/office"
ODF_FORMATS = ("odt", "ods", "odp")
XML_SUFFIXES = (".xml", ".rels", ".vml", ".rdf")
# 1980-01-01 00:00, the DOS date of no moment.
NO_DATE = (1980, 1, 1, 0, 0, 0)
EXTRA_UNIX_TIME = 0x5455

# Comma-separated, UTF-8, text cells unquoted: as the fixture script reads its
# workbooks, so the lines compare with documents.json's.
CSV_FILTER = "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false"


class Package:
    """A package's entries in order: ZipInfo, bytes and the local header's extra field."""

    def __init__(self, path):
        self.path = path
        self.faults = []
        with open(path, "rb") as f:
            raw = f.read()
        self.entries = []
        try:
            archive = zipfile.ZipFile(io.BytesIO(raw))
        except zipfile.BadZipFile as e:
            self.faults.append(f"not a ZIP archive: {e}")
            archive = None
        if archive is not None:
            bad = archive.testzip()
            if bad is not None:
                self.faults.append(f"the CRC of {bad} does not match its data")
            for info in archive.infolist():
                local = raw[info.header_offset:info.header_offset + 30]
                name_length, extra_length = struct.unpack("<HH", local[26:30])
                start = info.header_offset + 30 + name_length
                self.entries.append((info, self.read(raw, info, start + extra_length), raw[start:start + extra_length]))
            archive.close()
        self.data = {info.filename: data for info, data, _ in self.entries}
        self.names = [info.filename for info, _, _ in self.entries]
        self.parts = [n for n in self.names if not n.endswith("/")]

    def read(self, raw, info, start):
        """An entry's bytes, CRC or not (testzip reports a wrong one)."""
        data = raw[start:start + info.compress_size]
        if info.compress_type == zipfile.ZIP_STORED:
            return data
        if info.compress_type == zipfile.ZIP_DEFLATED:
            try:
                return zlib.decompressobj(-15).decompress(data)
            except zlib.error as e:
                self.faults.append(f"{info.filename} cannot be inflated: {e}")
                return b""
        self.faults.append(f"{info.filename} uses compression method {info.compress_type}")
        return b""


def xml_of(package, name):
    """The part parsed, or a fault: parts may hold no DOCTYPE at all."""
    data = package.data[name]
    if b"<!DOCTYPE" in data or b"<!ENTITY" in data:
        return None, f"{name} holds a DOCTYPE"
    try:
        return ElementTree.fromstring(data), None
    except ElementTree.ParseError as e:
        return None, f"{name} is not well-formed XML: {e}"


def extra_ids(extra):
    ids, pos = [], 0
    while pos + 4 <= len(extra):
        header_id, size = struct.unpack("<HH", extra[pos:pos + 4])
        ids.append(header_id)
        pos += 4 + size
    return ids


# ---------------------------------------------------------------- the package on its own
def package_faults(package, kind):
    faults = list(package.faults)
    if len(set(package.names)) != len(package.names):
        faults.append("an entry name is there twice")
    for name in package.parts:
        if name.endswith(XML_SUFFIXES):
            _, fault = xml_of(package, name)
            if fault:
                faults.append(fault)
    faults += odf_faults(package) if kind in ODF_FORMATS else ooxml_faults(package)
    return faults


def content_types(package):
    """Each part's content type, from its Override or its extension's Default
    (None for a part that has neither), and the Overrides' part names."""
    if "[Content_Types].xml" not in package.data:
        return None, []
    types, _ = xml_of(package, "[Content_Types].xml")
    if types is None:
        return None, []
    defaults = {d.get("Extension").lower(): d.get("ContentType") for d in types.iter(f"{{{NS_CT}}}Default")}
    overrides = {o.get("PartName").lstrip("/").lower(): o.get("ContentType") for o in types.iter(f"{{{NS_CT}}}Override")}
    found = {}
    for part in package.parts:
        extension = part.rsplit(".", 1)[-1].lower() if "." in posixpath.basename(part) else ""
        found[part] = overrides.get(part.lower(), defaults.get(extension))
    return found, [o.get("PartName") for o in types.iter(f"{{{NS_CT}}}Override")]


def ooxml_faults(package):
    faults = []
    types, overrides = content_types(package)
    if types is None:
        return ["no [Content_Types].xml that can be read"]
    parts = {p.lower(): p for p in package.parts}
    for override in overrides:
        if override.lstrip("/").lower() not in parts:
            faults.append(f"a content type is given for {override}, which is not in the package")
    for part, content_type in types.items():
        if part != "[Content_Types].xml" and content_type is None:
            faults.append(f"{part} has no content type")

    relationships = {}
    for rels in package.parts:
        folder, base = posixpath.split(rels)
        if posixpath.basename(folder) != "_rels" or not base.endswith(".rels"):
            continue
        source = posixpath.join(posixpath.dirname(folder), base[:-len(".rels")])
        if source and source not in package.data:
            faults.append(f"{rels} holds the relationships of {source}, which is not in the package")
        root, _ = xml_of(package, rels)
        if root is None:
            continue
        ids = set()
        for rel in root.iter(f"{{{NS_PKG_R}}}Relationship"):
            rid = rel.get("Id")
            if rid in ids:
                faults.append(f"{rels} names {rid} twice")
            ids.add(rid)
            if rel.get("TargetMode") == "External":
                continue
            target = unquote(rel.get("Target", "").split("#")[0])
            if target.startswith("/"):
                resolved = target.lstrip("/")
            else:
                resolved = posixpath.normpath(posixpath.join(posixpath.dirname(source), target))
            if resolved.lower() not in parts:
                faults.append(f"{rels} {rid} points at {resolved}, which is not in the package")
        relationships[source] = ids

    # Every r:id written in a part names a relationship of that part.
    for part in package.parts:
        if not part.endswith((".xml", ".vml")) or "_rels/" in part:
            continue
        root, _ = xml_of(package, part)
        if root is None:
            continue
        for element in root.iter():
            for attribute, value in element.attrib.items():
                if attribute.startswith(f"{{{NS_R}}}") and value not in relationships.get(part, set()):
                    faults.append(f"{part} refers to {value}, which is none of its relationships")
    faults += word_comment_faults(package)
    return faults


def word_comment_faults(package):
    """A Word comment's anchors and its text go together."""
    if "word/document.xml" not in package.data:
        return []
    document, _ = xml_of(package, "word/document.xml")
    if document is None:
        return []
    anchors = set()
    for tag in ("commentRangeStart", "commentRangeEnd", "commentReference"):
        anchors |= {e.get(f"{{{NS_W}}}id") for e in document.iter(f"{{{NS_W}}}{tag}")}
    comments = set()
    if "word/comments.xml" in package.data:
        root, _ = xml_of(package, "word/comments.xml")
        if root is not None:
            comments = {e.get(f"{{{NS_W}}}id") for e in root.iter(f"{{{NS_W}}}comment")}
    return [f"word/document.xml anchors comment {a}, which word/comments.xml does not hold"
            for a in sorted(anchors - comments)]


def odf_faults(package):
    faults = []
    if not package.entries or package.names[0] != "mimetype":
        return ["mimetype is not the first entry"]
    info, data, local_extra = package.entries[0]
    if info.compress_type != zipfile.ZIP_STORED:
        faults.append("mimetype is compressed")
    if info.extra or local_extra:
        faults.append("mimetype has an extra field")
    if "META-INF/manifest.xml" not in package.data:
        return faults + ["no META-INF/manifest.xml"]
    manifest, _ = xml_of(package, "META-INF/manifest.xml")
    if manifest is None:
        return faults + ["META-INF/manifest.xml cannot be read"]
    listed = [e.get(f"{{{NS_MANIFEST}}}full-path") for e in manifest.iter(f"{{{NS_MANIFEST}}}file-entry")]
    root_type = [e.get(f"{{{NS_MANIFEST}}}media-type") for e in manifest.iter(f"{{{NS_MANIFEST}}}file-entry")
                 if e.get(f"{{{NS_MANIFEST}}}full-path") == "/"]
    if root_type != [data.decode("ascii", "replace")]:
        faults.append(f"mimetype says {data!r}, the manifest's root {root_type}")
    for path in sorted({p for p in listed if listed.count(p) > 1}):
        faults.append(f"the manifest lists {path} more than once")
    for part in package.parts:
        if part not in ("mimetype", "META-INF/manifest.xml") and part not in listed:
            faults.append(f"the manifest does not list {part}")
    for path in listed:
        if path == "/":
            continue
        if path.endswith("/"):
            if not any(name.startswith(path) for name in package.names):
                faults.append(f"the manifest lists the folder {path}, which is not in the package")
        elif path not in package.data:
            faults.append(f"the manifest lists {path}, which is not in the package")
    for part in ("content.xml", "styles.xml"):
        if part in package.data:
            faults += odf_reference_faults(package, part)
    return faults


def odf_reference_faults(package, part):
    """Annotation ends and change marks point at what exists."""
    root, _ = xml_of(package, part)
    if root is None:
        return []
    faults = []
    names = {e.get(f"{{{NS_OFFICE}}}name") for e in root.iter(f"{{{NS_OFFICE}}}annotation")}
    for end in root.iter(f"{{{NS_OFFICE}}}annotation-end"):
        if end.get(f"{{{NS_OFFICE}}}name") not in names:
            faults.append(f"{part} ends annotation {end.get(f'{{{NS_OFFICE}}}name')}, which it does not hold")
    regions = {e.get(f"{{{NS_TEXT}}}id") for e in root.iter(f"{{{NS_TEXT}}}changed-region")}
    for tag in ("change", "change-start", "change-end"):
        for mark in root.iter(f"{{{NS_TEXT}}}{tag}"):
            if mark.get(f"{{{NS_TEXT}}}change-id") not in regions:
                faults.append(f"{part} marks change {mark.get(f'{{{NS_TEXT}}}change-id')}, which it does not hold")
    return faults


# ---------------------------------------------------------------- against the fixture's promises
def xml_unescape(text):
    def one(match):
        ref = match.group(1)
        if ref.startswith("#x"):
            return chr(int(ref[2:], 16))
        if ref.startswith("#"):
            return chr(int(ref[1:]))
        return {"lt": "<", "gt": ">", "amp": "&", "quot": '"', "apos": "'"}.get(ref, match.group(0))
    return re.sub(r"&(#x[0-9a-fA-F]+|#[0-9]+|[a-z]+);", one, text)


def holds(data, value):
    """Whether an entry's bytes hold a value: as UTF-8 or UTF-16 bytes, in
    XML text with its references resolved, or inside an embedded package."""
    if value.encode() in data or value.encode("utf-16-le") in data:
        return True
    if value in xml_unescape(data.decode("utf-8", "replace")):
        return True
    if data.startswith(b"PK\x03\x04"):
        try:
            with zipfile.ZipFile(io.BytesIO(data)) as z:
                return any(holds(z.read(name), value) for name in z.namelist())
        except zipfile.BadZipFile:
            return False
    return False


def secret_faults(package, expected, cleaned):
    """A cleaned category's secrets are nowhere; another's are still there,
    unless a cleaned category may take them too."""
    faults = []
    for category, secrets in expected["secrets"].items():
        for secret in secrets:
            found = [name for name in package.names if holds(package.data[name], secret["value"])]
            if category in cleaned and found:
                faults.append(f"{category} {secret['value']!r} is still in {', '.join(found)}")
            elif category not in cleaned and not set(secret["also"]) & cleaned and not found:
                faults.append(f"{category} {secret['value']!r} was not to be removed, but is gone "
                              f"(it was in {', '.join(secret['parts'])})")
    return faults


def part_faults(package, original, expected, cleaned):
    faults = []
    for category, parts in expected["parts_removed"].items():
        if category in cleaned:
            faults += [f"{part} is still in the package" for part in parts if part in package.data]
    for part, categories in expected["unchanged_unless"].items():
        if set(categories) & cleaned:
            continue
        if part not in package.data:
            faults.append(f"{part} is gone, though no clean of {', '.join(categories) or 'any category'} was asked")
        elif package.data[part] != original.data[part]:
            faults.append(f"{part} changed, though no clean of {', '.join(categories) or 'any category'} was asked")
    if expected["format"] not in ODF_FORMATS:
        before, _ = content_types(original)
        after, _ = content_types(package)
        for part, content_type in (after or {}).items():
            if part in before and content_type != before[part]:
                faults.append(f"the content type of {part} is {content_type}, not {before[part]} as it was")
    added = [name for name in package.names if name not in original.data]
    if added:
        faults.append(f"entries added: {', '.join(added)}")
    order = [name for name in original.names if name in package.data]
    if [name for name in package.names if name in original.data] != order:
        faults.append("the entries are not in their original order")
    return faults


def zip_faults(package, original, cleaned):
    faults = []
    dates = {info.filename: info.date_time for info, _, _ in original.entries}
    for info, _, local_extra in package.entries:
        extras = extra_ids(info.extra) + extra_ids(local_extra)
        if "timestamps" in cleaned:
            if info.date_time != NO_DATE:
                faults.append(f"{info.filename} is dated {info.date_time}, not 1980-01-01 00:00")
            if EXTRA_UNIX_TIME in extras:
                faults.append(f"{info.filename} keeps its time in an extra field")
        elif info.filename in dates and info.date_time != dates[info.filename]:
            faults.append(f"{info.filename} is dated {info.date_time}, not {dates[info.filename]} as it was")
        if "all_only" in cleaned and extras:
            faults.append(f"{info.filename} keeps extra fields {[hex(i) for i in extras]}")
    return faults


def jpeg_scan(data):
    """A JPEG's entropy-coded data and what follows it: from its first SOS marker on."""
    pos = 2
    while pos + 4 <= len(data) and data[pos] == 0xFF:
        if data[pos + 1] == 0xDA:
            return data[pos:]
        pos += 2 + struct.unpack(">H", data[pos + 2:pos + 4])[0]
    return b""


def exif_has_gps(data):
    """Whether a JPEG's EXIF points at a GPS directory (tag 0x8825 in IFD0)."""
    pos = 2
    while pos + 4 <= len(data) and data[pos] == 0xFF and data[pos + 1] != 0xDA:
        length = struct.unpack(">H", data[pos + 2:pos + 4])[0]
        segment = data[pos + 4:pos + 2 + length]
        if data[pos + 1] == 0xE1 and segment.startswith(b"Exif\0\0"):
            tiff = segment[6:]
            order = "<" if tiff[:2] == b"II" else ">"
            ifd = struct.unpack(order + "I", tiff[4:8])[0]
            count = struct.unpack(order + "H", tiff[ifd:ifd + 2])[0]
            for n in range(count):
                at = ifd + 2 + 12 * n
                if struct.unpack(order + "H", tiff[at:at + 2])[0] == 0x8825:
                    return True
        pos += 2 + length
    return False


def picture_faults(package, expected, cleaned):
    """Embedded photos keep every byte of their picture; a GPS clean leaves
    them no GPS directory."""
    faults = []
    for name, picture in expected.get("pictures", {}).items():
        if name not in package.data:
            faults.append(f"the picture {name} is gone")
            continue
        data = package.data[name]
        if hashlib.sha256(jpeg_scan(data)).hexdigest() != picture["scan_sha256"]:
            faults.append(f"the picture data of {name} changed")
        if "gps" in cleaned and exif_has_gps(data):
            faults.append(f"{name} keeps its EXIF GPS directory")
    return faults


def packet_hashes(ffmpeg, data):
    """ffmpeg's SHA-256 of every picture and sound packet of a video, stream by
    stream; None when it hashes none."""
    with tempfile.TemporaryDirectory(prefix="check-package-") as work:
        path = os.path.join(work, "video.mp4")
        with open(path, "wb") as f:
            f.write(data)
        done = subprocess.run([ffmpeg, "-nostdin", "-v", "error", "-i", path, "-map", "0:v", "-map", "0:a", "-c",
                               "copy", "-f", "streamhash", "-hash", "sha256", "-"], capture_output=True, timeout=120)
    return done.stdout if b"SHA256=" in done.stdout else None


def video_faults(package, original, expected, ffmpeg):
    """Videos inside keep every picture and sound packet, whatever the clean."""
    faults = []
    for name in expected.get("videos", {}):
        if name not in package.data:
            faults.append(f"the video {name} is gone")
            continue
        before = packet_hashes(ffmpeg, original.data[name])
        if before is None:
            faults.append(f"ffmpeg reads no packet of the video {name} in the original")
        elif packet_hashes(ffmpeg, package.data[name]) != before:
            faults.append(f"the pictures or sound of the video {name} changed")
    return faults


def clean_faults(path, original_path, expected, cleaned, ffmpeg=None):
    """Everything a clean of original_path that removed the categories
    `cleaned` must hold, checked on path; with ffmpeg, the packets of the
    videos inside too."""
    package, original = Package(path), Package(original_path)
    return (package_faults(package, expected["format"]) + secret_faults(package, expected, cleaned)
            + part_faults(package, original, expected, cleaned) + zip_faults(package, original, cleaned)
            + picture_faults(package, expected, cleaned)
            + (video_faults(package, original, expected, ffmpeg) if ffmpeg else []))


# ---------------------------------------------------------------- LibreOffice's text
NOT_SHOWN = {f"{{{NS_OFFICE}}}annotation", f"{{{NS_OOO}}}annotation", f"{{{NS_PRESENTATION}}}notes"}


def paragraph_text(element):
    out = element.text or ""
    for child in element:
        if child.tag == f"{{{NS_TEXT}}}s":
            out += " " * int(child.get(f"{{{NS_TEXT}}}c", "1"))
        elif child.tag == f"{{{NS_TEXT}}}tab":
            out += "\t"
        elif child.tag == f"{{{NS_TEXT}}}line-break":
            out += "\n"
        elif child.tag not in NOT_SHOWN:
            out += paragraph_text(child)
        out += child.tail or ""
    return out


def slide_lines(flat):
    """A presentation's text from its content XML: each non-empty paragraph of
    each slide in order, without comments and speaker notes."""
    lines = []

    def walk(element):
        for child in element:
            if child.tag in NOT_SHOWN:
                continue
            if child.tag in (f"{{{NS_TEXT}}}p", f"{{{NS_TEXT}}}h"):
                line = paragraph_text(child)
                if line:
                    lines.append(line)
            else:
                walk(child)

    for page in ElementTree.fromstring(flat).iter(f"{{{NS_DRAW}}}page"):
        walk(page)
    return lines


def export_lines(path):
    """The lines of LibreOffice's export: text (.txt), a sheet (.csv) or a presentation (.odp)."""
    with open(path, "rb") as f:
        data = f.read()
    if path.endswith(".odp"):
        with zipfile.ZipFile(io.BytesIO(data)) as z:
            return slide_lines(z.read("content.xml"))
    return data.decode("utf-8-sig").splitlines()


# How LibreOffice exports each reader's documents to text.
# LibreOffice 7.4 cannot write a presentation with an embedded video as flat
# XML: presentations are read in their packaged form.
EXPORTS = {"writer": ("txt", ".txt"), "calc": (CSV_FILTER, ".csv"), "impress": ("odp", ".odp")}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("cleaned")
    parser.add_argument("--original", required=True, help="the fixture it was cleaned from")
    parser.add_argument("--expected", required=True, help="tests/fixtures/documents.json")
    parser.add_argument("--cleaned-categories", default="", help="comma-separated; all_only for Remove All's own")
    parser.add_argument("--ffmpeg", help="ffmpeg, to compare the packets of the videos inside")
    args = parser.parse_args()
    with open(args.expected, encoding="utf-8") as f:
        expected = json.load(f)["fixtures"][os.path.basename(args.original)]
    cleaned = {c for c in args.cleaned_categories.split(",") if c}
    faults = clean_faults(args.cleaned, args.original, expected, cleaned, args.ffmpeg)
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
