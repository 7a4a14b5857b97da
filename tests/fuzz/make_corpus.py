#!/usr/bin/env python3
"""Writes the seed corpus of each fuzz target into tests/fuzz/corpus/<target>/ (run from anywhere; the files are
kept in the repository, this script only makes them again). The archives are built byte by byte, so that names
with "..", a leading "/", NUL bytes or backslashes, duplicate names, entries sharing data, wrong sizes and huge
counts can be written at all."""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def write_seeds(target, seeds):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    for name in os.listdir(folder):
        os.remove(os.path.join(folder, name))
    for name, data in seeds.items():
        with open(os.path.join(folder, name), "wb") as handle:
            handle.write(data)


def nul_joined(*parts):
    return b"\0".join(part.encode() if isinstance(part, str) else part for part in parts)


class Entry:
    def __init__(self, name, data=b"", deflate=True):
        self.name = name if isinstance(name, bytes) else name.encode()
        self.data = data
        self.method = 8 if deflate else 0
        compressor = zlib.compressobj(6, zlib.DEFLATED, -15)
        self.packed = compressor.compress(data) + compressor.flush() if deflate else data
        self.crc = zlib.crc32(data)
        self.offset = 0


def local_header(entry, time=0x5a21_6000):
    return struct.pack("<IHHHIIIIHH", 0x04034B50, 20, 0, entry.method, time, entry.crc, len(entry.packed),
                       len(entry.data), len(entry.name), 0) + entry.name


def central_record(entry, time=0x5a21_6000, size=None, offset=None):
    return struct.pack("<IHHHHIIIIHHHHHII", 0x02014B50, 0x031E, 20, 0, entry.method, time, entry.crc,
                       len(entry.packed), len(entry.data) if size is None else size, len(entry.name), 0, 0, 0, 0,
                       0o100644 << 16, entry.offset if offset is None else offset) + entry.name


def end_record(count, directory_size, directory_offset, comment=b""):
    return struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, count, count, directory_size, directory_offset,
                       len(comment)) + comment


def archive(entries, records=None, count=None, comment=b""):
    body = b""
    for entry in entries:
        entry.offset = len(body)
        body += local_header(entry) + entry.packed
    directory = b"".join(records if records is not None else [central_record(e) for e in entries])
    number = len(records if records is not None else entries) if count is None else count
    return body + directory + end_record(number, len(directory), len(body), comment)


def zip64_huge_count():
    # an end record that sends the reader to a ZIP64 record claiming 2^40 entries
    entries = [Entry("a.txt", b"erste Datei\n")]
    body = local_header(entries[0]) + entries[0].packed
    directory = central_record(entries[0])
    record_offset = len(body) + len(directory)
    zip64_end = struct.pack("<IQHHIIQQQQ", 0x06064B50, 44, 45, 45, 0, 0, 1 << 40, 1 << 40, len(directory),
                            len(body))
    locator = struct.pack("<IIQI", 0x07064B50, 0, record_offset, 1)
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 0xFFFF, 0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0)
    return body + directory + zip64_end + locator + end


def archives():
    text = b"Zeile der Sicherung\n" * 40
    plain = [Entry("a.txt", text), Entry("sub/", b"", False), Entry("sub/b.bin", bytes(range(256)), False)]
    seeds = {
        "plain.zip": archive(plain),
        "dotdot.zip": archive([Entry("../x", b"raus"), Entry("a/../../y", b"raus")]),
        "absolute.zip": archive([Entry("/etc/x", b"root"), Entry("//srv/y", b"")]),
        "nul-in-name.zip": archive([Entry(b"a\0b.txt", b"nul"), Entry(b"a", b"kurz")]),
        "backslashes.zip": archive([Entry("a\\b\\c.txt", b"win"), Entry("C:\\x.txt", b"laufwerk")]),
        "duplicates.zip": archive([Entry("a.txt", b"eins"), Entry("a.txt", b"zwei"), Entry("A.TXT", b"drei")]),
        "comment.zip": archive([Entry("a.txt", text)], comment=b"Kommentar am Ende"),
        "empty.zip": archive([]),
        "zip64-huge-count.zip": zip64_huge_count(),
        "not-a-zip.txt": b"Das ist kein Archiv.\n",
    }
    shared = [Entry("a.txt", text)]
    body = archive(shared)
    seeds["same-entry-twice.zip"] = archive(shared, records=[central_record(shared[0])] * 2)
    # an entry hidden inside the stored data of another: both sound, sharing bytes
    inner = Entry("b.txt", text)
    outer = Entry("a.bin", local_header(inner) + inner.packed, False)
    archive([outer])
    seeds["nested.zip"] = archive([outer], records=[central_record(outer),
                                                    central_record(inner, offset=len(local_header(outer)))])
    wrong = [Entry("a.txt", text), Entry("b.txt", b"klein")]
    archive(wrong)
    seeds["wrong-sizes.zip"] = archive(wrong, records=[central_record(wrong[0], size=7),
                                                       central_record(wrong[1], size=1 << 31)])
    seeds["huge-count.zip"] = archive([Entry("a.txt", b"x")], count=0xFFFE)
    seeds["cut.zip"] = body[: len(body) * 2 // 3]
    return seeds


def main():
    write_seeds("fuzz_command_line", {
        "plain": b"a b c",
        "quotes": b'"mit Leerzeichen" "" x"y"z',
        "backslashes": b'a\\\\\\"b c\\\\" d\\e',
        "command": b'/opt/prog/WinRar.exe u -u  -as -r "/ziel/home~anna~Backup20260501.zip" "/home/anna/*.*"',
        "tabs": b"\ta\t\t\"b\tc\"\t",
    })
    write_seeds("fuzz_robocopy_options", {
        "copy-step": nul_joined("/home/anna/Docs/", "/ziel/Docs", "/S", "/ZB", "/LEV:1", "/XO", "/TEE", "/NP",
                                "/NFL", "/COPY:DAT", "/LOG:/opt/prog/RoboCopy.dat"),
        "help": nul_joined("/?"),
        "root-folders": nul_joined("/srv", "/x", "/E", "/R:3", "/W:1", "*.txt", "/LOG+:log"),
        "unknown": nul_joined("a", "b", "/Q", "/LEV:", "/COPY:X"),
    })
    write_seeds("fuzz_winrar_options", {
        "update": nul_joined("u", "-u", "-as", "-r", "/ziel/a.zip", "/home/anna/Docs/*.*"),
        "test": nul_joined("t", "/ziel/a.zip"),
        "dashes": nul_joined("u", "--", "-a.zip", "-x/*.*"),
        "odd": nul_joined("U", "-R", "a.ZIP", "/d/", "rest"),
    })
    write_seeds("fuzz_settings_file", {
        "plain": b"\x00/home/anna/Docs/\0[Zip]\nZipDir1=/home/anna/\nTargetDir=/ziel/\nAction=2\n",
        "bom-crlf": b"\x01/ziel 2/\0\xef\xbb\xbf[Zip]\r\nTargetDir = /alt/ \r\n[Other]\r\nx=1\r\n",
        "quoted": b"\x02 Leerzeichen \0[zip]\nzipname=\"quoted\"\n[Zip]\nZipName=zweite\n",
        "no-section": b"\x03\"\0Action=1\n;Kommentar\n[Zip\nAction\n",
        "utf16": b"\x00\xc3\x84rger\0\xff\xfe[\x00Z\x00i\x00p\x00]\x00\n\x00",
    })
    seeds = archives()
    write_seeds("fuzz_zip_reading", seeds)
    write_seeds("fuzz_archive_update", seeds)


if __name__ == "__main__":
    main()
