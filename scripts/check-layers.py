#!/usr/bin/env python3
"""Checks that the product's folders include one another in one direction only.

Reads every `#include "folder/..."` line of the product's C and C++ files
(tests, fixtures, benchmarks and scripts left out), builds the graph of
folder -> included folder, and fails when it has a cycle, printing one cycle
per knot of folders that reach one another. It also fails when anything
includes the top of the house, plugin/.

A folder may also have rooms of its own, subfolders with a table of the rooms
each may include (ROOMS, from the ground up): an include of a room that the
table does not allow, or a subfolder that the table does not name, fails.
The folder's own files, above its rooms, may include every room of it.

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
ROOM_INCLUDE = re.compile(r'^\s*#\s*include\s+"([^/"]+)/([^/"]+)/[^"]*"', re.MULTILINE)
TOP_FILE_INCLUDE = re.compile(r'^\s*#\s*include\s+"([^/"]+)/[^/"]+"', re.MULTILINE)

# The rooms of a folder, from the ground up, each with the rooms it may
# include; a room may only name rooms below it, so the rooms cannot circle.
ROOMS = {
    "tessaly_host": [
        ("kit", []),
        ("ui", ["kit"]),
        ("store", ["kit"]),
        ("net", ["store", "kit"]),
        ("cli", ["net", "kit"]),
        ("pages", ["net", "store", "ui", "kit"]),
        ("report", ["pages", "net", "ui", "kit"]),
        ("run", ["report", "pages", "cli", "net", "store", "ui", "kit"]),
        ("docs", ["cli", "kit"]),
    ],
}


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


def room_problems(root, folder, rooms):
    """What breaks the room table of `folder`, one line each."""
    problems, allowed, below = [], {}, set()
    for room, may_include in rooms:
        for target in may_include:
            if target not in below:
                problems.append(f"{folder}/{room} may include {target}, which is not below it")
        allowed[room] = set(may_include)
        below.add(room)
    base = root / folder
    if not base.is_dir():
        return problems
    for sub in sorted(p.name for p in base.iterdir() if p.is_dir()):
        if sub not in allowed:
            problems.append(f"{folder}/{sub}/ is no room of the table in scripts/check-layers.py")
    for path in sorted(base.rglob("*")):
        if path.suffix not in SOURCE_SUFFIXES or not path.is_file():
            continue
        parts = path.relative_to(base).parts
        room = parts[0] if len(parts) > 1 else None  # None: the folder's own files
        text = path.read_text(encoding="utf-8", errors="replace")
        for match in TOP_FILE_INCLUDE.finditer(text):
            if match.group(1) == folder and room is not None:
                line = text.count("\n", 0, match.start()) + 1
                problems.append(f"{path.relative_to(root)}:{line} includes the top of {folder}/")
        for match in ROOM_INCLUDE.finditer(text):
            if match.group(1) != folder:
                continue
            target = match.group(2)
            line = text.count("\n", 0, match.start()) + 1
            where = f"{path.relative_to(root)}:{line}"
            if target not in allowed:
                problems.append(f"{where} includes {folder}/{target}, no room of the table")
            elif room is not None and target != room and target not in allowed.get(room, ()):
                problems.append(f"{folder}/{room} -> {folder}/{target} is not allowed: {where}")
    return problems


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
    room_count = 0
    for folder, rooms in sorted(ROOMS.items()):
        if folder not in folders:
            continue
        room_count += len(rooms)
        for problem in room_problems(root, folder, rooms):
            failed = True
            print(problem, file=sys.stderr)
    if failed:
        return 1
    edges = sum(len(targets) for targets in graph.values())
    print(f"layers: {len(folders)} folders, {edges} include edges, no cycle; "
          f"{room_count} rooms, each including only rooms below it")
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
        # The rooms of tessaly_host/: down is allowed, up and sideways are not.
        ({"tessaly_host/net/f.cpp": '#include "tessaly_host/store/c.h"',
          "tessaly_host/store/c.h": '#include "tessaly_host/kit/s.h"',
          "tessaly_host/kit/s.h": "",
          "tessaly_host/main.cpp": '#include "tessaly_host/net/f.h"'}, 0, "rooms"),
        ({"tessaly_host/store/c.cpp": '#include "tessaly_host/net/f.h"',
          "tessaly_host/net/f.h": ""}, 1, "tessaly_host/store -> tessaly_host/net is not allowed"),
        ({"tessaly_host/ui/t.cpp": '#include "tessaly_host/store/c.h"',
          "tessaly_host/store/c.h": ""}, 1, "tessaly_host/ui -> tessaly_host/store is not allowed"),
        ({"tessaly_host/attic/a.h": ""}, 1, "tessaly_host/attic/ is no room of the table"),
        ({"tessaly_host/net/f.cpp": '#include "tessaly_host/main.h"',
          "tessaly_host/main.h": ""}, 1, "includes the top of tessaly_host/"),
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
    if sys.argv[1:] in (["-h"], ["--help"]):
        print(__doc__.strip())
        return 0
    if sys.argv[1:] == ["--self-test"]:
        return self_test()
    if len(sys.argv) > 2 or (len(sys.argv) == 2 and sys.argv[1].startswith("-")):
        print(f"check-layers.py: unknown arguments: {' '.join(sys.argv[1:])}", file=sys.stderr)
        print(__doc__.strip(), file=sys.stderr)
        return 2
    if len(sys.argv) > 1:
        return check(pathlib.Path(sys.argv[1]).resolve())
    return check(pathlib.Path(__file__).resolve().parent.parent)


if __name__ == "__main__":
    sys.exit(main())
