#!/usr/bin/python3
"""Writes the digest table of the tool pages: one C++ initializer row per tool folder.

    {"<tool id>", {{"index.html", "<sha-256>"}, {"assets/polyfills-legacy.js", "<sha-256>"},
                   {"assets/index-legacy.js", "<sha-256>"}}},

Every folder of PAGES named by an upper-case UUID is a tool; it must hold exactly the three files, and
nothing else (a page may load only what the table lists). Digests are lower-case hex. The output is
written only when its text changes (so that the validator is not rebuilt for nothing), through a
temporary file renamed into place.

Usage: tools/content_hashes.py --pages FOLDER --output FILE
Only the standard library is used.
"""

import argparse
import hashlib
import os
import re
import sys
import tempfile

FILES = ["index.html", "assets/polyfills-legacy.js", "assets/index-legacy.js"]
TOOL_ID = re.compile(r"^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$")


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def tool_rows(pages):
    rows = []
    for name in sorted(os.listdir(pages)):
        folder = os.path.join(pages, name)
        if not os.path.isdir(folder):
            continue
        if not TOOL_ID.match(name):
            raise ValueError("%s: not a tool id" % folder)
        found = set()
        for top, _dirs, files in os.walk(folder):
            for file in files:
                found.add(os.path.relpath(os.path.join(top, file), folder).replace(os.sep, "/"))
        extra = sorted(found - set(FILES))
        missing = [f for f in FILES if f not in found]
        if extra or missing:
            raise ValueError("%s: unlisted %s, missing %s" % (folder, extra, missing))
        cells = ", ".join('{"%s", "%s"}' % (f, digest(os.path.join(folder, f))) for f in FILES)
        rows.append('{"%s", {%s}},' % (name, cells))
    return rows


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--pages", required=True)
    parser.add_argument("--output", required=True)
    args = parser.parse_args()
    try:
        rows = tool_rows(args.pages)
    except (OSError, ValueError) as error:
        print("content_hashes: %s" % error, file=sys.stderr)
        return 1
    text = "// Written by tools/content_hashes.py from the tool pages; do not edit.\n" + "\n".join(rows) + "\n"
    try:
        with open(args.output, encoding="utf-8") as f:
            if f.read() == text:
                return 0
    except OSError:
        pass
    folder = os.path.dirname(os.path.abspath(args.output))
    os.makedirs(folder, exist_ok=True)
    handle, temporary = tempfile.mkstemp(dir=folder, prefix=".content_hash_table.")
    try:
        with os.fdopen(handle, "w", encoding="utf-8") as f:
            f.write(text)
        os.replace(temporary, args.output)
    except OSError as error:
        os.unlink(temporary)
        print("content_hashes: %s" % error, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
