#!/usr/bin/env python3
"""Writes the records the page's tests draw (tests/frontend/records.json) as
the real service makes them: the built nimbrel-cli inspects fixtures and prints
the records GetFiles answers with ("queue"), and cleans photo.jpg with the
privacy profile and prints the result a clean reports ("cleanedPhoto"). The
page's own methods, called by the built nimbrel_page_calls, give the rest: a
row as a clean leaves it ("cleanedRow", with what the clean removed), a row
whose clean was cancelled ("cancelledRow"), an Office file's row, read by
the package reader too ("officeRow"), and the answer of an add that met a path
queued already ("addedAgain"). Paths are moved under fixed folders so the file
does not depend on where the checkout lives.

With --check, writes nothing and fails when the stored records differ from
what the service makes now, so the page's fakes cannot drift from it.

Usage: scripts/page-records.py --cli build/nimbrel-cli [--calls build/nimbrel_page_calls] [--check]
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
# One file for each kind of row the page draws (truncated.jpg: read only in
# part), added in this order (f1, f2, ...).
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


def page_answers(calls, steps, exiftool=None):
    """The answers of the page's methods, called in order (see tests/app/page_calls.cpp)."""
    args = []
    for step in steps:
        args += [step] if isinstance(step, str) else [step[0], json.dumps(step[1])]
    env = dict(os.environ, TZ="UTC", LC_ALL="C.UTF-8")
    env.pop("NIMBREL_EXIFTOOL_PATH", None)
    if exiftool:
        env["NIMBREL_EXIFTOOL_PATH"] = exiftool
    done = subprocess.run([calls, *args], capture_output=True, text=True, env=env, timeout=120)
    if done.returncode != 0:
        sys.exit(f"page-records: {calls} failed ({done.returncode}): {done.stderr.strip()}")
    return [json.loads(line) for line in done.stdout.splitlines()]


def page_records(calls):
    photo = os.path.join(FIXTURES, "photo.jpg")
    with tempfile.TemporaryDirectory(prefix="page-records-") as work:
        output = os.path.join(work, "clean")
        request = {"fileIds": ["f1"], "profile": "privacy", "outputFolder": output, "suffix": "_clean"}
        answers = page_answers(calls, [
            ("AddPaths", [[photo, os.path.join(FIXTURES, "doc.docx")]]),
            ("AddPaths", [[photo, os.path.join(FIXTURES, "photo.png")]]),
            ("StartClean", [request]),
            "wait:clean:done",
            ("GetFiles", []),
        ])
        added_again, rows = answers[1], answers[-1]
        if not isinstance(added_again, dict) or added_again.get("alreadyListed") != 1:
            sys.exit(f"page-records: adding photo.jpg again answered {added_again}")
        if [r["name"] for r in rows] != ["photo_clean.jpg", "doc.docx", "photo.png"] or "removed" not in rows[0]:
            sys.exit(f"page-records: the queue after the clean is {[r['name'] for r in rows]}")
        # Writes wait long enough for the cancel to come while one is under way.
        slow = os.path.join(work, "slow-exiftool")
        with open(slow, "w", encoding="utf-8") as f:
            f.write("#!/bin/sh\ncase \" $* \" in *' -o '*) sleep 30;; esac\nexec exiftool \"$@\"\n")
        os.chmod(slow, 0o755)
        cancelled = page_answers(calls, [
            ("AddPaths", [[photo]]),
            ("StartClean", [request]),
            ("CancelClean", []),
            "wait:clean:done",
            ("GetFiles", []),
        ], slow)[-1]
        if len(cancelled) != 1 or cancelled[0].get("cleanError") != "cancelled":
            sys.exit(f"page-records: the cancelled clean left {cancelled}")
        records = {"cleanedRow": rows[0], "cancelledRow": cancelled[0], "officeRow": rows[1],
                   "addedAgain": added_again}
        return moved(records, output, SHOWN_OUTPUT)


def service_records(cli, calls):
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
    records = {"queue": queue, "cleanedPhoto": cleaned, **page_records(calls)}
    return json.dumps(moved(records, FIXTURES, SHOWN_FOLDER), indent=2, ensure_ascii=False) + "\n"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", required=True, help="the built nimbrel-cli")
    parser.add_argument("--calls", help="the built nimbrel_page_calls (default: beside the command line)")
    parser.add_argument("--check", action="store_true", help="compare with the stored records")
    args = parser.parse_args()
    cli = os.path.abspath(args.cli)
    calls = os.path.abspath(args.calls or os.path.join(os.path.dirname(cli), "nimbrel_page_calls"))
    text = service_records(cli, calls)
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
