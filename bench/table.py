#!/usr/bin/env python3
"""Prints the benchmark table of scripts/bench.sh.

Usage: bench/table.py TEXT_JSON REQUEST_JSON [WINE_TXT] [--diagnose DIAGNOSE_JSON]

The JSON files are Google Benchmark's output with aggregates; the medians are
used. WINE_TXT holds "<name> <nanoseconds>" lines from find_bench_win32. A
ratio is time(ours) / time(reference): below 1 we are faster. DIAGNOSE_JSON
is diagnose_bench's: the scan of a page for a missing marker.
"""
import json
import re
import sys

UNIT_NS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}
SIZES = ((4 << 10, "4 KiB"), (64 << 10, "64 KiB"), (1 << 20, "1 MiB"), (16 << 20, "16 MiB"),
         (64 << 20, "64 MiB"))


def medians(path):
    """run name -> (nanoseconds, counters) of the median aggregate."""
    with open(path) as f:
        data = json.load(f)
    found = {}
    for entry in data["benchmarks"]:
        if entry.get("run_type") == "aggregate" and entry.get("aggregate_name") != "median":
            continue
        name = entry.get("run_name", entry["name"])
        found[name] = (entry["real_time"] * UNIT_NS[entry["time_unit"]], entry)
        # A benchmark with an argument has it appended to its name.
        trimmed = re.sub(r"/[0-9]+$", "", name)
        found.setdefault(trimmed, found[name])
    return found, data.get("context", {})


def shown_time(ns):
    if ns >= 1e6:
        return f"{ns / 1e6:.2f} ms"
    if ns >= 1e3:
        return f"{ns / 1e3:.1f} µs"
    return f"{ns:.0f} ns"


def verdict(ratio, limit, aim=None):
    if ratio > limit:
        return "MISSED"
    if aim is not None and ratio > aim:
        return "ok (aim missed)"
    return "ok"


# A page of 64 MiB is diagnosed within a few seconds: the scan's goal there.
DIAGNOSE_GOAL_S = 3.0


def diagnose_table(path):
    """The scan of a confirmation page for a missing marker, by page size."""
    scans, _ = medians(path)
    print()
    print("diagnose's scan (ScanMarker) of a confirmation page for a missing marker: the "
          "address marker edited (`:{url:\"` made `:{href:\"`), the file list's, which begins "
          "with a tag, a letter dropped; beside one memchr pass over the page.")
    print()
    print("| page | address | ns/byte | file list | ns/byte | memchr | ns/byte |")
    print("|---|---|---|---|---|---|---|")
    per_byte = []
    for size, label in SIZES:
        if f"diagnose/{size}/address" not in scans:
            continue
        address = scans[f"diagnose/{size}/address"][0]
        item = scans[f"diagnose/{size}/file-item"][0]
        ref = scans[f"diagnose/{size}/ref"][0]
        per_byte.append(max(address, item) / size)
        print(f"| {label} | {shown_time(address)} | {address / size:.2f} | {shown_time(item)} | "
              f"{item / size:.2f} | {shown_time(ref)} | {ref / size:.4f} |")
    slowest = max(scans[f"diagnose/{64 << 20}/{kind}"][0] for kind in ("address", "file-item"))
    print()
    print(f"- the slower scan at 64 MiB: {slowest / 1e9:.2f} s (goal ≤ {DIAGNOSE_GOAL_S:g} s): "
          f"{verdict(slowest / 1e9, DIAGNOSE_GOAL_S)}; ns per byte from 1 MiB to 64 MiB, largest "
          f"/ smallest {max(per_byte) / min(per_byte):.2f} (shown: linear in the page)")


def main(argv):
    diagnose = None
    if "--diagnose" in argv:
        at = argv.index("--diagnose")
        diagnose = argv[at + 1]
        argv = argv[:at] + argv[at + 2:]
    text, context = medians(argv[1])
    request, _ = medians(argv[2])
    wine = {}
    if len(argv) > 3:
        with open(argv[3]) as f:
            for line in f:
                name, value = line.split()
                wine[name] = float(value)

    repetitions = max((e[1].get("repetitions", 0) for e in text.values()), default="?")
    print(f"Medians of interleaved repetitions; ratio = ours / reference (below 1: we are faster).")
    print()
    print("| figure | ours | reference | ratio | goal | |")
    print("|---|---|---|---|---|---|")

    def row(label, name, ref_name, limit, aim=None, goal=None):
        ours_ns = text[name + "/ours"][0]
        ref_ns = text[ref_name][0]
        ratio = ours_ns / ref_ns
        goal = goal or (f"≤ {limit:g}" + (f" (aim {aim:g})" if aim else ""))
        print(f"| {label} | {shown_time(ours_ns)} | {shown_time(ref_ns)} | {ratio:.2f} | {goal} "
              f"| {verdict(ratio, limit, aim)} |")

    for length in (4, 12, 15, 24, 48):
        row(f"FindText / glibc memmem, `<`-led marker of {length} bytes at the end of 1 MiB",
            f"find/lt{length}", f"find/lt{length}/ref", 1.0, 0.67)
    row("FindText / memmem, 24-byte needle with a rare first byte", "find/rare24",
        "find/rare24/ref", 1.0)
    row("FindText / memmem, `aaa…ab` in `aaa…` (15 bytes)", "find/aab15", "find/aab15/ref", 1.0)
    for length in (15, 21):
        row(f"CountText / memmem loop, {length}-byte marker, 1,024 hits", f"count/m{length}",
            f"count/m{length}/ref", 1.0)
    row("ReplaceText exact / absl::StrReplaceAll, ` selected=\"selected\"` every 2 KiB",
        "replace/exact", "replace/exact/ref", 0.67)
    row("ReplaceText ignoring case / absl::StrReplaceAll (exact)", "replace/ignore",
        "replace/exact/ref", 0.67)
    row("ReplaceText ignoring case / absl::AsciiStrToLower + StrReplaceAll", "replace/ignore",
        "replace/ignore/lower_ref", 0.67)
    row("UrlEncode / curl_easy_escape, 200 bytes of mixed bytes", "urlencode/200",
        "urlencode/200/ref", 0.67)
    row("UrlEncode / curl_easy_escape, 1 MiB of mixed bytes", f"urlencode/{1 << 20}",
        f"urlencode/{1 << 20}/ref", 0.67)

    print()
    print("Whole PlgGetDirectLink (module + reference host + stand-ins), details and "
          "confirmation page of the given size each; ns per byte of both pages.")
    print()
    print("| page | request | ns/byte | memchr over both pages | ns/byte | ratio | peak heap / page "
          "| page faults / request | add-ons resident: request | ns/byte |")
    print("|---|---|---|---|---|---|---|---|---|---|")
    per_byte = {}
    resident_per_byte = {}
    memchr_ratio = {}
    faults = {}
    for size, label in SIZES:
        ours_ns, entry = request[f"request/{size}/ours"]
        ref_ns = request[f"request/{size}/ref"][0]
        resident_ns = request[f"request/{size}/ours-resident"][0]
        per_byte[size] = ours_ns / (2 * size)
        resident_per_byte[size] = resident_ns / (2 * size)
        memchr_ratio[size] = ours_ns / ref_ns
        peak = entry.get("peak_heap_per_page", float("nan"))
        faults[size] = entry.get("faults_per_request", float("nan"))
        print(f"| {label} | {shown_time(ours_ns)} | {per_byte[size]:.3f} | {shown_time(ref_ns)} | "
              f"{ref_ns / (2 * size):.4f} | {ours_ns / ref_ns:.1f} | {peak:.2f} | "
              f"{faults[size]:,.0f} | {shown_time(resident_ns)} | {resident_per_byte[size]:.3f} |")
    sizes = (64 << 10, 1 << 20, 16 << 20, 64 << 20)
    flat = [per_byte[s] for s in sizes]
    ends = per_byte[64 << 20] / per_byte[64 << 10]
    ratio_1m = request[f"request/{1 << 20}/ours"][0] / request[f"request/{1 << 20}/ref"][0]
    peaks = [request[f"request/{s}/ours"][1].get("peak_heap_per_page", 0)
             for s in (1 << 20, 64 << 20)]
    print()
    print(f"- request at 1 MiB / memchr: {ratio_1m:.1f} (goal ≤ 60, aim 20): "
          f"{verdict(ratio_1m, 60, 20)}")
    print(f"- flatness, ns per byte from 64 KiB to 64 MiB: largest / smallest "
          f"{max(flat) / min(flat):.2f}, the one judged (goal ≤ 2): "
          f"{verdict(max(flat) / min(flat), 2)}; 64 MiB / 64 KiB {ends:.2f}, shown: it leaves "
          "out a size between them that is slower or faster than both")
    resident_flat = [resident_per_byte[s] for s in sizes]
    ratios = [memchr_ratio[s] for s in sizes]
    print("  (shown beside it, from 64 KiB to 64 MiB: with the add-ons resident in the host, "
          "which takes the per-request library loads out, "
          f"{max(resident_flat) / min(resident_flat):.2f}; the ratio to memchr, which takes the "
          f"memory hierarchy out, {max(ratios) / min(ratios):.2f})")
    print(f"- peak heap / page at 1 MiB and 64 MiB: {peaks[0]:.2f}, {peaks[1]:.2f} (goal ≤ 2, "
          f"at 64 MiB ≤ 1.05): {verdict(max(peaks[0] / 2, peaks[1] / 1.05), 1)}")
    print(f"- page faults per request at 64 MiB: {faults[64 << 20]:,.0f} (shown; the two pages "
          f"hold {2 * (64 << 20) // 4096:,} pages of 4 KiB)")
    print("- the plug-in's own share of a request, apart from the stand-ins': "
          "scripts/bench.sh --instructions")

    if wine:
        print()
        print("32-bit Windows build (i686) under Wine, the same 1 MiB pages; ratio = FindText / "
              "std::string_view::find.")
        print()
        print("| figure | ours | reference | ratio | goal | |")
        print("|---|---|---|---|---|---|")
        for length in (4, 12, 15, 24, 48):
            ours_ns = wine[f"wine/find/lt{length}/ours"]
            ref_ns = wine[f"wine/find/lt{length}/ref"]
            ratio = ours_ns / ref_ns
            required = length in (24, 48)
            goal = "≤ 0.5" if required else "(shown)"
            mark = verdict(ratio, 0.5) if required else ""
            print(f"| FindText / string_view::find, `<`-led marker of {length} bytes | "
                  f"{shown_time(ours_ns)} | {shown_time(ref_ns)} | {ratio:.2f} | {goal} | {mark} |")
    if diagnose:
        diagnose_table(diagnose)
    print()
    print(f"({repetitions} repetitions; {context.get('num_cpus', '?')} CPUs at "
          f"{context.get('mhz_per_cpu', '?')} MHz; build type Release)")


if __name__ == "__main__":
    main(sys.argv)
