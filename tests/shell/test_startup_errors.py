"""The program cannot start: one line "Error: <message>" on standard error and
exit status 1, with no window. Unknown options are refused before anything
else is tried; empty arguments are passed over."""
import os
import subprocess

import harness as h
from harness import check


def start(binary, args, env):
    done = subprocess.run([binary, *args], env=env, capture_output=True, text=True, timeout=30)
    return done.returncode, done.stderr


def main(processes, tmp):
    args = h.parse_args()
    env = dict(os.environ, HOME=tmp, XDG_CONFIG_HOME=os.path.join(tmp, ".config"))
    for name in ("DISPLAY", "WAYLAND_DISPLAY"):
        env.pop(name, None)

    status, stderr = start(args.binary, [], env)
    check(status == 1, f"without a display: exit status {status}, stderr {stderr!r}")
    check(stderr.startswith("Error: ") and stderr.endswith("\n") and stderr.count("\n") == 1,
          f"without a display: stderr {stderr!r}")
    check("display" in stderr, f"the message does not say what is missing: {stderr!r}")

    # Options are refused wherever they stand among the paths; after "--" every
    # argument is a path, and an empty one is no path at all, so only the
    # display is missing.
    for argv, message in ((["--no-such-option"], 'Error: unknown argument "--no-such-option"\n'),
                          (["photo.jpg", "-x"], 'Error: unknown argument "-x"\n'),
                          (["--automation", "--", "-x"], None),
                          (["", "photo.jpg", "--", ""], None)):
        status, stderr = start(args.binary, argv, env)
        check(status == 1, f"{argv}: exit status {status}, stderr {stderr!r}")
        if message:
            check(stderr == message, f"{argv}: stderr {stderr!r}")
        else:
            check(stderr.startswith("Error: ") and "display" in stderr, f"{argv}: stderr {stderr!r}")


if __name__ == "__main__":
    h.run(main)
