"""The bash completion of nimbrel-cli, run in bash as the shell runs it:
commands, each command's options (exactly those the program's --help lists),
the values of --profile and --categories, and folders or files where the
program wants them."""
import argparse
import os
import subprocess
import sys
import tempfile

import cli_help

# Sources the script, checks that it registered itself for nimbrel-cli, and
# completes the words given (the last one being the word under the cursor).
COMPLETE = r"""
source "$1" || exit 3
shift
[[ $(complete -p nimbrel-cli) == *"-F _nimbrel_cli"* ]] || exit 4
COMP_WORDS=("$@")
COMP_CWORD=$(($# - 1))
COMP_LINE="$*"
COMP_POINT=${#COMP_LINE}
_nimbrel_cli
printf '%s\n' "${COMPREPLY[@]}"
"""


def complete(script, cwd, *words):
    done = subprocess.run(["bash", "--norc", "--noprofile", "-c", COMPLETE, "bash", script, "nimbrel-cli", *words],
                          cwd=cwd, capture_output=True, text=True, timeout=30)
    if done.returncode != 0:
        sys.exit(f"completing {words} failed ({done.returncode}): {done.stderr}")
    return {line for line in done.stdout.splitlines() if line}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--completion", required=True)
    parser.add_argument("--cli", required=True)
    args = parser.parse_args()
    script = os.path.abspath(args.completion)
    failures = []

    with tempfile.TemporaryDirectory() as cwd:
        os.mkdir(os.path.join(cwd, "photos"))
        os.mkdir(os.path.join(cwd, "pdfs"))
        open(os.path.join(cwd, "photo.jpg"), "w").close()
        open(os.path.join(cwd, "plan.pdf"), "w").close()

        cases = [
            (("",), {"inspect", "clean", "report", "--version", "--help", "-h"}),
            (("c",), {"clean"}),
            (("--v",), {"--version"}),
            (("clean", "--profile", ""), {"privacy", "all", "custom"}),
            (("clean", "--profile", "c"), {"custom"}),
            (("clean", "--profile", "=", ""), {"privacy", "all", "custom"}),
            (("clean", "--profile", "=", "p"), {"privacy"}),
            (("clean", "--categories", ""),
             {"gps", "author", "camera", "software", "company", "comments", "timestamps"}),
            (("clean", "--categories", "gps,c"), {"gps,camera", "gps,company", "gps,comments"}),
            (("clean", "--categories", "gps,author,ti"), {"gps,author,timestamps"}),
            (("clean", "--suffix", ""), set()),
            # Folders only where a folder is wanted, files and folders elsewhere.
            (("clean", "--output", "p"), {"photos", "pdfs"}),
            (("clean", "-o", ""), {"photos", "pdfs"}),
            (("clean", "--in-place", "p"), {"photos", "pdfs", "photo.jpg", "plan.pdf"}),
            (("inspect", ""), {"photos", "pdfs", "photo.jpg", "plan.pdf"}),
            (("inspect", "--json", "photo"), {"photos", "photo.jpg"}),
            (("report", "--csv", "pl"), {"plan.pdf"}),
            # The command names are words like any other after the command.
            (("inspect", "cl"), set()),
        ]
        for words, expected in cases:
            got = complete(script, cwd, *words)
            if got != expected:
                failures.append(f"{' '.join(words)!r}: got {sorted(got)}, expected {sorted(expected)}")

        # Each command's options are exactly the ones the program has.
        for command, expected in cli_help.options(os.path.abspath(args.cli)).items():
            words = (command, "-") if command else ("-",)
            got = complete(script, cwd, *words)
            if got != expected:
                failures.append(f"options of {command or 'the program'!r}: offered {sorted(got)}, "
                                f"the program has {sorted(expected)}")

    for failure in failures:
        print("FAIL:", failure)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
