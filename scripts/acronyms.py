#!/usr/bin/env python3
"""Holds the C++ names to CONTRIBUTING's acronym rule: an acronym is spelled
as a word (`ToJson`, `FileId`, `isIccGroup`), which clang-tidy's naming check
cannot see.

  scripts/acronyms.py            lists the names under src/ that break it
                                 (exit status 1 when there is one)
  scripts/acronyms.py --list     prints each such name and its spelling by the rule
  scripts/acronyms.py --fix      renames them in src/, tests/, bench/ and fuzz/

A name is a token of code: comments, string and character literals and
preprocessor lines are left out. Names of the libraries the code calls
(GLib's GObject, WebKit's JSCValue, libqpdf's QPDF, expat's XML_Parser) and macros (FOO_BAR) are
not ours to spell. A name in capitals alone (ID) counts where it is reached
as a member (`entry.ID`, `entry->ID`); elsewhere it reads as a macro or a C
constant (EINTR, TRUE).
"""
import argparse
import re
import subprocess
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
CHECKED = ["src/*.cpp", "src/*.hpp"]
RENAMED = CHECKED + ["tests/*.cpp", "tests/*.hpp", "bench/*.cpp", "bench/*.hpp", "fuzz/*.cpp", "fuzz/*.hpp"]
# Names the libraries give (and names of ours built on them: GObjectPtr).
FOREIGN = re.compile(r"^_?(G[A-Z]|Gdk|Gtk|WebKit|JSC|Soup|QPDF|XML_|ZIP_)")
MACRO = re.compile(r"^[A-Z][A-Z0-9]*_[A-Z0-9_]*$")
ALL_CAPS = re.compile(r"^[A-Z][A-Z0-9]+$")

# Comments, literals (raw strings first) and preprocessor lines, which hold no
# name to rename; each is kept as it is.
SKIPPED = re.compile(
    r'//[^\n]*|/\*.*?\*/|R"([^(\s]*)\(.*?\)\1"|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'|^[ \t]*#[^\n]*',
    re.S | re.M,
)
TOKEN = re.compile(r"(?<![\w])[A-Za-z_]\w*")


def spelled_by_rule(name: str) -> str:
    """The name with each run of capitals written as a word: the last capital
    of a run starts the next word when a lower-case letter follows it; a
    trailing "s" after a run is its plural (IDs -> Ids)."""
    out = []
    i = 0
    while i < len(name):
        j = i
        while j < len(name) and name[j].isupper():
            j += 1
        run = j - i
        if run >= 2:
            plural = j < len(name) and name[j] == "s" and (j + 1 == len(name) or not name[j + 1].islower())
            if plural or j == len(name) or not name[j].islower():
                word, rest = name[i:j], j
            else:
                word, rest = name[i : j - 1], j - 1
            out.append(word[0] + word[1:].lower())
            i = rest
        else:
            out.append(name[i])
            i += 1
    return "".join(out)


def code_tokens(text: str):
    """Yields (offset, token, preceding code) for every name in code."""
    pos = 0
    for skipped in list(SKIPPED.finditer(text)) + [None]:
        end = skipped.start() if skipped else len(text)
        for m in TOKEN.finditer(text, pos, end):
            yield m.start(), m.group(), text[max(pos, m.start() - 2) : m.start()]
        if skipped:
            pos = skipped.end()


def breaks_rule(token: str, before: str) -> bool:
    if FOREIGN.match(token) or MACRO.match(token):
        return False
    if ALL_CAPS.match(token):
        return before.endswith(".") or before.endswith("->")
    return spelled_by_rule(token) != token


def tracked(patterns):
    out = subprocess.run(["git", "ls-files", "--", *patterns], cwd=ROOT, check=True, capture_output=True, text=True)
    return [ROOT / line for line in out.stdout.splitlines()]


def findings(files):
    for path in files:
        text = path.read_text()
        for offset, token, before in code_tokens(text):
            if breaks_rule(token, before):
                line = text.count("\n", 0, offset) + 1
                yield path.relative_to(ROOT), line, token


def rename(files, names):
    changed = []
    for path in files:
        text = path.read_text()
        pieces, last = [], 0
        for offset, token, _ in code_tokens(text):
            if token in names:
                pieces += [text[last:offset], names[token]]
                last = offset + len(token)
        if pieces:
            path.write_text("".join(pieces) + text[last:])
            changed.append(path)
    return changed


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--list", action="store_true", help="print each name and its spelling by the rule")
    parser.add_argument("--fix", action="store_true", help="rename the names in src/, tests/, bench/ and fuzz/")
    args = parser.parse_args()

    found = list(findings(tracked(CHECKED)))
    names = {token: spelled_by_rule(token) for _, _, token in found}
    if args.list:
        for old, new in sorted(names.items()):
            print(f"{old} -> {new}")
        return 0
    if args.fix:
        for path in rename(tracked(RENAMED), names):
            print(path.relative_to(ROOT))
        return 0
    if found:
        print(f"acronyms: {len(found)} names spell an acronym in capitals (CONTRIBUTING.md, Names):", file=sys.stderr)
        for path, line, token in found:
            print(f"  {path}:{line}: {token} (by the rule: {names[token]})", file=sys.stderr)
        print("Rename them with: scripts/acronyms.py --fix", file=sys.stderr)
        return 1
    print("acronyms: every name under src/ spells its acronyms as words")
    return 0


if __name__ == "__main__":
    sys.exit(main())
