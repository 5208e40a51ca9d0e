#!/usr/bin/env python3
"""Renames the C++ names declared under src/ to CONTRIBUTING's naming rule.

  scripts/apply-naming.py --list FILE   writes what it would rename, touches nothing
  scripts/apply-naming.py               renames

Two passes. clang-tidy's readability-identifier-naming (.clang-tidy) renames
every name it finds against the case rule, each declaration with all its uses,
over every file of the build's compile commands (src/, tests/, bench/) and the
fuzz targets; only names declared under src/ are renamed, so names that tests
declare for themselves stay. Then scripts/acronyms.py spells acronyms as words,
which the naming check cannot see. The changed files are laid out again with
clang-format. Comments and documents that name a renamed thing are not
changed: the list says where they are.

It needs a configured build folder (build/ unless --build names one) and
clang-tidy 14 with run-clang-tidy and clang-apply-replacements. The check's
findings are kept in BUILD/naming-fixes.yaml; --reuse takes them from there
instead of running the check again (for renaming right after --list, with no
source changed in between).
"""
import argparse
import collections
import json
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

import yaml

ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "scripts"))
import acronyms  # noqa: E402

CHECK = "readability-identifier-naming"
MESSAGE = re.compile(r"invalid case style for (.+) '(.+)'")
# The page calls the service's methods by name: the method table and what
# holds the page to it spell them as strings, which no rename reaches.
PAGE_METHOD_NAMES = ["src/app/methods.cpp", "tests/frontend/method_names.cpp", "frontend/**/*.js",
                     "tests/frontend/*.mjs", "tests/shell/*.py", "tests/e2e/*.py"]
DOCS = ["README.md", "CONTRIBUTING.md", "docs/*.md"]
# Scripts and tests in other languages that read the C++ sources.
READERS = ["tests/**/*.py", "scripts/*.py", "scripts/*.sh", "**/CMakeLists.txt", "tests/**/*.cmake"]
CALLABLE = ("public method", "global function", "acronym")


def tool(*names):
    for name in names:
        if shutil.which(name):
            return shutil.which(name)
    sys.exit(f"apply-naming: none of {', '.join(names)} is installed (scripts/install-deps.sh --tests)")


def compile_commands(build: Path, out: Path):
    """The build's commands for the C++ files under src/, tests/ and bench/,
    and one for each fuzz target, made from a test's (the fuzz build is
    clang's own, and its files use the same headers). As in
    scripts/check-tidy.sh, the files that include libqpdf's headers are read
    as C++17, which is all clang 14 can read them as."""
    entries = json.loads((build / "compile_commands.json").read_text())
    kept = [e for e in entries if re.match(rf"^{re.escape(str(ROOT))}/(src|tests|bench)/.*\.cpp$", e["file"])]
    model = next(e for e in kept if "/tests/" in e["file"] and "nimbrel_tests" in e.get("output", e["command"]))
    for source in sorted((ROOT / "fuzz").glob("*.cpp")):
        args = shlex.split(model["command"])
        args[args.index(model["file"])] = str(source)
        out_at = args.index("-o") + 1
        args[out_at] = f"fuzz/{source.stem}.o"
        kept.append({"directory": model["directory"], "file": str(source), "command": shlex.join(args)})
    for entry in kept:
        if re.search(r"#include <qpdf/", Path(entry["file"]).read_text()):
            entry["command"] = entry["command"].replace("-std=c++20", "-std=c++17")
    (out / "compile_commands.json").write_text(json.dumps(kept, indent=1))
    return len(kept)


def run_naming_check(db: Path, fixes: Path):
    cmd = [
        tool("run-clang-tidy", "run-clang-tidy-14"),
        "-quiet",
        "-p", str(db),
        "-clang-tidy-binary", tool("clang-tidy", "clang-tidy-14"),
        "-checks=-*," + CHECK,
        "-extra-arg=-Wno-error",
        "-j", str(os.cpu_count() or 1),
        "-export-fixes", str(fixes),
        rf"^{re.escape(str(ROOT))}/(src|tests|bench|fuzz)/.*\.cpp$",
    ]
    # Findings make it exit with 1; a file that does not parse is the failure.
    done = subprocess.run(cmd, cwd=ROOT, capture_output=True, text=True)
    output = re.sub(r"\x1b\[[0-9;]*m", "", done.stdout)
    broken = [line for line in output.splitlines() if "clang-diagnostic-error" in line]
    if broken or not fixes.exists():
        sys.exit("apply-naming: clang-tidy could not read every file:\n" + "\n".join(broken or [output, done.stderr]))


def real(build_dir: str, path: str) -> Path:
    return Path(os.path.realpath(os.path.join(build_dir, path)))


def fixed_name(old: str, tool_name: str) -> str:
    """The tool's new name, but for one of its faults: a name that starts
    with "k" and a lower-case letter (keepGpsTimes) is taken as already
    prefixed with "k", and comes out as kEepGpsTimes."""
    if tool_name.startswith("k") and old[:1] == "k" and old[1:2].islower() and tool_name[1:2] == old[1:2].upper():
        return "kK" + tool_name[1:2].lower() + tool_name[2:]
    return tool_name


def collect(fixes: Path):
    """Each name declared under src/ that breaks the rule: its kind, old and
    new name, where it is declared, and every replacement of it."""
    doc = yaml.load(fixes.read_text(), Loader=getattr(yaml, "CSafeLoader", yaml.SafeLoader)) or {}
    names = {}
    for diag in doc.get("Diagnostics") or []:
        if diag.get("DiagnosticName") != CHECK:
            continue
        msg = diag["DiagnosticMessage"]
        where = real(diag["BuildDirectory"], msg["FilePath"])
        if not str(where).startswith(str(ROOT / "src") + "/"):
            continue
        kind, old = MESSAGE.match(msg["Message"]).groups()
        key = (where, msg["FileOffset"])
        entry = names.setdefault(key, {"kind": kind, "old": old, "new": None, "replacements": set(), "fixable": True})
        replacements = msg.get("Replacements") or []
        if not replacements:
            # One file's use sits where it cannot be changed (a macro's body).
            entry["fixable"] = False
        for r in replacements:
            new = fixed_name(old, r["ReplacementText"])
            entry["new"] = entry["new"] or new
            entry["replacements"].add((real(diag["BuildDirectory"], r["FilePath"]), r["Offset"], r["Length"], new))
    return names


def line_of(path: Path, offset: int) -> int:
    return path.read_bytes().count(b"\n", 0, offset) + 1


def files_matching(patterns):
    out = []
    for pattern in patterns:
        out += sorted(ROOT.glob(pattern))
    return out


def write_list(names, acronym_names, out: Path):
    page_files = files_matching(PAGE_METHOD_NAMES)
    doc_files = files_matching(DOCS)
    readers = [p for p in files_matching(READERS) if "node_modules" not in p.parts and p.name != "apply-naming.py"]
    texts = {p: p.read_text(errors="replace") for p in page_files + doc_files + readers if p.is_file()}

    def notes(old, kind):
        said = []
        # The page's method names are PascalCase: only such a name can be one.
        if kind in CALLABLE and old[:1].isupper():
            quoted = [p for p in page_files if p in texts and re.search(rf"[\"']{re.escape(old)}[\"']", texts[p])]
            if quoted:
                said.append("the page calls it by this name, a string in " +
                            ", ".join(str(p.relative_to(ROOT)) for p in quoted) +
                            ": the string stays, so the C++ name and the page's differ unless both change")
        # A document names code in backquotes (`name`, `Type::name`,
        # `name()`), file names aside; the fields of structs it leaves out.
        named = rf"`[^`\n/.]*(?<![\w]){re.escape(old)}(?![\w])[^`\n/.]*`"
        docs = [p for p in doc_files if re.search(named, texts[p])]
        if docs and kind != "public member":
            said.append("named in " + ", ".join(str(p.relative_to(ROOT)) for p in docs) + " (not renamed)")
        word = rf"(?<![\w]){re.escape(old)}(?![\w])"
        # Names of one plain word (folder, status) are words in those files too.
        compound = re.search(r"[a-z][A-Z]", old)
        read = [p for p in readers if compound and re.search(word, texts[p])]
        if read:
            said.append("read by " + ", ".join(str(p.relative_to(ROOT)) for p in read) +
                        " (not C++, so not renamed: change it with the rename)")
        return said

    by_kind = collections.Counter(n["kind"] for n in names.values())
    lines = [
        "# Names the naming rule renames (scripts/apply-naming.py --list).",
        f"# clang-tidy readability-identifier-naming: {len(names)} declarations under src/ "
        f"({sum(1 for n in names.values() if n['fixable'])} with a fix).",
    ]
    lines += [f"#   {count:4d} {kind}" for kind, count in sorted(by_kind.items(), key=lambda kv: (-kv[1], kv[0]))]
    lines.append("")
    rows = sorted(names.items(), key=lambda kv: (str(kv[0][0]), kv[0][1]))
    for (where, offset), n in rows:
        place = f"{where.relative_to(ROOT)}:{line_of(where, offset)}"
        uses = len({(p, o) for p, o, _, _ in n["replacements"]})
        new = n["new"] if n["fixable"] else f"{n['new'] or '?'} (NO FIX: a use inside a macro)"
        lines.append(f"{place}\t{n['kind']}\t{n['old']} -> {new}\t{uses} places")
        lines += [f"\t! {note}" for note in notes(n["old"], n["kind"])]
    extra = [(p, o, t) for p, o, _, t in type_collisions(names)]
    lines += ["", "# Fields that take their type's name: the type is written with its namespace."]
    lines += [f"{p.relative_to(ROOT)}\t{'-> ' + t if o is not None else t + ': BY HAND'}" for p, o, t in extra]
    found = list(designators(names))
    lines += ["", f"# Designated initializers renamed after clang-tidy (which leaves them): {len(found)}."]
    lines += sorted({f"{p.relative_to(ROOT)}\t.{t}" for p, _, _, t in found})
    lines += ["", f"# Acronyms spelled as words (scripts/acronyms.py): {len(acronym_names)} names.", ""]
    for old, new in sorted(acronym_names.items()):
        lines.append(f"acronym\t{old} -> {new}")
        lines += [f"\t! {note}" for note in notes(old, "acronym")]
    out.write_text("\n".join(lines) + "\n")


def type_namespace(name: str):
    """The namespace of the project's one type called `name`, or None."""
    found = set()
    for header in sorted((ROOT / "src").glob("*/*.hpp")):
        text = header.read_text()
        for m in re.finditer(rf"^[ \t]*(?:class|struct)(?:\s+\[\[\w+\]\])?\s+{name}\b(?!\s*;)|^[ \t]*using\s+{name}\s*=", text, re.M):
            spaces = re.findall(r"^namespace\s+([\w:]+)\s*\{", text[: m.start()], re.M)
            found.add(spaces[-1] if spaces else "")
    return found.pop() if len(found) == 1 else None


def type_collisions(names):
    """A public field named after its own type (`Observer observer;`) comes
    out as `Observer Observer;`, which a class cannot hold: the type is then
    written with its namespace (`nimbrel::app::Observer Observer;`). Yields
    (file, offset, length, text) replacements, and the names it could not
    place."""
    for (where, offset), n in names.items():
        if n["kind"] != "public member" or not n["fixable"]:
            continue
        data = where.read_bytes()
        start = data.rfind(b"\n", 0, offset) + 1
        before = data[start:offset].decode()
        m = re.search(r"(?<![\w:])(\w+)\s*[&*]?\s*$", before)
        if not m or m.group(1) != n["new"]:
            continue
        space = type_namespace(n["new"])
        if space:
            yield where, start + len(before[: m.start(1)].encode()), len(m.group(1)), f"{space}::{n['new']}"
        else:
            yield where, None, None, n["old"]


def designators(names):
    """clang-tidy 14 renames a field at every use but a designated
    initializer (`{.action = ...}`): those are renamed here, in every C++
    file, by the field's old name (a field's new name follows from its old
    one alone)."""
    fields = {n["old"]: n["new"] for n in names.values() if n["kind"] == "public member" and n["fixable"]}
    for path in acronyms.tracked(acronyms.RENAMED):
        text = path.read_text()
        for offset, token, _ in acronyms.code_tokens(text):
            if token not in fields or text[offset - 1 : offset] != ".":
                continue
            before = text[: offset - 1].rstrip()
            after = text[offset + len(token) :].lstrip()
            if before[-1:] in ("{", ",") and (after[:1] == "{" or (after[:1] == "=" and after[1:2] != "=")):
                yield path, len(text[:offset].encode()), len(token.encode()), fields[token]


def apply(names, work: Path):
    replacements = collections.defaultdict(set)
    for n in names.values():
        if n["fixable"]:
            for path, offset, length, text in n["replacements"]:
                replacements[path].add((offset, length, text))
    for path, offset, length, text in list(type_collisions(names)) + list(designators(names)):
        if offset is None:
            print(f"apply-naming: the field '{text}' in {path.relative_to(ROOT)} takes its type's name; "
                  "write the type with its namespace by hand", file=sys.stderr)
        else:
            replacements[Path(os.path.realpath(path))].add((offset, length, text))
    fixes_dir = work / "fixes"
    fixes_dir.mkdir()
    diagnostics = [
        {
            "DiagnosticName": CHECK,
            "DiagnosticMessage": {
                "Message": "rename",
                "FilePath": str(path),
                "FileOffset": 0,
                "Replacements": [
                    {"FilePath": str(path), "Offset": o, "Length": l, "ReplacementText": t}
                    for o, l, t in sorted(reps)
                ],
            },
            "Level": "Warning",
        }
        for path, reps in sorted(replacements.items())
    ]
    (fixes_dir / "names.yaml").write_text(yaml.safe_dump({"MainSourceFile": "", "Diagnostics": diagnostics}))
    subprocess.run([tool("clang-apply-replacements", "clang-apply-replacements-14"), str(fixes_dir)], check=True)
    return sorted(replacements)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build", help="a configured build folder (default: build)")
    parser.add_argument("--list", metavar="FILE", help="write the names it would rename to FILE and change nothing")
    parser.add_argument("--reuse", action="store_true", help="take the findings of the last run from BUILD/naming-fixes.yaml")
    args = parser.parse_args()
    build = (ROOT / args.build).resolve()
    if not (build / "compile_commands.json").is_file():
        sys.exit(f"apply-naming: {build}/compile_commands.json is missing (configure the build first)")

    kept = build / "naming-fixes.yaml"
    with tempfile.TemporaryDirectory() as tmp:
        work = Path(tmp)
        if not args.reuse:
            count = compile_commands(build, work)
            print(f"apply-naming: running the naming check over {count} files", file=sys.stderr)
            run_naming_check(work, work / "fixes.yaml")
            shutil.copyfile(work / "fixes.yaml", kept)
        elif not kept.is_file():
            sys.exit(f"apply-naming: {kept} is missing (run without --reuse)")
        names = collect(kept)
        if args.list:
            acronym_names = {t: acronyms.spelled_by_rule(t) for _, _, t in acronyms.findings(acronyms.tracked(acronyms.CHECKED))}
            write_list(names, acronym_names, Path(args.list))
            print(f"apply-naming: {len(names)} names by case, {len(acronym_names)} by acronym: {args.list}", file=sys.stderr)
            return 0
        unfixable = [n for n in names.values() if not n["fixable"]]
        changed = apply(names, work)
    changed += acronyms.rename(acronyms.tracked(acronyms.RENAMED), {
        t: acronyms.spelled_by_rule(t) for _, _, t in acronyms.findings(acronyms.tracked(acronyms.CHECKED))})
    changed = sorted({Path(os.path.realpath(p)) for p in changed})
    subprocess.run([tool("clang-format", "clang-format-14"), "-i", *map(str, changed)], check=True)
    print(f"apply-naming: renamed {len(names) - len(unfixable)} names in {len(changed)} files", file=sys.stderr)
    for n in unfixable:
        print(f"apply-naming: no fix for {n['kind']} '{n['old']}' (a use inside a macro): rename it by hand", file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main())
