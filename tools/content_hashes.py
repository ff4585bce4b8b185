#!/usr/bin/python3
"""Assembles the tool pages and writes their digest table: one C++ initializer row per tool.

    {"<tool id>", {{"index.html", "<sha-256>"}, {"assets/polyfills-legacy.js", "<sha-256>"},
                   {"assets/index-legacy.js", "<sha-256>"}}},

SOURCE holds one folder per tool, named by its upper-case UUID, with "index.html" and
"assets/index-legacy.js" and, for a page made of sections, one "assets/<section>-legacy.js" per section
that has its own script (the section a lower-case word), nothing else; and the folder "common" with
"polyfills-legacy.js", the bridge module every tool's page loads. Each tool is assembled into
PAGES/<tool id>/ from its own files and the common one; anything else found there is removed (a page may
load only what the table lists). A tool's row lists the three files first, then its sections by name. Digests are
lower-case hex of the assembled files. Every file is written only when its content changes (so that
nothing is rebuilt for nothing), through a temporary file renamed into place.

Usage: tools/content_hashes.py --source FOLDER --pages FOLDER --output FILE
Only the standard library is used.
"""

import argparse
import hashlib
import os
import re
import shutil
import sys
import tempfile

FILES = ["index.html", "assets/polyfills-legacy.js", "assets/index-legacy.js"]
OWN_FILES = ["index.html", "assets/index-legacy.js"]
COMMON = {"assets/polyfills-legacy.js": "common/polyfills-legacy.js"}
SECTION = re.compile(r"^assets/[a-z][a-z0-9]*-legacy\.js$")
TOOL_ID = re.compile(r"^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$")


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write_if_changed(path, data):
    try:
        if read(path) == data:
            return
    except OSError:
        pass
    folder = os.path.dirname(os.path.abspath(path))
    os.makedirs(folder, exist_ok=True)
    handle, temporary = tempfile.mkstemp(dir=folder, prefix=".content_hashes.")
    try:
        with os.fdopen(handle, "wb") as f:
            f.write(data)
        os.replace(temporary, path)
    except OSError:
        os.unlink(temporary)
        raise


def files_under(folder):
    found = set()
    for top, _dirs, files in os.walk(folder):
        for file in files:
            found.add(os.path.relpath(os.path.join(top, file), folder).replace(os.sep, "/"))
    return found


def assemble(source, pages):
    """Writes every tool's files under `pages`; returns the table's rows."""
    rows = []
    tools = []
    for name in sorted(os.listdir(source)):
        folder = os.path.join(source, name)
        if not os.path.isdir(folder) or name == "common":
            continue
        if not TOOL_ID.match(name):
            raise ValueError("%s: not a tool id" % folder)
        found = files_under(folder)
        sections = sorted(f for f in found - set(OWN_FILES) if SECTION.match(f) and f not in FILES)
        if found != set(OWN_FILES) | set(sections):
            raise ValueError("%s: holds %s, not exactly %s and section scripts" % (folder, sorted(found), OWN_FILES))
        tools.append((name, sections))
    for name, sections in tools:
        target = os.path.join(pages, name)
        listed = FILES + sections
        contents = {f: read(os.path.join(source, name, f)) for f in OWN_FILES + sections}
        contents.update({f: read(os.path.join(source, common)) for f, common in COMMON.items()})
        for file, data in contents.items():
            write_if_changed(os.path.join(target, file), data)
        for stray in files_under(target) - set(listed):
            os.unlink(os.path.join(target, stray))
        cells = ", ".join('{"%s", "%s"}' % (f, hashlib.sha256(contents[f]).hexdigest()) for f in listed)
        rows.append('{"%s", {%s}},' % (name, cells))
    if os.path.isdir(pages):
        for name in os.listdir(pages):
            if name not in [tool for tool, _sections in tools] and os.path.isdir(os.path.join(pages, name)):
                shutil.rmtree(os.path.join(pages, name))
    return rows


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--source", required=True)
    parser.add_argument("--pages", required=True)
    parser.add_argument("--output", required=True)
    args = parser.parse_args()
    try:
        rows = assemble(args.source, args.pages)
        text = "// Written by tools/content_hashes.py from the tool pages; do not edit.\n" + "\n".join(rows) + "\n"
        write_if_changed(args.output, text.encode("utf-8"))
    except (OSError, ValueError) as error:
        print("content_hashes: %s" % error, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
