#!/usr/bin/env python3
"""Packs files into a zip whose bytes depend on nothing but the files' bytes.

The files go in at the zip's top level, under their own names, in the order
given; every entry gets the time of SOURCE_DATE_EPOCH (seconds since 1970, in
UTC; the zip's clock starts in 1980), the same attributes and no extra
fields, so neither the files' times on disk, nor their permissions, nor the
packing machine's clock, time zone or umask reach the zip.

Usage: SOURCE_DATE_EPOCH=SECONDS scripts/pack-zip.py OUT.zip FILE...
"""
import os
import pathlib
import sys
import time
import zipfile

ZIP_EPOCH = (1980, 1, 1, 0, 0, 0)


def entry_time(epoch):
    stamp = time.gmtime(epoch)[:6]
    return max(stamp, ZIP_EPOCH)


def pack(out, files, epoch):
    when = entry_time(epoch)
    names = [pathlib.Path(f).name for f in files]
    if len(set(names)) != len(names):
        raise SystemExit("pack-zip: two files of the same name")
    temporary = pathlib.Path(str(out) + ".part")
    with zipfile.ZipFile(temporary, "w") as archive:
        for path, name in zip(files, names):
            entry = zipfile.ZipInfo(name, date_time=when)
            entry.create_system = 0  # MS-DOS attributes, as Windows' own zips have
            entry.external_attr = 0x20  # FILE_ATTRIBUTE_ARCHIVE: a plain file
            entry.compress_type = zipfile.ZIP_DEFLATED
            archive.writestr(entry, pathlib.Path(path).read_bytes(), compresslevel=9)
    temporary.replace(out)


def main(argv):
    if argv[1:] in (["-h"], ["--help"]):
        print(__doc__.strip())
        raise SystemExit(0)
    if len(argv) < 3 or argv[1].startswith("-"):
        print(__doc__.strip(), file=sys.stderr)
        raise SystemExit(2)
    epoch = os.environ.get("SOURCE_DATE_EPOCH", "")
    if not epoch.isdigit():
        raise SystemExit("pack-zip: SOURCE_DATE_EPOCH must be a number of seconds")
    pack(pathlib.Path(argv[1]), argv[2:], int(epoch))


if __name__ == "__main__":
    main(sys.argv)
