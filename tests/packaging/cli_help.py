"""What the packaging tests share: the options nimbrel-cli itself announces,
so the completion and the manual page are checked against the program rather
than against a second list kept by hand."""
import re
import subprocess
import sys

COMMANDS = ("inspect", "clean", "report")


def options(cli):
    """The options of the program (key "") and of each command, long and
    short, as the program's and each command's --help list them."""
    # The program's own help also shows every command's options, further in.
    found = {"": _options(_help(cli, []), r"^  -")}
    for command in COMMANDS:
        found[command] = _options(_help(cli, [command]), r"^\s*-")
    return found


def _help(cli, command):
    done = subprocess.run([cli, *command, "--help"], capture_output=True, text=True, timeout=30)
    if done.returncode != 0 or "Options:" not in done.stdout:
        sys.exit(f"{cli} {' '.join(command)} --help failed ({done.returncode}): {done.stderr}")
    return done.stdout


def _options(text, option_line):
    # An option line starts with its names ("-o,--output DIR   Folder ...").
    names = set()
    for line in text.splitlines():
        if re.match(option_line, line):
            names.update(line.split()[0].split(","))
    if not names:
        sys.exit("no options found in the help:\n" + text)
    return names
