"""Every document fixture cleaned by nimbrel-cli with the privacy profile, with
Remove All and with each category on its own, and each result judged by
readers other than Nimbrel: python's zipfile and the package's own references
(check_package), the secrets and parts tests/fixtures/documents.json names
for each category, ffmpeg's hash of the packets of the videos inside, and
LibreOffice headless, whose text export of a clean that removed the comments
must be the document's visible text. The same request
twice gives the same bytes, and a clean in place gives the bytes of a copy and
leaves the original as its backup."""
import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile

import check_package

# The categories nimbrel-cli's --categories takes.
CATEGORIES = ["gps", "author", "camera", "software", "company", "comments", "timestamps"]
# (name, the clean's options, what it removes: categories, and all_only for Remove All's own).
CLEANS = [("privacy", ["--profile", "privacy", "--remove-timestamps"], set(CATEGORIES)),
          ("all", ["--profile", "all"], set(CATEGORIES) | {"all_only"})]
CLEANS += [(c, ["--profile", "custom", "--categories", c], {c}) for c in CATEGORIES]
# The cleans whose documents LibreOffice reads: each accepts the tracked changes.
READ_BACK = ("privacy", "all", "comments")


class Cli:
    def __init__(self, path, home):
        self.path = path
        self.env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"), LC_ALL="C.UTF-8")
        self.env.pop("NIMBREL_EXIFTOOL_PATH", None)

    def clean(self, options, paths):
        """The results of one clean, by the path of the file cleaned, and its run."""
        done = subprocess.run([self.path, "clean", *options, "--json", *paths], capture_output=True, text=True,
                              env=self.env, timeout=600)
        try:
            results = json.loads(done.stdout) if done.stdout.strip() else []
        except json.JSONDecodeError:
            results = []
        return {os.path.realpath(r.get("path", "")): r for r in results}, done


def libreoffice_lines(soffice, work, files):
    """LibreOffice's text of each (reader, path): one run per reader."""
    profile = os.path.join(work, "lo-profile")
    lines = {}
    for reader, (target, suffix) in check_package.EXPORTS.items():
        group = [path for r, path in files if r == reader]
        if not group:
            continue
        out = os.path.join(work, "lo-" + reader)
        subprocess.run([soffice, f"-env:UserInstallation=file://{profile}", "--headless", "--convert-to", target,
                        "--outdir", out, *group], capture_output=True, timeout=600)
        for path in group:
            exported = os.path.join(out, os.path.splitext(os.path.basename(path))[0] + suffix)
            lines[path] = check_package.export_lines(exported) if os.path.exists(exported) else None
    return lines


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", required=True)
    parser.add_argument("--fixtures", required=True)
    parser.add_argument("--soffice", default="soffice")
    parser.add_argument("--ffmpeg", default="ffmpeg")
    args = parser.parse_args()
    with open(os.path.join(args.fixtures, "documents.json"), encoding="utf-8") as f:
        documents = json.load(f)["fixtures"]
    failures = []

    with tempfile.TemporaryDirectory(prefix="clean-documents-") as work:
        cli = Cli(args.cli, os.path.join(work, "home"))
        sources = os.path.join(work, "sources")
        os.makedirs(sources)
        originals = {}
        for name in documents:
            originals[name] = os.path.join(sources, name)
            shutil.copyfile(os.path.join(args.fixtures, name), originals[name])
        paths = [originals[name] for name in documents]

        outputs = {}
        for label, options, cleaned in CLEANS:
            out = os.path.join(work, "out-" + label)
            os.makedirs(out)
            results, done = cli.clean([*options, "-o", out], paths)
            for name, expected in documents.items():
                result = results.get(os.path.realpath(originals[name]))
                if not result or not result.get("success"):
                    reason = result.get("error") if result else f"no result (exit {done.returncode}: {done.stderr.strip()})"
                    failures.append(f"{label} clean of {name} failed: {reason}")
                    continue
                outputs[label, name] = result["outputPath"]
                faults = check_package.clean_faults(result["outputPath"], originals[name], expected, cleaned,
                                                    args.ffmpeg)
                for fault in faults:
                    failures.append(f"{label} clean of {name}: {fault}")
            if all((label, name) in outputs for name in documents) and done.returncode != 0:
                failures.append(f"{label} clean exited {done.returncode} though every file was cleaned")

        # LibreOffice opens what the cleans that accept the changes wrote, and
        # reads the visible text back.
        read = os.path.join(work, "read")
        os.makedirs(read)
        files = []
        for (label, name), output in outputs.items():
            if label in READ_BACK:
                copy = os.path.join(read, f"{label}-{name}")
                shutil.copyfile(output, copy)
                files.append((documents[name]["reader"], copy))
        lines = libreoffice_lines(args.soffice, work, files)
        for _, copy in files:
            label, name = os.path.basename(copy).split("-", 1)
            if lines[copy] != documents[name]["text"]:
                failures.append(f"{label} clean of {name}: LibreOffice reads {lines[copy]}, "
                                f"not {documents[name]['text']}")

        # The same request again: the same bytes.
        again = os.path.join(work, "out-again")
        os.makedirs(again)
        results, _ = cli.clean([*CLEANS[0][1], "-o", again], paths)
        for name in documents:
            result = results.get(os.path.realpath(originals[name]))
            first = outputs.get(("privacy", name))
            if first and result and result.get("success") and not same_bytes(first, result["outputPath"]):
                failures.append(f"{name} cleaned twice with the privacy profile: the bytes differ")

        # In place: the bytes of the copy, and the original as its backup.
        in_place = os.path.join(work, "in-place")
        os.makedirs(in_place)
        for name in documents:
            shutil.copyfile(originals[name], os.path.join(in_place, name))
        results, _ = cli.clean([*CLEANS[0][1], "--in-place"], [os.path.join(in_place, n) for n in documents])
        for name in documents:
            path = os.path.join(in_place, name)
            result = results.get(os.path.realpath(path))
            first = outputs.get(("privacy", name))
            if not first or not result or not result.get("success"):
                continue
            if not same_bytes(first, path):
                failures.append(f"{name} cleaned in place: the bytes differ from its cleaned copy")
            backup = result.get("backupPath") or ""
            if not os.path.isfile(backup) or not same_bytes(backup, originals[name]):
                failures.append(f"{name} cleaned in place: its backup {backup or '(none)'} is not the original")

    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


def same_bytes(a, b):
    with open(a, "rb") as fa, open(b, "rb") as fb:
        return fa.read() == fb.read()


if __name__ == "__main__":
    sys.exit(main())
