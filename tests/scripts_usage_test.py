#!/usr/bin/env python3
"""Every script of scripts/ answers --help and -h with its usage on standard
output and status 0, and an argument it does not know with its usage on
standard error and status 2, before it starts any work (each answer must come
within seconds, with nothing built, installed or fetched)."""
import os
import pathlib
import subprocess
import sys
import unittest

SCRIPTS = pathlib.Path(__file__).resolve().parent.parent / "scripts"


def scripts():
    return sorted(p for p in SCRIPTS.iterdir() if p.suffix in (".sh", ".py"))


def run(script, *arguments):
    return subprocess.run([str(script), *arguments], capture_output=True, text=True,
                          timeout=60, stdin=subprocess.DEVNULL, cwd=SCRIPTS.parent)


class ScriptUsageTest(unittest.TestCase):
    def test_every_script_is_a_program(self):
        for script in scripts():
            with self.subTest(script=script.name):
                self.assertTrue(os.access(script, os.X_OK), "not executable")
                self.assertTrue(script.read_text().startswith("#!"), "no #! line")

    def test_help_is_the_usage_on_standard_output(self):
        for script in scripts():
            for flag in ("--help", "-h"):
                with self.subTest(script=script.name, flag=flag):
                    answer = run(script, flag)
                    self.assertEqual(answer.returncode, 0, answer.stderr)
                    self.assertEqual(answer.stderr, "")
                    self.assertIn(script.stem, answer.stdout)

    def test_an_unknown_option_is_a_usage_error_before_any_work(self):
        for script in scripts():
            with self.subTest(script=script.name):
                answer = run(script, "--no-such-option")
                self.assertEqual(answer.returncode, 2, answer.stdout + answer.stderr)
                self.assertEqual(answer.stdout, "")
                self.assertIn(script.stem, answer.stderr)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1] + sys.argv[1:], verbosity=2)
