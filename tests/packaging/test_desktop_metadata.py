"""The desktop entry, the AppStream metainfo and the icon agree with one
another and with the program: all are named after the application id, the
newest release is the project's version, and the file types offered to the
desktop are exactly those the scanner supports."""
import argparse
import configparser
import os
import re
import sys
import xml.etree.ElementTree as ET

# The file types the desktop knows for each extension the scanner takes.
MIME_TYPES = {
    ".jpg": "image/jpeg", ".jpeg": "image/jpeg", ".png": "image/png", ".tif": "image/tiff",
    ".tiff": "image/tiff", ".webp": "image/webp", ".heic": "image/heic", ".heif": "image/heif",
    ".pdf": "application/pdf",
    ".docx": "application/vnd.openxmlformats-officedocument.wordprocessingml.document",
    ".xlsx": "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
    ".pptx": "application/vnd.openxmlformats-officedocument.presentationml.presentation",
}


def supported_extensions(catalog_source):
    """The extensions in the rows of the format table: its texts that start with a dot."""
    with open(catalog_source, encoding="utf-8") as f:
        found = re.search(r"FormatRow>& Formats\(\) \{(.*?)\n\}", f.read(), re.S)
    if not found:
        sys.exit(f"no Formats() table in {catalog_source}")
    extensions = re.findall(r'"(\.[^"]+)"', found.group(1))
    if not extensions:
        sys.exit(f"no extension in the Formats() table of {catalog_source}")
    return extensions


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--packaging", required=True, help="the folder holding the files")
    parser.add_argument("--app-id", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--catalog", required=True, help="the scanner's source naming the extensions")
    args = parser.parse_args()
    failures = []

    def check(condition, message):
        if not condition:
            failures.append(message)

    desktop_path = os.path.join(args.packaging, args.app_id + ".desktop")
    metainfo_path = os.path.join(args.packaging, args.app_id + ".metainfo.xml")
    icon_path = os.path.join(args.packaging, args.app_id + ".svg")
    for path in (desktop_path, metainfo_path, icon_path):
        if not os.path.isfile(path):
            sys.exit(f"FAIL: missing {path}")

    entry = configparser.ConfigParser(interpolation=None)
    entry.optionxform = str
    entry.read(desktop_path, encoding="utf-8")
    desktop = entry["Desktop Entry"]
    check(desktop.get("Icon") == args.app_id, f"Icon={desktop.get('Icon')}")
    check(desktop.get("Exec") == "nimbrel %F", f"Exec={desktop.get('Exec')}")
    offered = [t for t in desktop.get("MimeType", "").split(";") if t]

    wanted = set()
    for extension in supported_extensions(args.catalog):
        check(extension in MIME_TYPES, f"the scanner takes {extension}, which has no file type here")
        wanted.add(MIME_TYPES.get(extension))
    check(set(offered) == wanted, f"MimeType= has {sorted(offered)}, the scanner takes {sorted(wanted)}")
    check(len(offered) == len(set(offered)), "MimeType= names a type twice")

    root = ET.parse(metainfo_path).getroot()
    check(root.findtext("id") == args.app_id, f"metainfo id {root.findtext('id')}")
    launchable = root.find("launchable[@type='desktop-id']")
    check(launchable is not None and launchable.text == args.app_id + ".desktop", "launchable is not the entry")
    binaries = {b.text for b in root.findall("provides/binary")}
    check(binaries == {"nimbrel", "nimbrel-cli"}, f"provided binaries {sorted(binaries)}")
    media = [m.text for m in root.findall("provides/mediatype")]
    check(sorted(media) == sorted(offered), f"metainfo media types {sorted(media)} differ from the entry's")
    releases = [r.get("version") for r in root.findall("releases/release")]
    check(releases[:1] == [args.version], f"newest release {releases[:1]}, the project is {args.version}")

    icon = ET.parse(icon_path).getroot()
    check(icon.tag == "{http://www.w3.org/2000/svg}svg", "the icon is not an SVG image")

    for failure in failures:
        print("FAIL:", failure)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
