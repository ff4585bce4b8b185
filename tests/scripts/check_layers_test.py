#!/usr/bin/python3
"""tools/check_layers.py on small trees of its own: a clean one passes, and one with an upward include, an
upward link and a cycle of two targets fails with one line for each."""

import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "check_layers.py")

# One module on each floor, each using only those below it; the deployment parameters are base although
# their folder is in common/core.
CLEAN_TREE = {
    "librtpses/source/rtp_base/machdep/unix/rtp_md.h": "#pragma once\n",
    "librtpses/source/rtp_base/machdep/unix/CMakeLists.txt": "veltrano_add_module(NAME rtp_md SOURCES rtp_md.cpp)\n",
    "common/core/system/DeploymentParams.h": "#pragma once\n",
    "common/core/system/CMakeLists.txt": (
        "veltrano_add_module(NAME deployment_params TARGET veltrano_deployment_params\n"
        "    SOURCES DeploymentParams.cpp)\n"),
    "platform/jack/platform_jack.h": "#pragma once\n#include <rtp_md.h>\n",
    "platform/jack/platform_jack.cpp": '#include "platform_jack.h"\n#include <DeploymentParams.h>\n#include <jack/jack.h>\n',
    "platform/jack/CMakeLists.txt": (
        "# The JACK client.\n"
        "veltrano_add_module(NAME platform_jack\n"
        "    SOURCES platform_jack.cpp\n"
        "    PUBLIC_LIBS veltrano::rtp_md\n"
        "    PRIVATE_LIBS PkgConfig::JACK veltrano::deployment_params)\n"),
    "librtpses/source/engine/engine.h": "#pragma once\n#include <platform_jack.h>\n",
    "librtpses/source/engine/CMakeLists.txt": (
        "veltrano_add_module(NAME engine SOURCES engine.cpp PUBLIC_LIBS veltrano::platform_jack)\n"),
    "common/core/a/a.h": "#pragma once\n#include <engine.h>\n",
    "common/core/a/CMakeLists.txt": "veltrano_add_module(NAME a TARGET veltrano_a SOURCES a.cpp PUBLIC_LIBS veltrano::engine)\n",
    "common/core/b/b.h": "#pragma once\n#include <a.h>\n",
    "common/core/b/CMakeLists.txt": "veltrano_add_module(NAME b TARGET veltrano_b SOURCES b.cpp PUBLIC_LIBS veltrano::a)\n",
    "common/core/c/CMakeLists.txt": "veltrano_add_module(NAME c TARGET veltrano_c SOURCES c.cpp)\n",
    "common/application/app.h": "#pragma once\n#include <b.h>\n",
    "app/linux/core/audio/Driver.cpp": '#include <app.h>\n#include "../../../../platform/jack/platform_jack.h"\n',
    "app/linux/core/audio/CMakeLists.txt": (
        "add_library(veltrano_driver STATIC Driver.cpp)\n"
        "add_library(veltrano::driver ALIAS veltrano_driver)\n"
        "target_link_libraries(veltrano_driver PUBLIC veltrano::b PRIVATE veltrano::platform_jack)\n"),
    "tests/app/linux/core/audio/driver_test.cpp": "#include <Driver.h>\n#include <gtest/gtest.h>\n",
    "tests/app/linux/core/audio/CMakeLists.txt": (
        "veltrano_add_test(NAME driver_test SOURCES driver_test.cpp LIBS veltrano::driver\n"
        "    LABELS unit)\n"),
}

# The clean tree with the platform adapter reaching up into the engine, once by an include and once by a
# link, and the two core targets needing each other.
FAULTY_TREE = dict(CLEAN_TREE)
FAULTY_TREE.update({
    "platform/jack/platform_jack.cpp": (
        '#include "platform_jack.h"\n#include <DeploymentParams.h>\n#include <engine.h>\n'),
    "platform/jack/CMakeLists.txt": (
        "# The JACK client.\n"
        "veltrano_add_module(NAME platform_jack\n"
        "    SOURCES platform_jack.cpp\n"
        "    PUBLIC_LIBS veltrano::rtp_md\n"
        "    PRIVATE_LIBS PkgConfig::JACK veltrano::deployment_params veltrano::c)\n"),
    "common/core/a/CMakeLists.txt": (
        "veltrano_add_module(NAME a TARGET veltrano_a SOURCES a.cpp PUBLIC_LIBS veltrano::engine)\n"
        "target_link_libraries(veltrano_a PRIVATE veltrano::b)  # b needs a: a cycle\n"),
})


def run_on(tree):
    with tempfile.TemporaryDirectory() as root:
        for rel, text in tree.items():
            path = os.path.join(root, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as out:
                out.write(text)
        done = subprocess.run([sys.executable, SCRIPT, "--root", root], capture_output=True, text=True,
                              timeout=60, check=False)
        return done.returncode, done.stdout.splitlines(), done.stderr


class CheckLayersTest(unittest.TestCase):
    def test_a_tree_that_keeps_its_floors_passes(self):
        code, lines, errors = run_on(CLEAN_TREE)
        self.assertEqual(code, 0, "\n".join(lines) + errors)
        self.assertEqual(len(lines), 1)
        self.assertIn("keep their floors", lines[0])

    def test_an_upward_include_an_upward_link_and_a_cycle_are_each_listed(self):
        code, lines, errors = run_on(FAULTY_TREE)
        self.assertEqual(code, 1, "\n".join(lines))
        self.assertEqual(lines, [
            "platform/jack/platform_jack.cpp:3: include engine.h of floor librtpses from floor platform",
            "platform/jack/CMakeLists.txt:5: link veltrano_c of floor common/core from floor platform"
            " (target rtpses_platform_jack)",
            "common/core/a/CMakeLists.txt:2: cycle: veltrano_a -> veltrano_b -> veltrano_a",
        ])
        self.assertIn("3 offence(s)", errors)


if __name__ == "__main__":
    unittest.main()
