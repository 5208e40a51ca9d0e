"""Hostile and broken documents (a zip bomb, a DOCTYPE with entities, an
encrypted Word file and ODT, an archive cut short) are refused by nimbrel-cli's
clean with exit status 1 and the reason printed, to a copy and in place: no
output file, no backup, the file as it was. Inspecting them still lists them."""
import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile

# What a person reads for each kind of refusal documents.json names.
REASONS = {
    "encrypted": "password-protected document: cannot be cleaned without its password",
    "damaged": "damaged document: ",
    "too_large": "document too large to open safely: ",
    "doctype": "document type declarations are not allowed",
}


def run(cli, env, *arguments):
    return subprocess.run([cli, *arguments], capture_output=True, text=True, env=env, timeout=300)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", required=True)
    parser.add_argument("--fixtures", required=True)
    args = parser.parse_args()
    with open(os.path.join(args.fixtures, "documents.json"), encoding="utf-8") as f:
        hostile = json.load(f)["hostile"]
    failures = []

    def check(condition, message):
        if not condition:
            failures.append(message)

    with tempfile.TemporaryDirectory(prefix="hostile-documents-") as work:
        home = os.path.join(work, "home")
        env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"), LC_ALL="C.UTF-8")
        env.pop("NIMBREL_EXIFTOOL_PATH", None)
        sources = os.path.join(work, "sources")
        os.makedirs(sources)
        for name in hostile:
            shutil.copyfile(os.path.join(args.fixtures, name), os.path.join(sources, name))
        paths = [os.path.join(sources, name) for name in hostile]

        # To a copy: as JSON, each file's reason; as lines, the same reason printed.
        out = os.path.join(work, "out")
        os.makedirs(out)
        done = run(args.cli, env, "clean", "--profile", "privacy", "-o", out, "--json", *paths)
        check(done.returncode == 1, f"clean --json exited {done.returncode}, not 1: {done.stderr.strip()}")
        try:
            results = {os.path.basename(r.get("path", "")): r for r in json.loads(done.stdout or "[]")}
        except json.JSONDecodeError:
            results = {}
            failures.append(f"clean --json printed no JSON: {done.stdout!r}")
        for name, kind in hostile.items():
            result = results.get(name, {})
            check(result.get("success") is False and REASONS[kind] in result.get("error", ""),
                  f"{name}: the clean answers {result or 'nothing'}, not a failure saying '{REASONS[kind]}'")
        done = run(args.cli, env, "clean", "--profile", "all", "-o", out, *paths)
        check(done.returncode == 1, f"clean exited {done.returncode}, not 1")
        printed = done.stdout.splitlines()
        for name, kind in hostile.items():
            check(any(line.startswith(f"{name}: failed: ") and REASONS[kind] in line for line in printed),
                  f"{name}: no line '{name}: failed: ...{REASONS[kind]}...' in {printed}")
        check(os.listdir(out) == [], f"the output folder holds {os.listdir(out)}")

        # In place: each file as it was, and no backup beside it.
        done = run(args.cli, env, "clean", "--profile", "privacy", "--in-place", *paths)
        check(done.returncode == 1, f"clean --in-place exited {done.returncode}, not 1")
        check(sorted(os.listdir(sources)) == sorted(hostile), f"the folder holds {sorted(os.listdir(sources))}")
        for name in hostile:
            with open(os.path.join(sources, name), "rb") as a, open(os.path.join(args.fixtures, name), "rb") as b:
                check(a.read() == b.read(), f"{name} changed though its clean failed")

        done = run(args.cli, env, "inspect", "--json", *paths)
        try:
            listed = {os.path.basename(r.get("path", "")) for r in json.loads(done.stdout or "[]")}
        except json.JSONDecodeError:
            listed = set()
        check(listed == set(hostile), f"inspect lists {sorted(listed)}, not {sorted(hostile)}")

    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
