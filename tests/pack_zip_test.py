#!/usr/bin/env python3
"""scripts/pack-zip.py: the same files give the same zip, whatever their times
on disk, their permissions, the clock, the time zone or the umask; entries
keep the given order and carry SOURCE_DATE_EPOCH's time.

Usage: pack_zip_test.py PATH/TO/pack-zip.py
"""
import os
import pathlib
import subprocess
import sys
import tempfile
import zipfile

FILES = {"tessaly_com.dll": b"MZ\x90\x00" + bytes(range(256)) * 8, "README.txt": b"read me\r\n"}
EPOCH = 1797917276  # 2026-12-22 05:27:56 UTC


def pack(packer, folder, mtime, mode, tz, umask, epoch=EPOCH):
    folder.mkdir()
    paths = []
    for name, data in FILES.items():
        path = folder / name
        path.write_bytes(data)
        path.chmod(mode)
        os.utime(path, (mtime, mtime))
        paths.append(str(path))
    out = folder / "out.zip"
    env = dict(os.environ, SOURCE_DATE_EPOCH=str(epoch), TZ=tz)
    subprocess.run(
        ["sh", "-c", f'umask {umask} && exec "$@"', "sh", sys.executable, packer, str(out), *paths],
        check=True,
        env=env,
    )
    return out


def main():
    packer = sys.argv[1]
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        tmp = pathlib.Path(tmp)
        first = pack(packer, tmp / "one", 1_000_000_000, 0o644, "UTC", "022")
        second = pack(packer, tmp / "two-elsewhere", 1_700_000_000, 0o755, "Asia/Tokyo", "077")
        if first.read_bytes() != second.read_bytes():
            failures.append("two packs of the same files differ")

        with zipfile.ZipFile(first) as archive:
            entries = archive.infolist()
            if [e.filename for e in entries] != list(FILES):
                failures.append(f"entries {[e.filename for e in entries]}, wanted {list(FILES)}")
            for entry in entries:
                if entry.date_time != (2026, 12, 22, 5, 27, 56):
                    failures.append(f"{entry.filename} dated {entry.date_time}")
                if entry.extra:
                    failures.append(f"{entry.filename} has extra fields {entry.extra!r}")
                if archive.read(entry) != FILES[entry.filename]:
                    failures.append(f"{entry.filename} comes back changed")

        # The zip's clock starts in 1980: an earlier time is taken as its start.
        early = pack(packer, tmp / "early", 0, 0o644, "UTC", "022", epoch=0)
        with zipfile.ZipFile(early) as archive:
            if archive.infolist()[0].date_time != (1980, 1, 1, 0, 0, 0):
                failures.append(f"epoch 0 dated {archive.infolist()[0].date_time}")

    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
