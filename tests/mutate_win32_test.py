#!/usr/bin/env python3
"""scripts/mutate.py's choices for the win32 preset: which lines of a shared
file only the Windows build compiles, and which Wine tests run a mutated
file's code (every test named there must be one the build registers, or
ctest finds none and every mutant would count as killed)."""
import importlib.util
import pathlib
import re
import unittest

ROOT = pathlib.Path(__file__).resolve().parent.parent
SPEC = importlib.util.spec_from_file_location("mutate", ROOT / "scripts" / "mutate.py")
mutate = importlib.util.module_from_spec(SPEC)
SPEC.loader.exec_module(mutate)

# Each source's lines are numbered from 1; the set is the Windows-only ones.
BRANCHES = [
    ("if defined, else", "#if defined(_WIN32)\nw;\n#else\np;\n#endif\nboth;\n", {2}),
    ("ifdef", "#ifdef _WIN32\nw;\nw2;\n#endif\n", {2, 3}),
    ("if not defined, else", "#if !defined(_WIN32)\np;\n#else\nw;\n#endif\n", {4}),
    ("ifndef without else", "#ifndef _WIN32\np;\n#endif\nboth;\n", set()),
    ("nested if within", "#if defined(_WIN32)\n#if X\na;\n#else\nb;\n#endif\nc;\n#endif\n",
     {3, 5, 7}),
    ("within another system's if", "#if X\na;\n#ifdef _WIN32\nw;\n#endif\n#else\nb;\n#endif\n",
     {4}),
    ("elif after it", "#if defined(_WIN32)\nw;\n#elif defined(X)\nx;\n#else\ny;\n#endif\n", {2}),
    ("another macro", "#ifdef _WIN64\nw;\n#endif\n#if defined(_WIN32_WINNT)\nv;\n#endif\n",
     set()),
    ("indented directive", "  #  if defined( _WIN32 )\nw;\n  #  endif\n", {2}),
]

TESTS = [
    ("platform/web_client_win32.cpp", "tessaly_host_wine_http", True),
    ("platform/web_client_win32.cpp", "host_test", False),
    ("platform/module_entry_win32.cpp", "release_test", True),
    ("platform/module_entry_win32.cpp", "text_test", False),
    ("platform/process_probe_win32.cpp", "platform_test", True),
    ("platform/module_runtime_win32.cpp", "standin_runtime_parts_tarnwell", True),
    ("tessaly_host/cli/command_line.cpp", "tessaly_host_smoke", True),
    ("tessaly_host/cli/command_line.cpp", "host_test", False),
    ("reference_host/plugin_module.cpp", "isolated_test", True),
    # Anchored: a test whose name holds another's is not run for it.
    ("platform/web_client_win32.cpp", "tessaly_host_wine_http_more", False),
]


def registered_tests():
    """The test names tests/CMakeLists.txt registers, a ${...} in one as any
    text."""
    text = (ROOT / "tests" / "CMakeLists.txt").read_text()
    found = re.findall(r"(?:add_test\(NAME|tessaly_add_test_program\(|"
                       r"tessaly_add_host_test_program\()\s*([\w${}]+)", text)
    return [re.sub(r"\$\{\w+\}", "any", name) for name in found if name != "${target}"]


class Win32LinesTest(unittest.TestCase):
    def test_branches(self):
        for name, source, expected in BRANCHES:
            with self.subTest(name):
                self.assertEqual(mutate.win32_lines(source), expected)


class Win32TestsTest(unittest.TestCase):
    def test_the_tests_run_for_a_file(self):
        for path, test, runs in TESTS:
            with self.subTest(path=path, test=test):
                pattern = mutate.win32_tests(path)
                self.assertEqual(re.search(pattern, test) is not None, runs, pattern)

    def test_a_file_of_no_entry_runs_every_test(self):
        for path in ("core/boundary.h", "platform/loopback_win32.cpp"):
            with self.subTest(path):
                self.assertIsNone(mutate.win32_tests(path))

    def test_every_windows_only_source_has_tests_of_its_own(self):
        for path in mutate.WIN32_ONLY:
            with self.subTest(path):
                self.assertIsNotNone(mutate.win32_tests(path))

    def test_every_test_named_is_registered(self):
        registered = registered_tests()
        for _, tests in mutate.WIN32_TESTS:
            for test in tests:
                with self.subTest(test):
                    self.assertTrue(any(re.fullmatch(test, name) for name in registered),
                                    f"{test} is no test of tests/CMakeLists.txt")


if __name__ == "__main__":
    unittest.main()
