#!/usr/bin/env bash
# A mutation run over the product folders, the reference host and the rooms
# of tessaly-host (each scored apart): faults put into the code one at a
# time (operators swapped, constants moved, statements dropped, returned
# values emptied), each built and tested in a scratch copy of the tree, never
# in the working tree. Not part of the test command.
#
#   scripts/mutate.sh [--seed N] [--count N] [--folder F]... [--file PATH[:N[-M]]]...
#                     [--preset native|sanitize|win32] [--jobs N] [--timeout SECONDS]
#                     [--tests REGEX] [--shard I/N] [--list] [--survivors [FILE]]
#                     [--work DIR]
#
# --seed and --count pick a reproducible sample (default seed 1, 100 mutants)
# of every mutant in the folders (all by default; --folder names one and may
# be given again, --file narrows them to source files or their lines). Each
# mutant is built incrementally in the one build folder of the scratch tree
# build/mutate/tree (the native preset by default, its warnings not made
# errors) and its tests run with ctest in parallel (--jobs, default
# CTEST_PARALLEL_LEVEL or every core), a test that runs past --timeout
# (default 60 s) counting as a failure: a hang kills the mutant as a failure
# does. A mutant that does not build does not count. Prints each mutant's
# outcome, then every survivor (file:line, the line before and after) and the
# score per folder and overall. --list prints the sample and runs nothing;
# --survivors runs the last run's survivors again (after a new test, say), or
# those recorded in FILE (build/mutate/survivors-native.json, say, to see
# which of them the sanitizer build kills).
# --tests REGEX runs only the tests it matches (ctest -R), to see what they
# catch alone. --work DIR keeps the scratch tree elsewhere, for a second run
# beside one under way; --shard I/N runs the I-th of N slices of the sample
# (every N-th mutant from the I-th), so that N runs side by side, each with a
# --work of its own, share one sample.
# --preset win32 builds the scratch tree with the MinGW-w64 toolchain and
# runs its tests under Wine, in a Wine prefix of that tree's own (so that
# shards side by side share no wine server); its mutants come by default
# from the sources only the Windows build compiles: platform/*_win32.cpp
# (host_platform, module_entry, module_runtime, platform, process_probe,
# web_client; loopback_win32.cpp only by --file, as no Windows program or
# test links it), platform/module_file_win32.h, tessaly_host/net/
# fetcher_winhttp.cpp, and the #if defined(_WIN32) branches of the shared
# files. Each is scored as "FOLDER (win32)" (platform (win32), say), apart
# from the native score of the folder, and per file, and each mutant runs
# only the Wine tests of its file (the table in the engine; all of them for
# a file it does not name). The Wine HTTP test compares with the working
# tree's native tessaly-host (build/native), when that is built.
# The engine is scripts/mutate.py.
set -euo pipefail
exec python3 "$(dirname "$0")/mutate.py" "$@"
