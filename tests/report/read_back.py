#!/usr/bin/env python3
"""Reads a report back with Python's own readers and prints what they saw as JSON.

    read_back.py csv FILE   rows of fields, each field as the hex of its UTF-8 bytes
                            (so invalid bytes survive the trip unchanged)
    read_back.py json FILE  the document as Python's json module parsed it, key order kept
"""
import csv
import json
import sys


def read_csv(path):
    with open(path, encoding="utf-8", errors="surrogateescape", newline="") as f:
        rows = list(csv.reader(f, strict=True))
    return [[field.encode("utf-8", "surrogateescape").hex() for field in row] for row in rows]


def read_json(path):
    with open(path, encoding="utf-8") as f:
        return json.load(f)


def main():
    kind, path = sys.argv[1], sys.argv[2]
    value = read_csv(path) if kind == "csv" else read_json(path)
    json.dump(value, sys.stdout, ensure_ascii=True)


if __name__ == "__main__":
    main()
