"""The program cannot start: one line "Error: <message>" on standard error and
exit status 1, with no window. Unknown options are refused before anything
else is tried, with exit status 2 and a hint to --help; empty arguments are
passed over. --help and --version answer without a display."""
import os
import re
import subprocess

import harness as h
from harness import check


def run(binary, args, env):
    done = subprocess.run([binary, *args], env=env, capture_output=True, text=True, timeout=30)
    return done.returncode, done.stdout, done.stderr


def start(binary, args, env):
    status, _, stderr = run(binary, args, env)
    return status, stderr


def check_answers_without_display(binary, env):
    status, stdout, stderr = run(binary, ["--help"], env)
    check(status == 0 and stderr == "", f"--help: exit status {status}, stderr {stderr!r}")
    check(stdout.startswith("Usage: nimbrel [FILE|FOLDER...]\n"), f"--help: {stdout!r}")
    for option in ("--help", "--version"):
        check(option in stdout, f"--help does not name {option}: {stdout!r}")
    check("--automation" not in stdout, f"--help names the option for tests: {stdout!r}")
    status, stdout, stderr = run(binary, ["--version"], env)
    check(status == 0 and stderr == "", f"--version: exit status {status}, stderr {stderr!r}")
    check(re.fullmatch(r"nimbrel \d+\.\d+\.\d+\n", stdout), f"--version: {stdout!r}")


def main(processes, tmp):
    args = h.parse_args()
    env = dict(os.environ, HOME=tmp, XDG_CONFIG_HOME=os.path.join(tmp, ".config"))
    for name in ("DISPLAY", "WAYLAND_DISPLAY"):
        env.pop(name, None)

    check_answers_without_display(args.binary, env)

    status, stderr = start(args.binary, [], env)
    check(status == 1, f"without a display: exit status {status}, stderr {stderr!r}")
    check(stderr.startswith("Error: ") and stderr.endswith("\n") and stderr.count("\n") == 1,
          f"without a display: stderr {stderr!r}")
    check("display" in stderr, f"the message does not say what is missing: {stderr!r}")

    # Options are refused wherever they stand among the paths; after "--" every
    # argument is a path, and an empty one is no path at all, so only the
    # display is missing.
    hint = "Try 'nimbrel --help' for more information.\n"
    for argv, message in ((["--no-such-option"], "nimbrel: unknown option '--no-such-option'\n" + hint),
                          (["photo.jpg", "-x"], "nimbrel: unknown option '-x'\n" + hint),
                          (["--automation", "--", "-x"], None),
                          (["", "photo.jpg", "--", ""], None)):
        status, stderr = start(args.binary, argv, env)
        check(status == (2 if message else 1), f"{argv}: exit status {status}, stderr {stderr!r}")
        if message:
            check(stderr == message, f"{argv}: stderr {stderr!r}")
        else:
            check(stderr.startswith("Error: ") and "display" in stderr, f"{argv}: stderr {stderr!r}")


if __name__ == "__main__":
    h.run(main)
