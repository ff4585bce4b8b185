#!/usr/bin/python3
"""tools/content_hashes.py on small page trees of its own: the assembled tool folders hold exactly the
three files (the common bridge module included, a stray file removed), the table's digests are those of
openssl, an unchanged table is not rewritten, and a tool folder with a file it may not hold is refused."""

import os
import subprocess
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "content_hashes.py")
TOOL = "93166F10-210C-4F72-B409-BBD33A9E24AA"


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)


def openssl_digest(path):
    out = subprocess.run(["openssl", "dgst", "-sha256", "-r", path], check=True, capture_output=True, text=True)
    return out.stdout.split()[0]


class ContentHashes(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.source = os.path.join(self.folder.name, "source")
        self.pages = os.path.join(self.folder.name, "pages")
        self.table = os.path.join(self.folder.name, "generated", "content_hash_table.inc")
        write(os.path.join(self.source, TOOL, "index.html"), "<!DOCTYPE html>\n")
        write(os.path.join(self.source, TOOL, "assets", "index-legacy.js"), "// page\n")
        write(os.path.join(self.source, "common", "polyfills-legacy.js"), "// bridge\n")

    def tearDown(self):
        self.folder.cleanup()

    def run_script(self):
        return subprocess.run(["/usr/bin/python3", SCRIPT, "--source", self.source, "--pages", self.pages,
                               "--output", self.table], capture_output=True, text=True)

    def test_assembles_the_tools_and_lists_their_digests(self):
        write(os.path.join(self.pages, TOOL, "assets", "stray.js"), "// left from an earlier build\n")
        write(os.path.join(self.pages, "00000000-0000-0000-0000-000000000000", "index.html"), "gone\n")
        self.assertEqual(self.run_script().returncode, 0)
        found = sorted(os.path.relpath(os.path.join(top, f), self.pages)
                       for top, _dirs, files in os.walk(self.pages) for f in files)
        self.assertEqual(found, [TOOL + "/assets/index-legacy.js", TOOL + "/assets/polyfills-legacy.js",
                                 TOOL + "/index.html"])
        with open(os.path.join(self.pages, TOOL, "assets", "polyfills-legacy.js")) as f:
            self.assertEqual(f.read(), "// bridge\n")
        with open(self.table) as f:
            rows = [line for line in f.read().splitlines() if not line.startswith("//")]
        digest = {name: openssl_digest(os.path.join(self.pages, TOOL, name))
                  for name in ("index.html", "assets/polyfills-legacy.js", "assets/index-legacy.js")}
        self.assertEqual(rows, ['{"%s", {{"index.html", "%s"}, {"assets/polyfills-legacy.js", "%s"}, '
                                '{"assets/index-legacy.js", "%s"}}},' % (TOOL, digest["index.html"],
                                                                         digest["assets/polyfills-legacy.js"],
                                                                         digest["assets/index-legacy.js"])])
        # Nothing changed: the table keeps its time, so nothing that includes it is rebuilt.
        before = os.stat(self.table).st_mtime_ns
        os.utime(self.table, ns=(before - 10**9, before - 10**9))
        self.assertEqual(self.run_script().returncode, 0)
        self.assertEqual(os.stat(self.table).st_mtime_ns, before - 10**9)

    def test_a_section_script_is_served_and_listed_after_the_three_files(self):
        write(os.path.join(self.source, TOOL, "assets", "profile-legacy.js"), "// section\n")
        self.assertEqual(self.run_script().returncode, 0)
        self.assertTrue(os.path.isfile(os.path.join(self.pages, TOOL, "assets", "profile-legacy.js")))
        with open(self.table) as f:
            row = [line for line in f.read().splitlines() if not line.startswith("//")][0]
        digest = openssl_digest(os.path.join(self.pages, TOOL, "assets", "profile-legacy.js"))
        self.assertTrue(row.endswith('{"assets/profile-legacy.js", "%s"}}},' % digest), row)

    def test_refuses_a_tool_folder_with_an_unlisted_file_or_a_bad_name(self):
        for extra in (os.path.join(self.source, TOOL, "assets", "extra.js"),
                      os.path.join(self.source, TOOL, "assets", "Profile-legacy.js"),
                      os.path.join(self.source, TOOL, "assets", "polyfills-legacy.js"),
                      os.path.join(self.source, TOOL, "profile-legacy.js"),
                      os.path.join(self.source, "not-a-tool", "index.html")):
            with self.subTest(extra=extra):
                write(extra, "// extra\n")
                result = self.run_script()
                self.assertEqual(result.returncode, 1)
                self.assertIn("content_hashes:", result.stderr)
                self.assertFalse(os.path.exists(self.table))
                os.unlink(extra)


if __name__ == "__main__":
    unittest.main()
