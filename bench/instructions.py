#!/usr/bin/env python3
"""Prints the instruction table of scripts/bench.sh --instructions.

Usage: bench/instructions.py CALLGRIND_OUT... [-- CALLGRIND_OUT... [-- CALLGRIND_OUT...]]

Each file is one callgrind dump of bench/request_bench --instructions: one
request on a details page and a confirmation page of SIZE bytes each, named
"request/SIZE" by its trigger. Its instructions are split by whose code ran
them, from callgrind's calls between the modules:

- the host: every call into the program (the reference host's functions)
  but the request itself, less the plug-in's callbacks that it makes (the
  reply callback);
- the stand-ins: every call into orveladdon.dll and tarnwell.dll, less what
  they call back, in the plug-in (the list callbacks) and in the host;
- the loader: the plug-in's calls to dlopen, dlsym and dlclose;
- the plug-in: the rest, its own code and the run-time functions it calls
  itself (the C library's string functions, the allocator).

A figure per page byte is instructions / (2 * SIZE): per byte of both pages.
The files after the first "--" are the same requests counted with glibc kept
off its string instructions, shown beside; after the second, requests counted
with a simulated cache, whose read misses (DLmr) are split the same way. The plug-in's own are split by its calls that take a page's bytes: each call
from a function of resolve/ or core/ into text/, or a reply callback whole.
"""
import collections
import os
import re
import sys

PLUGIN = "tessaly_com.so"
STANDINS = ("orveladdon.dll", "tarnwell.dll")
LOADER_CALLS = re.compile(r"^(dlopen|dlsym|dlclose|dlerror)\b")
GOAL = 1.5
# The plug-in's callbacks that take the host's replies, whole: a page's copy
# with its not-found search, the other replies' copy.
REPLY_CALLBACKS = {
    "core::ReceivePage": "the page reply callback (core::ReceivePage: its length, then the copy "
                         "with the not-found search in it)",
    "core::ReceiveReply": "the reply callback (core::ReceiveReply)",
}
JUDGED_SIZES = (1 << 20, 8 << 20)


def parse(path, event="Ir"):
    """(size, exclusive costs by (object, function), call costs by edge) of one event."""
    names = {"ob": {}, "fl": {}, "fn": {}}
    kind = {"ob": "ob", "cob": "ob", "fl": "fl", "fi": "fl", "fe": "fl", "cfi": "fl",
            "cfl": "fl", "fn": "fn", "cfn": "fn"}
    exclusive = collections.Counter()
    calls = collections.Counter()
    size = None
    ob = fn = cob = cfn = None
    call_line_next = False
    column = 1
    with open(path) as f:
        for line in f:
            line = line.rstrip("\n")
            if line.startswith("events:"):
                column = 1 + line.split()[1:].index(event)
                continue
            trigger = re.match(r"^desc: Trigger: Client Request: request/(\d+)$", line)
            if trigger:
                size = int(trigger.group(1))
                continue
            spec = re.match(r"^(ob|fl|fi|fe|fn|cob|cfi|cfl|cfn)=(?:\((\d+)\))?\s*(.*)$", line)
            if spec:
                key, number, name = spec.groups()
                table = names[kind[key]]
                if number is not None:
                    if name:
                        table[number] = name
                    else:
                        name = table[number]
                name = os.path.basename(name) if kind[key] == "ob" else name
                if key == "ob":
                    ob = name
                elif key == "fn":
                    fn, cob = name, None
                elif key == "cob":
                    cob = name
                elif key == "cfn":
                    cfn = name
                continue
            if line.startswith("calls="):
                call_line_next = True
                continue
            if line and (line[0].isdigit() or line[0] in "+-*"):
                fields = line.split()
                # Trailing events of no cost are left out.
                cost = int(fields[column]) if len(fields) > column else 0
                if call_line_next:
                    calls[(ob, fn, cob or ob, cfn)] += cost
                    call_line_next = False
                    cob = None
                else:
                    exclusive[(ob, fn)] += cost
    return size, exclusive, calls


def side(obj, program):
    if obj == PLUGIN:
        return "plug-in"
    if obj in STANDINS:
        return "stand-ins"
    if obj == program:
        return "host"
    return "run time"


def short_name(function):
    """A function's name without its parameter list and templates' details."""
    name = function.replace("(anonymous namespace)::", "")
    name = re.sub(r"\(.*$", "", name)
    return re.sub(r"^.* ", "", name)


def split(path, event="Ir"):
    size, exclusive, calls = parse(path, event)
    total = sum(exclusive.values())
    program = next(ob for (ob, fn) in exclusive if fn == "main")
    into = collections.Counter()  # inclusive cost of calls into each side, from other sides
    back = collections.Counter()  # what a side's callees call back into the plug-in or host
    loader = 0
    searches = collections.Counter()
    for (ob, fn, cob, cfn), cost in calls.items():
        caller, callee = side(ob, program), side(cob, program)
        if caller == "plug-in" and callee == "run time" and LOADER_CALLS.match(cfn):
            loader += cost
        ours = ("plug-in", "host", "stand-ins")
        if caller != callee and caller in ours and callee in ("host", "stand-ins"):
            into[callee] += cost
            if caller in ("host", "stand-ins"):
                back[caller] += cost
        if caller in ("host", "stand-ins") and callee == "plug-in" and fn != "main":
            back[caller] += cost
        if caller == "plug-in" and callee == "plug-in":
            from_step = re.match(r"^(resolve|core)::", short_name(fn)) and short_name(
                fn) not in REPLY_CALLBACKS
            if from_step and short_name(cfn).startswith("text::"):
                searches[f"{short_name(fn)} → {short_name(cfn)}"] += cost
        if caller == "host" and callee == "plug-in" and short_name(cfn) in REPLY_CALLBACKS:
            searches[REPLY_CALLBACKS[short_name(cfn)]] += cost
    host = into["host"] - back["host"]
    standins = into["stand-ins"] - back["stand-ins"]
    plugin = total - host - standins - loader
    return size, {"total": total, "plug-in": plugin, "host": host, "stand-ins": standins,
                  "loader": loader}, searches


def shown_size(size):
    if size >= 1 << 20:
        return f"{size >> 20} MiB"
    return f"{size >> 10} KiB"


def per_byte(parts, size):
    return {k: v / (2 * size) for k, v in parts.items()}


def main(argv):
    files = argv[1:]
    groups = [[]]
    for name in files:
        if name == "--":
            groups.append([])
        else:
            groups[-1].append(name)
    plain = groups[0]
    without_rep = groups[1] if len(groups) > 1 else []
    cached = groups[2] if len(groups) > 2 else []
    runs = sorted(split(path) for path in plain)
    runs_without_rep = {size: parts for size, parts, _ in (split(p) for p in without_rep)}
    print("Instructions of one request (callgrind), per byte of both pages: the plug-in's own "
          "apart from the stand-ins', the host's and the loader's; share = the plug-in's part "
          "of the request.")
    print()
    print("| page | request | plug-in | share | stand-ins | host | loader | goal | |")
    print("|---|---|---|---|---|---|---|---|---|")
    for size, parts, _ in runs:
        per = per_byte(parts, size)
        judged = size in JUDGED_SIZES
        goal = f"≤ {GOAL:g}" if judged else "(shown)"
        mark = ("ok" if per["plug-in"] <= GOAL else "MISSED") if judged else ""
        print(f"| {shown_size(size)} | {per['total']:.3f} | {per['plug-in']:.3f} | "
              f"{parts['plug-in'] / parts['total']:.0%} | {per['stand-ins']:.3f} | "
              f"{per['host']:.3f} | {per['loader']:.3f} | {goal} | {mark} |")
    if runs_without_rep:
        print()
        print("The same requests with glibc's copies and fills kept off rep movsb and rep stosb, "
              "each byte of which callgrind counts as one instruction (glibc takes them from "
              "2 KiB up to its non-temporal threshold, so the copy of a 1 MiB reply counts about "
              "1 per byte and of an 8 MiB one, copied with vector stores, about 0.1); shown, "
              "not judged: the plug-in's own per byte, " + ", ".join(
                  f"{per_byte(parts, size)['plug-in']:.3f} at {shown_size(size)}"
                  for size, parts in sorted(runs_without_rep.items())) + ".")
    if cached:
        print()
        print("Reads from memory: the data read misses of a simulated 2 MiB last-level cache "
              "(64-byte lines), per KiB of both pages; shown, not judged:")
        print()
        print("| page | request | plug-in | stand-ins | host | loader |")
        print("|---|---|---|---|---|---|")
        for size, parts, _ in sorted(split(p, "DLmr") for p in cached):
            per = {k: 1024 * v / (2 * size) for k, v in parts.items()}
            print(f"| {shown_size(size)} | {per['total']:.1f} | {per['plug-in']:.1f} | "
                  f"{per['stand-ins']:.1f} | {per['host']:.1f} | {per['loader']:.1f} |")
    print()
    print("The plug-in's own, by its calls that take a page's bytes (per byte of both pages):")
    print()
    sizes = [size for size, _, _ in runs]
    print("| call | " + " | ".join(shown_size(s) for s in sizes) + " |")
    print("|---|" + "---|" * len(sizes))
    # The calls that cost something per byte at the judged sizes; the rest,
    # whose cost does not grow with the pages, goes with everything else.
    labels = [label for label in {label for _, _, searches in runs for label in searches}
              if max(s[label] / (2 * size) for size, _, s in runs if size in JUDGED_SIZES) >= 0.005]
    labels.sort(key=lambda label: -max(s[label] / (2 * size) for size, _, s in runs))
    for label in labels:
        figures = [searches[label] / (2 * size) for size, _, searches in runs]
        print(f"| {label} | " + " | ".join(f"{figure:.3f}" for figure in figures) + " |")
    rest = [(parts["plug-in"] - sum(searches[label] for label in labels)) / (2 * size)
            for size, parts, searches in runs]
    print("| everything else of the plug-in's | " + " | ".join(f"{r:.3f}" for r in rest) + " |")


if __name__ == "__main__":
    main(sys.argv)
