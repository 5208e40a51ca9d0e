"""The desktop entry, the AppStream metainfo and the icon agree with one
another and with the program: all are named after the application id, the
newest release is the project's version, the file types offered to the
desktop are exactly those the scanner supports, and the metainfo's description
names every one of its formats."""
import argparse
import configparser
import os
import sys
import xml.etree.ElementTree as ET

import catalog

# The file types the desktop knows for each extension the scanner takes.
MIME_TYPES = {
    ".jpg": "image/jpeg", ".jpeg": "image/jpeg", ".png": "image/png", ".tif": "image/tiff",
    ".tiff": "image/tiff", ".webp": "image/webp", ".heic": "image/heic", ".heif": "image/heif",
    ".pdf": "application/pdf",
    ".docx": "application/vnd.openxmlformats-officedocument.wordprocessingml.document",
    ".xlsx": "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
    ".pptx": "application/vnd.openxmlformats-officedocument.presentationml.presentation",
    ".odt": "application/vnd.oasis.opendocument.text",
    ".ods": "application/vnd.oasis.opendocument.spreadsheet",
    ".odp": "application/vnd.oasis.opendocument.presentation",
    ".mp4": "video/mp4", ".m4v": "video/x-m4v", ".mov": "video/quicktime", ".3gp": "video/3gpp",
}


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
    for extension in (e for extensions, _ in catalog.formats(args.catalog) for e in extensions):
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
    description = " ".join(root.find("description").itertext())
    for missing in catalog.unnamed(description, args.catalog):
        failures.append(f"the metainfo description does not name {missing}")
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
