"""The manual pages: they format without a single groff warning, carry the
project's version, name every format the scanner supports, and nimbrel-cli's
page documents every option the program has, under the command it belongs
to; nimbrel's page documents every option its --help names and lists the
window's keyboard shortcuts."""
import argparse
import os
import re
import subprocess
import sys

import catalog
import cli_help


def sections(page):
    """The page's text by section name (.SH)."""
    found = {}
    name = None
    for line in page.splitlines():
        if line.startswith(".SH "):
            name = line[4:].strip().strip('"')
            found[name] = ""
        elif name:
            found[name] += line + "\n"
    return found


def commands(text):
    """The COMMANDS section's text by command: from its ".TP/.B NAME" to the next."""
    parts = re.split(r"^\.TP\n\.B (\w+)\n", text, flags=re.M)
    return dict(zip(parts[1::2], parts[2::2]))


# The window's shortcuts, as the window's own list words them.
WINDOW_SHORTCUTS = [
    ("Ctrl+O", "Add files"),
    ("Ctrl+Shift+O", "Add folder"),
    ("Ctrl+F", "Filter the list (from the queue) or the metadata (from the inspector)"),
    ("Ctrl+A", "Tick all files (again: untick)"),
    ("Space", "Tick the focused file"),
    ("Enter", "Inspect the focused file"),
    ("Up/Down/Home/End/Page Up/Page Down", "Move in the list"),
    ("Delete", "Remove the ticked (or focused) files"),
    ("Ctrl+Z", "Undo the last removal"),
    ("Ctrl+C", "Copy the focused value (inspector)"),
    ("F6 / Shift+F6", "Next / previous region"),
    ("F1 or Ctrl+?", "This list of shortcuts"),
    ("Escape", "Close the dialog or clear the filter"),
]


def window_page_failures(name, page, window_binary):
    failures = []
    parts = sections(page)
    shown = subprocess.run([window_binary, "--help"], capture_output=True, text=True, timeout=30,
                           env={"PATH": os.environ.get("PATH", "")})
    options = re.findall(r"^\s+(--[\w-]*)", shown.stdout, flags=re.M)
    if shown.returncode != 0 or "--help" not in options or "--version" not in options:
        failures.append(f"nimbrel --help names no options ({shown.returncode}): {shown.stdout!r}")
    for option in options:
        if not mentioned(option, parts.get("OPTIONS", "")):
            failures.append(f"{name}: {option} is not documented under OPTIONS")
    # Each shortcut is an entry: ".TP", the key in bold, its words on the next line.
    entries = {}
    for key, words in re.findall(r"^\.TP\n\.B (.+)\n(.+)$", parts.get("KEYBOARD SHORTCUTS", ""), flags=re.M):
        entries[key.replace("\\fRor\\fP", "or")] = words
    for key, words in WINDOW_SHORTCUTS:
        if entries.get(key) != words:
            failures.append(f"{name}: the shortcut {key} reads {entries.get(key)!r}, not {words!r}")
    return failures


def mentioned(option, text):
    # In roff source every hyphen of an option is written "\-".
    return re.search(r"(?<![\w\\-])" + re.escape(option.replace("-", "\\-")) + r"(?![\w\\-])", text) is not None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--catalog", required=True, help="the scanner's source naming the formats")
    parser.add_argument("--window", help="the built nimbrel, whose page is then checked against it")
    parser.add_argument("pages", nargs="+")
    args = parser.parse_args()
    failures = []

    for path in args.pages:
        name = os.path.basename(path)
        lint = subprocess.run(["groff", "-man", "-ww", "-z", path], capture_output=True, text=True, timeout=30)
        if lint.returncode != 0 or lint.stdout or lint.stderr:
            failures.append(f"{name}: groff warns: {lint.stdout}{lint.stderr}")
        with open(path, encoding="utf-8") as f:
            page = f.read()
        title = re.search(r'^\.TH (\S+) 1 "[^"]+" "Nimbrel ([^"]+)"', page, flags=re.M)
        if not title:
            failures.append(f"{name}: no .TH line with the version")
        elif title.group(1).lower().replace("\\-", "-") + ".1" != name or title.group(2) != args.version:
            failures.append(f"{name}: .TH names {title.group(1)} {title.group(2)}, not version {args.version}")
        for missing in catalog.unnamed(page, args.catalog):
            failures.append(f"{name}: the supported format {missing} is not named")

        if name == "nimbrel.1" and args.window:
            failures += window_page_failures(name, page, args.window)
        if name == "nimbrel-cli.1":
            parts = sections(page)
            documented = commands(parts.get("COMMANDS", ""))
            documented[""] = parts.get("OPTIONS", "")
            for command, options in cli_help.options(os.path.abspath(args.cli)).items():
                where = documented.get(command)
                if where is None:
                    failures.append(f"{name}: no entry for the command {command}")
                    continue
                for option in sorted(options):
                    # Each command's own --help is covered by the OPTIONS section.
                    if command and option in ("-h", "--help"):
                        continue
                    if not mentioned(option, where):
                        failures.append(f"{name}: {option} of {command or 'the program'} is not documented there")

    for failure in failures:
        print("FAIL:", failure)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
