#!/usr/bin/env python3
"""Checks that the product's folders include one another in one direction only.

Reads every `#include "folder/..."` line of the product's C and C++ files
(tests, fixtures, benchmarks and scripts left out), builds the graph of
folder -> included folder, and fails when it has a cycle, printing one cycle
per knot of folders that reach one another. It also fails when anything
includes the top of the house, plugin/.

Usage: scripts/check-layers.py [ROOT]   (default: the repository's root)
       scripts/check-layers.py --self-test   (checks the check on small trees)
"""
import contextlib
import io
import pathlib
import re
import sys
import tempfile

NOT_PRODUCT = {"tests", "fixtures", "bench", "scripts", "docs", "packaging", "cmake"}
TOP = "plugin"
SOURCE_SUFFIXES = {".c", ".cpp", ".h", ".in"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^/"]+)/[^"]*"', re.MULTILINE)


def product_folders(root):
    return sorted(
        p.name
        for p in root.iterdir()
        if p.is_dir()
        and not p.name.startswith((".", "build"))
        and p.name not in NOT_PRODUCT
    )


def include_graph(root, folders):
    """folder -> {included folder: first file:line that includes it}"""
    graph = {folder: {} for folder in folders}
    for folder in folders:
        for path in sorted((root / folder).rglob("*")):
            if path.suffix not in SOURCE_SUFFIXES or not path.is_file():
                continue
            text = path.read_text(encoding="utf-8", errors="replace")
            for match in INCLUDE.finditer(text):
                target = match.group(1)
                if target == folder or target not in graph:
                    continue
                line = text.count("\n", 0, match.start()) + 1
                graph[folder].setdefault(target, f"{path.relative_to(root)}:{line}")
    return graph


def knots(graph):
    """Strongly connected components with more than one folder (Tarjan)."""
    index, low, stack, on_stack, found = {}, {}, [], set(), []

    def visit(node):
        index[node] = low[node] = len(index)
        stack.append(node)
        on_stack.add(node)
        for succ in sorted(graph[node]):
            if succ not in index:
                visit(succ)
                low[node] = min(low[node], low[succ])
            elif succ in on_stack:
                low[node] = min(low[node], index[succ])
        if low[node] == index[node]:
            component = []
            while True:
                member = stack.pop()
                on_stack.discard(member)
                component.append(member)
                if member == node:
                    break
            if len(component) > 1:
                found.append(sorted(component))

    for node in sorted(graph):
        if node not in index:
            visit(node)
    return found


def cycle_in(graph, component):
    """One cycle through the component's first folder, as a list of folders."""
    members = set(component)
    start = component[0]
    path, seen = [start], {start}

    def walk(node):
        for succ in sorted(graph[node]):
            if succ == start:
                return True
            if succ in members and succ not in seen:
                seen.add(succ)
                path.append(succ)
                if walk(succ):
                    return True
                path.pop()
        return False

    walk(start)
    return path + [start]


def check(root):
    folders = product_folders(root)
    graph = include_graph(root, folders)
    failed = False
    for component in knots(graph):
        failed = True
        cycle = cycle_in(graph, component)
        print("include cycle: " + " -> ".join(cycle), file=sys.stderr)
        if len(component) > len(cycle) - 1:
            print("  (folders that all reach one another: " + ", ".join(component) + ")",
                  file=sys.stderr)
        for a, b in zip(cycle, cycle[1:]):
            print(f"  {a} -> {b}: {graph[a][b]}", file=sys.stderr)
    for folder in folders:
        if TOP in graph[folder]:
            failed = True
            print(f"{folder} includes the top, {TOP}/: {graph[folder][TOP]}", file=sys.stderr)
    if failed:
        return 1
    edges = sum(len(targets) for targets in graph.values())
    print(f"layers: {len(folders)} folders, {edges} include edges, no cycle")
    return 0


def self_test():
    """Small trees with a known answer: (files, expected status, expected text)."""
    cases = [
        ({"a/x.h": '#include "b/y.h"', "b/y.h": '#include "c/z.h"', "c/z.h": ""}, 0, "no cycle"),
        ({"a/x.h": '#include "b/y.h"', "b/y.h": '#include "c/z.h"',
          "c/z.cpp": '#include "a/x.h"'}, 1, "include cycle: a -> b -> c -> a"),
        ({"a/x.h": '#include "plugin/p.h"', "plugin/p.h": ""}, 1, "includes the top"),
        ({"a/x.h": '#include "tests/t.h"', "tests/t.h": '#include "a/x.h"'}, 0, "no cycle"),
        ({"a/x.h": '#include <b/y.h>\n// #include "b/y.h" is a comment too far in',
          "b/y.h": '#include "a/x.h"'}, 0, "no cycle"),
    ]
    failures = 0
    for files, want_status, want_text in cases:
        with tempfile.TemporaryDirectory() as tmp:
            root = pathlib.Path(tmp)
            for name, body in files.items():
                (root / name).parent.mkdir(parents=True, exist_ok=True)
                (root / name).write_text(body + "\n")
            out = io.StringIO()
            with contextlib.redirect_stdout(out), contextlib.redirect_stderr(out):
                status = check(root)
            if status != want_status or want_text not in out.getvalue():
                failures += 1
                print(f"self-test failed for {sorted(files)}: status {status}, output:\n"
                      + out.getvalue(), file=sys.stderr)
    print("layer check self-test: " + ("failed" if failures else "every tree as expected"))
    return 1 if failures else 0


def main():
    if sys.argv[1:] == ["--self-test"]:
        return self_test()
    if len(sys.argv) > 1:
        return check(pathlib.Path(sys.argv[1]).resolve())
    return check(pathlib.Path(__file__).resolve().parent.parent)


if __name__ == "__main__":
    sys.exit(main())
