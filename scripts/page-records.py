#!/usr/bin/env python3
"""Writes the records the page's tests draw (tests/frontend/records.json) as
the real service makes them: the built nimbrel-cli inspects fixtures and prints
the records GetFiles answers with ("queue"), and cleans photo.jpg with the
privacy profile and prints the result a clean reports ("cleanedPhoto"). Paths
are moved under fixed folders so the file does not depend on where the
checkout lives.

With --check, writes nothing and fails when the stored records differ from
what the service makes now, so the page's fakes cannot drift from it.

Usage: scripts/page-records.py --cli build/nimbrel-cli [--check]
"""
import argparse
import difflib
import json
import os
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FIXTURES = os.path.join(ROOT, "tests", "fixtures")
RECORDS = os.path.join(ROOT, "tests", "frontend", "records.json")
# Where the records say the files are.
SHOWN_FOLDER = "/home/user/fixtures"
SHOWN_OUTPUT = "/home/user/clean"
# One file for each status the page draws, added in this order (f1, f2, ...).
FILES = ["photo.jpg", "doc.pdf", "other-only.png", "notes.txt", "corrupt.jpg", "truncated.jpg"]


def run_cli(cli, args):
    env = dict(os.environ, TZ="UTC", LC_ALL="C.UTF-8")
    env.pop("NIMBREL_EXIFTOOL_PATH", None)
    with tempfile.TemporaryDirectory(prefix="page-records-home-") as home:
        # A private home: the command line reads its settings from there.
        env.update(HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"))
        done = subprocess.run([cli, *args], capture_output=True, text=True, env=env, timeout=120)
    # corrupt.jpg cannot be read: that exit status is expected, anything else is not.
    if done.returncode not in (0, 1) or not done.stdout.strip():
        sys.exit(f"page-records: {cli} {args[0]} failed ({done.returncode}): {done.stderr.strip()}")
    return json.loads(done.stdout)


def moved(value, folder, shown):
    """value with every path under folder shown under shown instead."""
    if isinstance(value, str):
        return value.replace(folder, shown)
    if isinstance(value, list):
        return [moved(v, folder, shown) for v in value]
    if isinstance(value, dict):
        return {k: moved(v, folder, shown) for k, v in value.items()}
    return value


def service_records(cli):
    queue = run_cli(cli, ["inspect", "--json", *(os.path.join(FIXTURES, name) for name in FILES)])
    names = [r["name"] for r in queue]
    if names != FILES:
        sys.exit(f"page-records: the service listed {names}, not {FILES}")
    with tempfile.TemporaryDirectory(prefix="page-records-") as output:
        cleaned = run_cli(cli, ["clean", "--json", "--profile", "privacy", "--remove-timestamps",
                                "--output", output, os.path.join(FIXTURES, "photo.jpg")])
        if len(cleaned) != 1 or not cleaned[0].get("success"):
            sys.exit(f"page-records: photo.jpg was not cleaned: {cleaned}")
        cleaned = moved(cleaned[0], output, SHOWN_OUTPUT)
    records = {"queue": queue, "cleanedPhoto": cleaned}
    return json.dumps(moved(records, FIXTURES, SHOWN_FOLDER), indent=2, ensure_ascii=False) + "\n"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", required=True, help="the built nimbrel-cli")
    parser.add_argument("--check", action="store_true", help="compare with the stored records")
    args = parser.parse_args()
    text = service_records(os.path.abspath(args.cli))
    if not args.check:
        with open(RECORDS, "w", encoding="utf-8") as f:
            f.write(text)
        return 0
    with open(RECORDS, encoding="utf-8") as f:
        stored = f.read()
    if stored == text:
        return 0
    diff = difflib.unified_diff(stored.splitlines(), text.splitlines(), "stored", "service", lineterm="", n=2)
    print("\n".join(list(diff)[:80]))
    print("page-records: tests/frontend/records.json differs from the service's records; "
          "run scripts/page-records.py --cli build/nimbrel-cli and fix the page tests that change")
    return 1


if __name__ == "__main__":
    sys.exit(main())
