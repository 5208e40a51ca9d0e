#!/usr/bin/env python3
"""A stand-in for ExifTool that answers in milliseconds, so that the
performance report can queue and clean thousands of files in seconds.

Usage: replay_exiftool.py CONFIG.json [ExifTool arguments]

CONFIG.json holds {"version": ..., "original": READING, "cleaned": READING,
"cleaned_file": PATH}: two real ExifTool readings (-json -G1 -a) with
"@SOURCE@" as their SourceFile, and a real cleaned file. A read of a file
whose bytes are those of the cleaned file replays the cleaned reading, any
other file the original one. A write (-o TARGET, or -overwrite_original)
puts the cleaned file's bytes in place, so the verifying read that follows
finds nothing left. -ver prints the version.

Both ways of running ExifTool are served: one command on the command line,
and `-stay_open True -@ -`, where arguments come on standard input one a
line (plain, or after "#[CSTR]" with C escapes), each command ends with
"-execute<N>", and after its output come the -echo3 text (with ${status}
replaced) and "{ready<N>}" on standard output, and the -echo4 text on
standard error; "-stay_open" then "False" ends the process.
"""
import json
import os
import re
import sys

EXECUTE = re.compile(r"^-execute(\d*)$")
C_ESCAPES = {"n": "\n", "r": "\r", "t": "\t", "\\": "\\"}


class Replay:
    def __init__(self, config_path):
        with open(config_path, encoding="utf-8") as f:
            config = json.load(f)
        self.version = config["version"]
        self.original = json.dumps(config["original"], ensure_ascii=False)
        self.cleaned = json.dumps(config["cleaned"], ensure_ascii=False)
        with open(config["cleaned_file"], "rb") as f:
            self.cleaned_bytes = f.read()

    def run(self, args):
        """One command: (status, standard output, standard error)."""
        if "-ver" in args:
            return 0, self.version + "\n", ""
        files = [a for a in args if not a.startswith("-")]
        if "-o" in args:
            target = args[args.index("-o") + 1]
            source = args[-1]
            if os.path.exists(target):
                return 1, "", f"Error: '{target}' already exists - {source}\n"
            return self.write(source, target, "created")
        if "-overwrite_original" in args and files:
            return self.write(files[-1], files[-1], "updated")
        if "-json" in args and files:
            return self.read(files[-1])
        return 1, "", "Error: the stand-in ExifTool only reads and writes files\n"

    def read(self, path):
        try:
            with open(path, "rb") as f:
                data = f.read()
        except OSError:
            return 1, "", f"Error: File not found - {path}\n"
        template = self.cleaned if data == self.cleaned_bytes else self.original
        source = json.dumps(path, ensure_ascii=False)
        return 0, template.replace('"@SOURCE@"', source, 1) + "\n", ""

    def write(self, source, target, verb):
        if not os.path.isfile(source):
            return 1, "", f"Error: File not found - {source}\n"
        with open(target, "wb") as f:
            f.write(self.cleaned_bytes)
        return 0, f"    1 image files {verb}\n", ""


def argument(line):
    """One line of the argument stream as ExifTool reads it; None for a comment."""
    line = line.rstrip("\r\n")
    if line.startswith("#[CSTR]"):
        return re.sub(r"\\(.)", lambda m: C_ESCAPES.get(m.group(1), m.group(0)), line[7:])
    line = line.lstrip()
    if not line or line.startswith("#"):
        return None
    return line


def stay_open(replay):
    out = sys.stdout.buffer
    err = sys.stderr.buffer
    args = []
    while True:
        raw = sys.stdin.buffer.readline()
        if not raw:
            return 0
        arg = argument(raw.decode("utf-8", "surrogateescape"))
        if arg is None:
            continue
        if args and args[-1] == "-stay_open" and arg.lower() in ("false", "0"):
            return 1
        execute = EXECUTE.match(arg)
        if not execute:
            args.append(arg)
            continue
        echo3 = echo4 = None
        command = []
        i = 0
        while i < len(args):
            if args[i] in ("-echo3", "-echo4") and i + 1 < len(args):
                if args[i] == "-echo3":
                    echo3 = args[i + 1]
                else:
                    echo4 = args[i + 1]
                i += 2
                continue
            command.append(args[i])
            i += 1
        args = []
        status, text, errors = replay.run(command)
        if echo4 is not None:
            errors += echo4.replace("${status}", str(status)) + "\n"
        err.write(errors.encode("utf-8", "surrogateescape"))
        err.flush()
        if echo3 is not None:
            text += echo3.replace("${status}", str(status)) + "\n"
        text += "{ready" + execute.group(1) + "}\n"
        out.write(text.encode("utf-8", "surrogateescape"))
        out.flush()


def main():
    replay = Replay(sys.argv[1])
    args = sys.argv[2:]
    if args[:2] == ["-stay_open", "True"] and args[2:4] == ["-@", "-"]:
        return stay_open(replay)
    status, text, errors = replay.run(args)
    sys.stdout.write(text)
    sys.stderr.write(errors)
    return status


if __name__ == "__main__":
    sys.exit(main())
