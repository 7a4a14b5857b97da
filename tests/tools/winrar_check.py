#!/usr/bin/env python3
"""Reads a ZIP archive with Python's zipfile and prints one JSON object per entry: name, size, SHA-256 of the
content (reading it checks the CRC; entries over 64 MiB are read but not hashed, their last 16 bytes are given
as "tail" instead), modification time from the extended timestamp field, DOS time, Unix mode,
flag bits and method. Exits 1 with the reason on stderr when zipfile cannot read the archive."""
import hashlib
import json
import struct
import sys
import warnings
import zipfile

HASH_LIMIT = 64 << 20


def extended_mtime(extra):
    pos = 0
    while pos + 4 <= len(extra):
        field_id, length = struct.unpack_from("<HH", extra, pos)
        body = extra[pos + 4:pos + 4 + length]
        if field_id == 0x5455 and length >= 5 and body[0] & 1:
            return struct.unpack_from("<i", body, 1)[0]
        pos += 4 + length
    return None


def main():
    warnings.simplefilter("error")  # a warning from zipfile fails the check
    entries = []
    try:
        with zipfile.ZipFile(sys.argv[1]) as archive:
            for info in archive.infolist():
                digest = hashlib.sha256() if info.file_size <= HASH_LIMIT else None
                tail = b""
                with archive.open(info) as member:
                    for block in iter(lambda: member.read(1 << 20), b""):
                        if digest:
                            digest.update(block)
                        tail = (tail + block)[-16:]
                entries.append({
                    "name": info.filename,
                    "size": info.file_size,
                    "sha256": digest.hexdigest() if digest else None,
                    "tail": tail.hex(),
                    "mtime": extended_mtime(info.extra),
                    "dosTime": list(info.date_time),
                    "mode": info.external_attr >> 16,
                    "flags": info.flag_bits,
                    "method": info.compress_type,
                })
    except Exception as error:  # noqa: BLE001 - any failure is the answer
        print(f"{type(error).__name__}: {error}", file=sys.stderr)
        return 1
    json.dump(entries, sys.stdout)
    return 0


if __name__ == "__main__":
    sys.exit(main())
