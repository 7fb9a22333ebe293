"""CI's check of reruns refuses a test that passed only on its rerun unless it is quarantined."""

import contextlib
import io
import pathlib
import sys
import tempfile
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / ".ci"))
import importlib  # noqa: E402

check = importlib.import_module("passed-on-repeat")


def block(index, name, passed):
    """One run of a test as CTest writes it to LastTest.log."""
    result = "Test Passed." if passed else "Test Failed."
    return (f"{index}/3 Testing: {name}\n{index}/3 Test: {name}\nCommand: \"x\"\n"
            "Output:\n----------------------------------------------------------\n"
            f"what a {'passing' if passed else 'failing'} run printed\n<end of output>\nTest time =   0.01 sec\n"
            "----------------------------------------------------------\n"
            f"{result}\n\"{name}\" end time: Jan 01 00:00 UTC\n"
            "----------------------------------------------------------\n\n")


class PassedOnRepeat(unittest.TestCase):
    def run_check(self, runs, quarantine):
        with tempfile.TemporaryDirectory() as folder:
            log = pathlib.Path(folder) / "LastTest.log"
            log.write_text("Start testing\n" + "".join(
                block(i + 1, name, passed) for i, (name, passed) in enumerate(runs)) +
                           "End testing\n")
            listing = pathlib.Path(folder) / "quarantine"
            listing.write_text(quarantine)
            out = io.StringIO()
            sys.argv = ["passed-on-repeat.py", str(log), str(listing)]
            with contextlib.redirect_stdout(out):
                status = check.main()
            return status, out.getvalue()

    def test_cases(self):
        flaky = [("A.b", True), ("S/P.c/Single", False), ("S/P.c/Single", True)]
        cases = [
            # (runs, quarantine, status, text the report holds)
            ([("A.b", True), ("C.d", True)], "", 0, ""),
            (flaky, "", 1, "passed only on a repeat: S/P.c/Single"),
            (flaky, "# a comment\nOther.test  its reason\n", 1, "S/P.c/Single"),
            (flaky, "S/P.c/Single  races the server  # until fixed\n", 0,
             "quarantined: races the server"),
            # A test that fails on both runs is the test run's failure, not a repeat.
            ([("E.f", False), ("E.f", False)], "", 0, ""),
        ]
        for runs, quarantine, status, text in cases:
            with self.subTest(runs=runs, quarantine=quarantine):
                got, out = self.run_check(runs, quarantine)
                self.assertEqual(got, status, out)
                self.assertIn(text, out)
                if not text:
                    self.assertEqual(out, "")

    def test_a_fault_shows_what_its_failing_run_printed(self):
        status, out = self.run_check([("S.x", False), ("S.x", True)], "")
        self.assertEqual(status, 1, out)
        self.assertIn("what a failing run printed", out)
        self.assertNotIn("what a passing run printed", out)

    def test_quarantine_line_without_reason_is_refused(self):
        with self.assertRaises(SystemExit) as stop:
            self.run_check([("A.b", True)], "A.b\n")
        self.assertIn("has no reason", str(stop.exception))


if __name__ == "__main__":
    unittest.main()
