#!/usr/bin/env python3
"""The engine of scripts/mutate.sh: faults put into the product code one at a
time, each built and tested in a scratch copy of the tree.

A mutant is one small change to one line of a product folder's source: a
relational, arithmetic, bitwise or logical operator swapped, a negation
dropped, an integer constant moved by one or set to 0, a boolean literal
flipped, a statement dropped, a returned value replaced by the type's empty
value. The sample is drawn from every such change in the chosen folders with
a seeded generator, so that the same seed over the same sources gives the
same mutants.

The working tree is never written to. Its files are copied into
build/mutate/tree (only those that differ, so that the one build folder
there, build/mutate/tree/build/<preset>, stays incremental), each mutant is
written into the copy, the copy is built, the tests are run with ctest, and
the file is put back whatever happens. A mutant that does not build does not
count; one that makes a test fail or time out (a hang) is killed; one under
which every test passes survives and is printed.

The win32 preset builds the tree with the MinGW-w64 toolchain and runs its
tests under Wine, in a Wine prefix of the scratch tree's own (so that runs
side by side, each with its --work, share no wine server). Its mutants come
from the sources only that build compiles (WIN32_ONLY) and from the branches
of shared files that only it compiles (#if defined(_WIN32)), each scored
under its folder with " (win32)" added, apart from the native scores of the
same folder. Each Win32 mutant is tested by the Wine tests that run its code
(WIN32_TESTS), since every Wine start is slow and a whole run takes minutes.
"""

import argparse
import fcntl
import hashlib
import json
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import threading
import time
from dataclasses import asdict, dataclass
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
WORK = ROOT / "build" / "mutate"  # --work sets both
TREE = WORK / "tree"

# The product folders, the plug-in's own code and the platform beneath it;
# then the reference host and the rooms of tessaly-host, each scored apart.
FOLDERS = ["text", "platform", "core", "headers", "addons", "settings", "completion", "resolve",
           "plugin", "reference_host", "tessaly_host/kit", "tessaly_host/ui", "tessaly_host/store",
           "tessaly_host/net", "tessaly_host/cli", "tessaly_host/pages", "tessaly_host/report",
           "tessaly_host/run", "tessaly_host/docs"]


# The sources only the Windows build compiles, mutated by the win32 preset by
# default beside the _WIN32 branches of the shared files. The loopback
# server of platform/ is left out: on Windows no program or test links it
# (its tests are the native build's), so a mutant of it would survive
# unseen; --file platform/loopback_win32.cpp still mutates it.
WIN32_ONLY = ["platform/host_platform_win32.cpp", "platform/module_entry_win32.cpp",
              "platform/module_file_win32.h", "platform/module_runtime_win32.cpp",
              "platform/platform_win32.cpp", "platform/process_probe_win32.cpp",
              "platform/web_client_win32.cpp", "tessaly_host/net/fetcher_winhttp.cpp"]
WIN32_SUFFIX = " (win32)"

# The Wine tests that run each source's code (ctest -R, anchored), by what
# links it; a source of none of these runs every Wine test.
TOOL_TESTS = ["tessaly_host_smoke", "tessaly_host_wine_http"]
MODULE_TESTS = ["host_test", "isolated_test", "release_test"]
WIN32_TESTS = [
    # The WinHTTP client is linked into tessaly-host.exe only (through
    # tessaly_host_net), whose fetches the Wine HTTP test makes.
    ("platform/web_client_win32.cpp", TOOL_TESTS),
    ("tessaly_host/net/fetcher_winhttp.cpp", TOOL_TESTS),
    # The DLL's entry and its own run time: every test that loads the
    # plug-in or an add-on stand-in, and the checks of what the run time
    # pulled into the DLLs.
    ("platform/module_entry_win32.cpp", MODULE_TESTS),
    ("platform/module_runtime_win32.cpp",
     MODULE_TESTS + ["standins_test", "release_runtime_parts", "standin_runtime_parts_.*"]),
    # The plug-in's platform layer, in the DLL and beneath every host.
    ("platform/platform_win32.cpp", MODULE_TESTS + ["platform_test", "standins_test"]),
    # The hosts' platform services (loading modules, files, the
    # environment), and the module file name both it and the DLL's entry
    # read.
    ("platform/host_platform_win32.cpp",
     MODULE_TESTS + ["platform_test", "standins_test", "reference_host_test"] + TOOL_TESTS),
    ("platform/module_file_win32.h",
     MODULE_TESTS + ["platform_test", "standins_test", "reference_host_test"] + TOOL_TESTS),
    # The process figures the release test compares before and after.
    ("platform/process_probe_win32.cpp", ["platform_test", "release_test"]),
    # The shared files' Windows branches: the tool's in its own tests, the
    # reference host's in the tests that drive the plug-in through it.
    ("tessaly_host/", TOOL_TESTS),
    ("reference_host/", MODULE_TESTS + ["reference_host_test"]),
]


def win32_tests(path):
    """The ctest -R pattern for the Wine tests that run `path`'s code, or
    None for every test."""
    for place, tests in WIN32_TESTS:
        if path == place or (place.endswith("/") and path.startswith(place)):
            return "^(" + "|".join(tests) + ")$"
    return None


def win32_lines(source):
    """The lines of `source` that only the Windows build compiles: those in
    the branch of an #if on _WIN32 that it takes (nested #ifs within it
    included)."""
    lines = set()
    stack = []  # per open #if: whether this branch is Windows-only
    directive = re.compile(r"\s*#\s*(if|ifdef|ifndef|elif|else|endif)\b(.*)")
    for number, line in enumerate(source.split("\n"), 1):
        match = directive.match(line)
        if match:
            word, rest = match.group(1), match.group(2).strip()
            if word in ("if", "ifdef", "ifndef"):
                on_win32 = ((word == "ifdef" and rest == "_WIN32")
                            or (word == "if" and re.fullmatch(r"defined\s*\(?\s*_WIN32\s*\)?",
                                                              rest) is not None))
                off_win32 = ((word == "ifndef" and rest == "_WIN32")
                             or (word == "if" and re.fullmatch(
                                 r"!\s*defined\s*\(?\s*_WIN32\s*\)?", rest) is not None))
                stack.append({"win32": on_win32, "flip": on_win32 or off_win32})
            elif word in ("else", "elif") and stack:
                top = stack[-1]
                # The #else of a test on _WIN32 is the other system's branch.
                top["win32"] = top["flip"] and word == "else" and not top["win32"]
                top["flip"] = top["flip"] and word == "else"
            elif word == "endif" and stack:
                stack.pop()
            continue
        if any(entry["win32"] for entry in stack):
            lines.add(number)
    return lines


@dataclass(frozen=True)
class Mutant:
    path: str  # relative to the tree
    line: int  # 1-based, the first line changed
    start: int  # offset of the change in the file
    end: int
    replacement: str
    operator: str  # which kind of change

    @property
    def folder(self):
        """The folder of FOLDERS that holds the file: the deepest that does."""
        holding = [f for f in FOLDERS if self.path.startswith(f + "/")]
        return max(holding, key=len) if holding else self.path.split("/", 1)[0]

    def apply(self, source):
        return source[:self.start] + self.replacement + source[self.end:]

    def describe(self, source):
        """file:line, and the line before and after the change."""
        line_start = source.rfind("\n", 0, self.start) + 1
        line_end = source.find("\n", self.end)
        if line_end < 0:
            line_end = len(source)
        before = source[line_start:line_end]
        after = before[:self.start - line_start] + self.replacement + before[self.end - line_start:]
        squeeze = lambda s: " ".join(s.split()) or "(nothing)"
        return f"{self.path}:{self.line}: [{self.operator}] {squeeze(before)}  =>  {squeeze(after)}"


# ---- Reading C++ well enough to find the code in it ----

def code_mask(source):
    """The source with comments and preprocessor lines blanked and the
    contents of string and character literals replaced by '_': what is left
    is code, at the same offsets."""
    out = list(source)
    i, n = 0, len(source)
    at_line_start = True
    while i < n:
        c = source[i]
        if c == "\n":
            at_line_start = True
            i += 1
            continue
        if at_line_start and c in " \t":
            i += 1
            continue
        if at_line_start and c == "#":
            # A preprocessor line, with its continuations.
            while i < n and source[i] != "\n":
                if source[i] == "\\" and i + 1 < n and source[i + 1] == "\n":
                    out[i] = " "
                    i += 2
                    continue
                out[i] = " "
                i += 1
            continue
        at_line_start = False
        if source.startswith("//", i):
            while i < n and source[i] != "\n":
                out[i] = " "
                i += 1
            continue
        if source.startswith("/*", i):
            end = source.find("*/", i + 2)
            end = n if end < 0 else end + 2
            for k in range(i, end):
                if source[k] != "\n":
                    out[k] = " "
            i = end
            continue
        if c == "R" and source.startswith('R"', i) and (i == 0 or not is_word(source[i - 1])):
            open_paren = source.find("(", i + 2)
            delimiter = source[i + 2:open_paren]
            end = source.find(")" + delimiter + '"', open_paren)
            end = n if end < 0 else end + len(delimiter) + 2
            for k in range(i + 1, end):
                if source[k] != "\n":
                    out[k] = "_"
            i = end
            continue
        if c in "\"'":
            if c == "'" and i > 0 and source[i - 1].isalnum():
                i += 1  # a digit separator
                continue
            k = i + 1
            while k < n and source[k] != c and source[k] != "\n":
                k += 2 if source[k] == "\\" else 1
            for j in range(i + 1, min(k, n)):
                out[j] = "_"
            i = k + 1
            continue
        i += 1
    return "".join(out)


def is_word(c):
    return c.isalnum() or c == "_"


def line_of(source, offset):
    return source.count("\n", 0, offset) + 1


# ---- The mutation operators ----

# Binary operators, written with a blank on each side (clang-format keeps
# them so, which tells them apart from template brackets, pointers and
# references), and what each becomes.
BINARY = {
    "<": ["<="], "<=": ["<"], ">": [">="], ">=": [">"], "==": ["!="], "!=": ["=="],
    "+": ["-"], "-": ["+"], "*": ["/"], "/": ["*"], "%": ["*"],
    "&&": ["||"], "||": ["&&"], "&": ["|"], "|": ["&"], "^": ["&"],
    "<<": [">>"], ">>": ["<<"],
    "+=": ["-="], "-=": ["+="], "|=": ["&="], "&=": ["|="],
}
BINARY_KIND = {"<": "relational", "<=": "relational", ">": "relational", ">=": "relational",
               "==": "relational", "!=": "relational", "&&": "logical", "||": "logical",
               "&": "bitwise", "|": "bitwise", "^": "bitwise", "<<": "bitwise", ">>": "bitwise",
               "|=": "bitwise", "&=": "bitwise"}
BINARY_RE = re.compile(r"(?<= )(<<|>>|<=|>=|==|!=|&&|\|\||\+=|-=|\|=|&=|[<>+\-*/%&|^])(?= )")
INCREMENT_RE = re.compile(r"\+\+|--")
NOT_RE = re.compile(r"!(?=[\w(])")
NUMBER_RE = re.compile(r"(?<![\w.])(0[xX][0-9a-fA-F]+|\d+)([uUlLzZ]*)(?![\w.'])")
BOOL_RE = re.compile(r"\b(true|false)\b")
RETURN_RE = re.compile(r"\breturn\b\s*([^;]*?)\s*;", re.S)

# First words of a line that starts no statement that could be dropped alone.
NOT_DROPPABLE = {"return", "case", "default", "using", "namespace", "typedef", "template",
                 "struct", "class", "enum", "union", "static_assert", "public", "private",
                 "protected", "if", "else", "for", "while", "do", "switch", "extern", "friend",
                 "goto", "try", "catch", "throw"}
# A declaration: a type (maybe qualified, maybe a template) and a name.
DECLARATION_RE = re.compile(r"^(?:[\w:<>,]+[\s*&]+)+\**[A-Za-z_]\w*\s*(?:[=({\[;,]|$)")


def statement_mutants(path, source, mask):
    """Drops of whole statements: those that start a line after the end of
    another statement or a brace, end on it or within a few lines, and
    declare nothing."""
    mutants = []
    lines = mask.split("\n")
    offsets = []
    offset = 0
    for line in lines:
        offsets.append(offset)
        offset += len(line) + 1
    previous_end = "{"
    i = 0
    while i < len(lines):
        stripped = lines[i].strip()
        if not stripped:
            i += 1
            continue
        first_word = re.match(r"[A-Za-z_]\w*", stripped)
        startable = previous_end in ";{}" or previous_end == ":"
        if (startable and "{" not in stripped and "}" not in stripped
                and not (first_word and first_word.group(0) in NOT_DROPPABLE)
                and not DECLARATION_RE.match(stripped) and not stripped.startswith(("[", "("))
                and not stripped.endswith(("= default;", "= delete;"))):
            # Gather the statement's lines until its parentheses close on a ";".
            depth = 0
            last = i
            ok = False
            while last < len(lines) and last < i + 4:
                text = lines[last].strip()
                if last > i and ("{" in text or "}" in text):
                    break
                depth += text.count("(") - text.count(")")
                if depth == 0 and text.endswith(";"):
                    ok = True
                    break
                last += 1
            if ok and stripped != ";":
                start = offsets[i] + (len(lines[i]) - len(lines[i].lstrip()))
                end = offsets[last] + len(lines[last].rstrip())
                mutants.append(Mutant(path, i + 1, start, end, "", "statement dropped"))
        previous_end = stripped[-1]
        i += 1
    return mutants


def mutants_of(path, source):
    mask = code_mask(source)
    found = []

    def add(start, end, replacement, operator):
        found.append(Mutant(path, line_of(source, start), start, end, replacement, operator))

    for match in BINARY_RE.finditer(mask):
        op = match.group(1)
        for other in BINARY[op]:
            add(match.start(1), match.end(1), other, BINARY_KIND.get(op, "arithmetic"))
    for match in INCREMENT_RE.finditer(mask):
        add(match.start(), match.end(), "--" if match.group(0) == "++" else "++", "arithmetic")
    for match in NOT_RE.finditer(mask):
        add(match.start(), match.end(), "", "negation dropped")
    for match in NUMBER_RE.finditer(mask):
        digits, suffix = match.group(1), match.group(2)
        value = int(digits, 16) if digits[:2].lower() == "0x" else int(digits)
        as_hex = digits[:2].lower() == "0x"
        written = lambda v: (hex(v) if as_hex else str(v)) + suffix
        choices = [value + 1]
        if value > 1:
            choices.append(value - 1)
        if value != 0:
            choices.append(0)
        for choice in choices:
            add(match.start(), match.end(), written(choice), "constant")
    for match in BOOL_RE.finditer(mask):
        add(match.start(), match.end(), "false" if match.group(1) == "true" else "true",
            "boolean")
    for match in RETURN_RE.finditer(mask):
        value = match.group(1).strip()
        if value in ("", "{}", "0", "nullptr", "false", "true", '""'):
            continue
        if re.fullmatch(r"[\w:]+(?:<.*>)?(?:\(\)|\{\})", value):
            continue  # already the empty value, as T() or T{}
        if value.count("(") != value.count(")") or "{" in value or "}" in value:
            continue  # the ";" ended a statement inside a lambda, not the return
        add(match.start(1), match.end(1), "{}", "return value")
    found.extend(statement_mutants(path, source, mask))
    # One mutant per distinct result: two operators giving the same text are one.
    unique = {}
    for mutant in found:
        unique.setdefault((mutant.path, mutant.start, mutant.end, mutant.replacement), mutant)
    return sorted(unique.values(), key=lambda m: (m.path, m.start, m.end, m.replacement))


# ---- The scratch tree and its build ----

def tracked_files():
    listed = subprocess.run(["git", "ls-files", "-z", "--cached", "--others", "--exclude-standard"],
                            cwd=ROOT, check=True, capture_output=True).stdout
    return [name for name in listed.decode().split("\0") if name and (ROOT / name).is_file()]


def sync_tree():
    """Copies the working tree's files into the scratch tree, only those that
    differ, and removes those it no longer has (but not the build)."""
    files = set(tracked_files())
    TREE.mkdir(parents=True, exist_ok=True)
    for name in files:
        source, copy = ROOT / name, TREE / name
        data = source.read_bytes()
        if not copy.is_file() or copy.read_bytes() != data:
            copy.parent.mkdir(parents=True, exist_ok=True)
            copy.write_bytes(data)
            shutil.copymode(source, copy)
    for path in sorted(TREE.rglob("*"), reverse=True):
        relative = path.relative_to(TREE).as_posix()
        if relative == "build" or relative.startswith("build/"):
            continue
        if path.is_file() and relative not in files:
            path.unlink()
        elif path.is_dir() and not any(path.iterdir()):
            path.rmdir()


def end_group(pid):
    """Kills a process group, if anything of it is left."""
    try:
        os.killpg(pid, signal.SIGKILL)
    except ProcessLookupError:
        pass


def run(command, log, timeout, stop_at=None, env=None):
    """Runs a command with its output in the log; its exit status, or None
    when it ran out of time (its whole process group is ended). With
    stop_at, a pattern, the first output line it matches ends the command's
    whole process group too, and the status is 1."""
    with open(log, "ab") as out:
        out.write(("$ " + " ".join(map(str, command)) + "\n").encode())
        out.flush()
        process = subprocess.Popen(command, cwd=TREE, start_new_session=True, env=env,
                                   stdout=subprocess.PIPE if stop_at else out,
                                   stderr=subprocess.STDOUT)
        deadline = time.monotonic() + timeout
        try:
            if stop_at:
                # The pipe is read to its end unless a line stops the command;
                # the deadline is checked at every line, and a command that
                # prints nothing until then is ended by the timer below.
                timer = threading.Timer(timeout, end_group, (process.pid,))
                timer.start()
                try:
                    for line in process.stdout:
                        out.write(line)
                        if stop_at.search(line):
                            out.flush()
                            end_group(process.pid)
                            process.wait()
                            return 1
                finally:
                    timer.cancel()
                status = process.wait()
                return None if time.monotonic() >= deadline and status < 0 else status
            return process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()
            return None
        except BaseException:
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()
            raise


# A line of ctest's that reports a test failed, timed out or did not run
# ("***Failed", "***Timeout", "***Exception: ...", "***Not Run").
CTEST_FAILURE = re.compile(rb"Test +#[0-9]+: .*\*\*\*")


def wine_environment():
    """The environment of the Wine tests: scripts/wine-env.sh's, sourced in
    the scratch tree, so that its prefix is the scratch tree's own (made on
    the first run)."""
    script = "root=\"$1\"; source scripts/wine-env.sh >&2; env -0"
    listed = subprocess.run(["bash", "-c", script, "wine-env", str(TREE)], cwd=TREE, check=True,
                            capture_output=True).stdout
    return dict(entry.split("=", 1) for entry in listed.decode().split("\0") if "=" in entry)


class Runner:
    def __init__(self, preset, jobs, test_timeout, tests, log):
        self.preset = preset
        self.tests = tests
        self.build_dir = TREE / "build" / preset
        self.jobs = jobs
        self.test_timeout = test_timeout
        self.log = log
        self.env = None

    def configure(self):
        # Warnings are not errors here: an unused parameter that a dropped
        # statement leaves is a fault for the tests to see, not the compiler.
        extra = []
        if self.preset == "win32":
            # The Wine HTTP test compares the Windows tool with the native one
            # of the same sources: the working tree's (the test command builds
            # it), not the scratch tree's, which has no native build.
            extra = [f"-DTESSALY_NATIVE_HOST={ROOT / 'build' / 'native' / 'bin' / 'tessaly-host'}"]
            self.env = wine_environment()
        status = run(["cmake", "--preset", self.preset, "-DTESSALY_WERROR=OFF",
                      "-DCMAKE_EXPORT_COMPILE_COMMANDS=ON"] + extra, self.log, 600)
        return status == 0

    def build(self):
        return run(["cmake", "--build", self.build_dir, "-j", str(self.jobs)], self.log, 1800) == 0

    def test(self, path=None, tests=None):
        """True when every test passed. One failure is enough to kill a
        mutant, so the first one ends the run, the tests still running with
        it: otherwise every mutant waited for the slowest test. In the win32
        preset, with the mutated file's path, only the Wine tests that run
        its code (unless --tests chose)."""
        tests = tests or self.tests
        if tests is None and path is not None and self.preset == "win32":
            tests = win32_tests(path)
        # Wine tests one at a time, as their preset runs them: beside the
        # release test's thousands of loads the Wine HTTP test's cases bound
        # in time fail, and a mutant would count as killed by that.
        test_jobs = 1 if self.preset == "win32" else self.jobs
        status = run(["ctest", "--test-dir", self.build_dir, "-j", str(test_jobs),
                      "--timeout", str(self.test_timeout), "--stop-on-failure",
                      "--output-on-failure", "--no-tests=error"]
                     + (["-R", tests] if tests else []), self.log,
                     self.test_timeout * 20, stop_at=CTEST_FAILURE, env=self.env)
        return status == 0

    def compiled_sources(self):
        commands = json.loads((self.build_dir / "compile_commands.json").read_text())
        return {Path(entry["file"]).resolve() for entry in commands}


def product_files(runner, folders):
    """The sources of the chosen folders that the build compiles: each .cpp
    in the compile commands, and the headers beside them that are not for
    another system."""
    compiled = runner.compiled_sources()
    win32 = runner.preset == "win32"
    files = []
    for folder in folders:
        for path in sorted((TREE / folder).rglob("*")):
            if path.suffix == ".cpp" and path.resolve() in compiled:
                files.append(path)
            elif path.suffix == ".h" and (win32 or not path.stem.endswith("_win32")):
                files.append(path)
    return files


def win32_places(runner, folders, named):
    """The win32 preset's sources: the Windows-only ones of the chosen
    folders (and any other of them in `named`, the --file names), and the
    Windows branches of their shared files, as (file, lines or None for
    all)."""
    places = []
    for path in product_files(runner, folders):
        name = path.relative_to(TREE).as_posix()
        if name in WIN32_ONLY or (path.stem.endswith("_win32") and name in named):
            places.append((name, None))
        elif not path.stem.endswith("_win32"):
            lines = win32_lines(path.read_text())
            if lines:
                places.append((name, lines))
    return places


# ---- The run ----

def parse_place(place):
    """FILE, FILE:N or FILE:N-M: the file and its first and last line."""
    match = re.fullmatch(r"(.+?)(?::(\d+)(?:-(\d+))?)?", place)
    file, first, last = match.group(1), match.group(2), match.group(3)
    if first is None:
        return file, 1, sys.maxsize
    return file, int(first), int(last or first)


def parse_shard(text):
    """I/N, 1 <= I <= N: a slice of the sample."""
    match = re.fullmatch(r"([0-9]+)/([0-9]+)", text)
    if not match or not 1 <= int(match.group(1)) <= int(match.group(2)):
        raise argparse.ArgumentTypeError(f"not I/N with 1 <= I <= N: {text!r}")
    return int(match.group(1)), int(match.group(2))


def score_line(name, killed, survived, not_built, width=12):
    counted = killed + survived
    score = f"{100 * killed / counted:5.1f}%" if counted else "    -"
    return (f"{name:<{width}} {score}  killed {killed:>3}, survived {survived:>3}, "
            f"not built {not_built:>3}")


def main():
    global WORK, TREE
    parser = argparse.ArgumentParser(
        prog="scripts/mutate.sh",
        description="Puts faults into the product folders, the reference host and the rooms of "
        "tessaly-host one at a time and runs the native "
                    "tests against each (in the win32 preset: into the sources only the Windows "
                    "build compiles, under Wine); prints the survivors and the score per "
                    "folder.")
    parser.add_argument("--seed", type=int, default=1, help="the sample's seed (default 1)")
    parser.add_argument("--count", type=int, default=100, help="mutants to run (default 100)")
    parser.add_argument("--folder", action="append", choices=FOLDERS,
                        help="a product folder to mutate (repeatable; default all)")
    parser.add_argument("--file", action="append", default=[],
                        help="only this source file of the folders, or its lines FILE:N or "
                             "FILE:N-M (repeatable)")
    parser.add_argument("--preset", default="native", choices=["native", "sanitize", "win32"],
                        help="the build to test each mutant in (default native); win32: the "
                             "MinGW-w64 build and its tests under Wine, its mutants drawn from "
                             "the Windows-only sources of the folders (" + ", ".join(WIN32_ONLY)
                             + ") and the _WIN32 branches of their shared files, each scored as "
                             "FOLDER (win32)")
    parser.add_argument("--jobs", type=int,
                        default=int(os.environ.get("CTEST_PARALLEL_LEVEL") or os.cpu_count() or 2),
                        help="build and test jobs (default CTEST_PARALLEL_LEVEL or every core; "
                             "the win32 preset runs its Wine tests one at a time)")
    parser.add_argument("--timeout", type=int,
                        help="seconds per test before it counts as hung (default 60; 300 in the "
                             "win32 preset, where the Wine HTTP test takes two minutes on a busy "
                             "machine)")
    parser.add_argument("--tests", metavar="REGEX",
                        help="only the tests whose names match (ctest -R), to see what they "
                             "catch alone")
    parser.add_argument("--shard", metavar="I/N", type=parse_shard,
                        help="only the I-th of N slices of the sample or of the survivors (every "
                             "N-th mutant from the I-th), for runs side by side, each with its "
                             "own --work")
    parser.add_argument("--list", action="store_true",
                        help="print the sample and how many mutants there are, run nothing")
    parser.add_argument("--survivors", nargs="?", const="", metavar="FILE",
                        help="run again the survivors of the last run in this preset (or those "
                             "recorded in FILE, a survivors-*.json of any run) instead of a "
                             "sample")
    parser.add_argument("--work", type=Path, default=WORK,
                        help="where the scratch tree, its build and the log live "
                             "(default build/mutate)")
    args = parser.parse_args()
    folders = args.folder or FOLDERS
    if args.timeout is None:
        args.timeout = 300 if args.preset == "win32" else 60

    WORK = args.work.resolve()
    TREE = WORK / "tree"
    WORK.mkdir(parents=True, exist_ok=True)
    lock = open(WORK / "lock", "w")
    try:
        fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
    except OSError:
        sys.exit(f"another mutation run is using {WORK} (--work DIR for a second one)")
    log = WORK / "mutate.log"
    log.write_text("")
    sync_tree()
    runner = Runner(args.preset, args.jobs, args.timeout, args.tests, log)
    if not runner.configure():
        sys.exit(f"configuring the scratch tree failed; see {log}")

    survivors_file = WORK / f"survivors-{args.preset}.json"
    if args.survivors is not None:
        recorded_file = Path(args.survivors) if args.survivors else survivors_file
        if not recorded_file.is_file():
            sys.exit(f"no survivors recorded yet ({recorded_file})")
        recorded = json.loads(recorded_file.read_text())
        sample = []
        for entry in recorded:
            expected = entry.pop("digest")
            mutant = Mutant(**entry)
            if hashlib.sha256((TREE / mutant.path).read_bytes()).hexdigest() != expected:
                print(f"skipped, its file changed since: {mutant.path}:{mutant.line}")
                continue
            sample.append(mutant)
        every = sample
    else:
        every = []
        wanted = [parse_place(place) for place in args.file]
        if args.preset == "win32":
            chosen = win32_places(runner, folders, {file for file, _, _ in wanted})
        else:
            chosen = [(path.relative_to(TREE).as_posix(), None)
                      for path in product_files(runner, folders)]
        for name, only_lines in chosen:
            places = [(first, last) for file, first, last in wanted if file == name]
            if wanted and not places:
                continue
            every.extend(m for m in mutants_of(name, (TREE / name).read_text())
                         if (not places or any(first <= m.line <= last for first, last in places))
                         and (only_lines is None or m.line in only_lines))
        sample = random.Random(args.seed).sample(every, min(args.count, len(every)))
        # In file order, so that a file put back and mutated again is built once.
        sample.sort(key=lambda m: (m.path, m.start, m.replacement))

    if args.shard:
        index, shards = args.shard
        sample = sample[index - 1::shards]
    sources = {m.path: (TREE / m.path).read_text() for m in sample}
    if args.list:
        for mutant in sample:
            print(mutant.describe(sources[mutant.path]))
        print(f"{len(sample)} of {len(every)} mutants in {', '.join(folders)}")
        return

    print(f"== {len(sample)} of {len(every)} mutants, seed {args.seed}, {args.preset} build")
    print("== the tests without a mutant")
    # In the win32 preset, only the Wine tests the sample's mutants run
    # (all of them when one of its files has none of its own).
    baseline = None
    if args.preset == "win32" and args.tests is None and sample:
        patterns = {win32_tests(m.path) for m in sample}
        if None not in patterns:
            baseline = "|".join(sorted(patterns))
    if not runner.build() or not runner.test(tests=baseline):
        sys.exit(f"the scratch tree does not build or its tests fail without a mutant; see {log}")

    results = {}
    outcomes_in_order = []
    survivors = []
    began = time.monotonic()
    for number, mutant in enumerate(sample, 1):
        path = TREE / mutant.path
        original = sources[mutant.path]
        try:
            path.write_text(mutant.apply(original))
            if not runner.build():
                outcome = "not built"
            elif runner.test(mutant.path):
                outcome = "survived"
            else:
                outcome = "killed"
        finally:
            path.write_text(original)
        label = mutant.folder + (WIN32_SUFFIX if args.preset == "win32" else "")
        results.setdefault(label, []).append(outcome)
        outcomes_in_order.append(outcome)
        described = mutant.describe(original)
        print(f"[{number}/{len(sample)}] {outcome:<9} {described}", flush=True)
        if outcome == "survived":
            survivors.append((mutant, described))

    # Rebuilt as it is, so that the next run starts from the sources' own objects.
    runner.build()
    survivors_file.write_text(json.dumps([
        dict(asdict(m), digest=hashlib.sha256(sources[m.path].encode()).hexdigest())
        for m, _ in survivors], indent=1))

    minutes = (time.monotonic() - began) / 60
    print(f"\n== survivors ({len(survivors)})")
    for _, described in survivors:
        print(described)
    print(f"\n== score (killed of those built), {minutes:.0f} minutes")
    totals = [0, 0, 0]
    # The native labels fit in 12; the win32 ones and its file names need more.
    width = 12 if args.preset != "win32" else max([len(m.path) for m in sample] + [24])
    for folder in FOLDERS:
        label = folder + (WIN32_SUFFIX if args.preset == "win32" else "")
        outcomes = results.get(label)
        if not outcomes:
            continue
        counts = [outcomes.count(kind) for kind in ("killed", "survived", "not built")]
        totals = [a + b for a, b in zip(totals, counts)]
        print(score_line(label, *counts, width=width))
    # Per file too in the win32 preset, where a folder's few files differ
    # most in what tests reach them.
    if args.preset == "win32":
        print()
        by_file = {}
        for mutant, outcome in zip(sample, outcomes_in_order):
            by_file.setdefault(mutant.path, []).append(outcome)
        for name in sorted(by_file):
            print(score_line(name, *[by_file[name].count(kind)
                                     for kind in ("killed", "survived", "not built")],
                             width=width))
    print(score_line("overall", *totals, width=width))


if __name__ == "__main__":
    # SIGTERM and SIGHUP end the run as Ctrl-C does, through the finally
    # blocks that put the mutated file back.
    for signal_number in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(signal_number, signal.default_int_handler)
    try:
        main()
    except KeyboardInterrupt:
        sys.exit("interrupted; the scratch tree was put back")
