#!/usr/bin/env python3
"""The longest functions of the game's own code (tests, benchmarks and third-party code left out).

    scripts/longest_functions.py            the 10 longest, longest first
    scripts/longest_functions.py -n 25      the 25 longest
    scripts/longest_functions.py --over 80  every function longer than 80 lines

A function's length is its line count from the line with its name to the line with its closing brace. The
definitions and their ends come from Universal Ctags (`ctags --fields=+ne`; Debian: universal-ctags).
"""
import argparse
import json
import os
import shutil
import subprocess
import sys

FOLDERS = ["engine", "backends", "vehicle", "splines", "sdk", "game", "content", "app"]
EXTENSIONS = (".cpp", ".h")


def source_files(root):
    for folder in FOLDERS:
        for dirpath, _, names in os.walk(os.path.join(root, folder)):
            for name in sorted(names):
                if name.endswith(EXTENSIONS):
                    yield os.path.relpath(os.path.join(dirpath, name), root)


def functions(root, files):
    cmd = ["ctags", "--languages=C++", "--language-force=C++", "--kinds-C++=f", "--fields=+ne",
           "--output-format=json", "-f", "-"] + files
    out = subprocess.run(cmd, cwd=root, check=True, capture_output=True, text=True).stdout
    for line in out.splitlines():
        tag = json.loads(line)
        if tag.get("_type") != "tag" or "end" not in tag:
            continue
        scope = tag.get("scope", "")
        # Drop the namespace part of the scope (engine::CarController -> CarController).
        if tag.get("scopeKind") == "namespace":
            scope = ""
        elif "::" in scope:
            scope = scope.rsplit("::", 1)[-1]
        name = f"{scope}::{tag['name']}" if scope else tag["name"]
        yield tag["end"] - tag["line"] + 1, tag["path"], tag["line"], name


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("-n", type=int, default=10, help="how many to list (default 10)")
    parser.add_argument("--over", type=int, help="list every function longer than this many lines instead")
    args = parser.parse_args()
    if not shutil.which("ctags"):
        sys.exit("longest_functions: needs Universal Ctags (apt-get install universal-ctags)")
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    found = sorted(functions(root, list(source_files(root))), key=lambda f: (-f[0], f[1], f[2]))
    shown = [f for f in found if f[0] > args.over] if args.over is not None else found[: args.n]
    for length, path, line, name in shown:
        print(f"{length:5d}  {name}  ({path}:{line})")


if __name__ == "__main__":
    main()
