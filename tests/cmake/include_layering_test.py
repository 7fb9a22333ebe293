"""The include check passes a sound tree and refuses each kind of include that breaks the layering."""

import contextlib
import io
import pathlib
import sys
import tempfile
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "cmake"))
import check_include_layering  # noqa: E402

# low <- mid <- top, and low/inner, a library of its own nested in low's folder.
FOLDERS = """\
low:
low/inner: low
mid: low
side:
top: mid
"""

SOUND = {
    "src/low/Low.h": '#pragma once\n#include "low/detail/Private.h"\n',
    "src/low/Low.cpp": '#include "Low.h"\n#include "detail/Private.h"\n',
    "src/low/detail/Private.h": "#pragma once\n",
    # A subfolder that is no library of its own belongs to its folder.
    "src/low/sub/Sub.cpp": '#include "low/detail/Private.h"\n#include "low/Low.h"\n',
    "src/low/inner/Inner.h": '#pragma once\n#include "low/Low.h"\n',
    "src/mid/Mid.h": '#pragma once\n#include "low/Low.h"\n#include <vector>\n',
    # top reaches low through mid; a commented-out include is no include.
    "src/top/Top.cpp": '#include "mid/Mid.h"\n#include "low/Low.h"\n// #include "side/Side.h"\n',
    "src/top/Top.h": '#pragma once\n#include "mid/Mid.h"\n',
    "src/side/Side.h": "#pragma once\n",
    "tests/low/LowTest.cpp": '#include "low/detail/Private.h"\n#include "support/Helper.h"\n',
    "tests/top/TopTest.cpp": '#include "top/Top.h"\n#include "side/Side.h"\n',
}

BROKEN = {
    "upward": ("src/low/Low.h", '#include "top/Top.h"\n',
               "'top' comes after 'low' in VANDRILE_FOLDERS"),
    "earlier folder not depended on": ("src/side/Side.h", '#include "low/Low.h"\n',
                                       "'side' does not depend on 'low'"),
    "dependency not followed backwards": ("src/mid/Mid.cpp", '#include "top/Top.h"\n',
                                          "'top' comes after 'mid'"),
    "detail header of a dependency": ("src/mid/Mid.cpp", '#include "low/detail/Private.h"\n',
                                      "a detail/ header of 'low'"),
    "detail header reached from a nested library": (
        "src/low/inner/Inner.cpp", '#include "low/detail/Private.h"\n',
        "a detail/ header of 'low'"),
    "nested library above its parent": ("src/low/Low.cpp", '#include "low/inner/Inner.h"\n',
                                        "'low/inner' comes after 'low'"),
    "detail header from other tests": ("tests/mid/MidTest.cpp",
                                       '#include "low/detail/Private.h"\n',
                                       "only the tests of 'low' include its detail/ headers"),
    "no such file": ("src/mid/Mid.cpp", '#include "mid/Missing.h"\n',
                     'includes "mid/Missing.h", which is no file under src/'),
    "file outside every folder": ("src/stray/Stray.h", "#pragma once\n",
                                  "src/stray/Stray.h: lies in no folder of VANDRILE_FOLDERS"),
}


def run(files):
    with tempfile.TemporaryDirectory() as directory:
        root = pathlib.Path(directory)
        for name, text in files.items():
            path = root / name
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(text)
        (root / "tests/support").mkdir(parents=True, exist_ok=True)
        (root / "tests/support/Helper.h").write_text("#pragma once\n")
        (root / "folders.txt").write_text(FOLDERS)
        out = io.StringIO()
        with contextlib.redirect_stdout(out):
            status = check_include_layering.main(
                ["--folders", str(root / "folders.txt"), "--src", str(root / "src"),
                 "--tests", str(root / "tests")])
        return status, out.getvalue()


class IncludeLayeringTest(unittest.TestCase):
    def test_sound_tree_passes(self):
        status, out = run(SOUND)
        self.assertEqual(status, 0, out)
        self.assertEqual(out, "")

    def test_each_broken_include_is_refused_with_its_line(self):
        for case, (name, text, expected) in BROKEN.items():
            with self.subTest(case):
                files = dict(SOUND)
                files[name] = files.get(name, "") + text
                status, out = run(files)
                self.assertEqual(status, 1, out)
                self.assertIn(expected, out)
                self.assertIn(name, out)
                # Only the added line is reported.
                self.assertEqual(len(out.splitlines()), 2, out)


if __name__ == "__main__":
    unittest.main()
