"""The scanner's format table as the packaging tests read it from its source:
each row of Formats() with its extensions and ExifTool's file types, so the
files that name formats are checked against the table the program uses."""
import re
import sys


def formats(catalog_source):
    """Each row of Formats() as (extensions, file types)."""
    with open(catalog_source, encoding="utf-8") as f:
        found = re.search(r"FormatRow>& Formats\(\) \{(.*?)\n\}", f.read(), re.S)
    if not found:
        sys.exit(f"no Formats() table in {catalog_source}")
    # Comments may quote an extension ("a phone's \".mp4\""): only code counts.
    table = re.sub(r'"(?:[^"\\\n]|\\.)*"|//[^\n]*',
                   lambda m: m.group(0) if m.group(0).startswith('"') else "", found.group(1))
    # {"Label", {".ext", ...}, {"TYPE", ...}, Cleaning::How}
    rows = [(re.findall(r'"([^"]+)"', extensions), re.findall(r'"([^"]+)"', types))
            for extensions, types in re.findall(r'\{\s*"[^"]*",\s*\{([^}]*)\},\s*\{([^}]*)\}', table)]
    # A row of another shape would be left out unseen: every extension the
    # table holds must be in a row read.
    if not rows or sorted(e for extensions, _ in rows for e in extensions) != sorted(re.findall(r'"(\.[^"]+)"', table)):
        sys.exit(f"the rows of the Formats() table of {catalog_source} are not all of the shape "
                 '{"Label", {".ext", ...}, {"TYPE", ...}, ...}')
    return rows


def unnamed(text, catalog_source):
    """The formats the text names by none of their file types (as words, in any case)."""
    return [types[0] for _, types in formats(catalog_source)
            if not any(re.search(r"(?<!\w)" + re.escape(t) + r"(?!\w)", text, re.I) for t in types)]
