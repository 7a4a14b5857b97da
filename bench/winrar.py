#!/usr/bin/env python3
"""Speed, size and memory of WinRar.exe beside Info-ZIP zip, 7z and the libdeflate bound, on generated trees
(fixed seed), warm cache.

    bench/winrar.py [--quick] [--runs 5] [--build DIR] [--work DIR] [--trees 20000,100000,big,million]

Trees: "20000" 1 GiB in 20,000 files (one third text, one third binary records, one third random data), "100000"
100,000 files of 0-4 KiB of the same three kinds, "big" one file of 1 GiB (half text, half random), "million"
1,000,000 entries (1,000 folders of 1,000 files, most of them empty, the rest a few bytes); --quick makes each a
tenth. Rows per tree:

- create: WinRar.exe u -r into a new archive, against the two-thread libdeflate bound of the same tree
  (tests-bin/deflatebound: the tree read into memory, then deflated on two threads, nothing stored; bound 1.15),
  and the archive's size against zip -r's (bound 1.01); zip -r's time for comparison;
- update after 1% of the files changed: WinRar.exe u -r (written to disk with fsync) against zip -u and 7z u
  (bound 0.8 of the best); each run starts from the same archive. The split of WinRar.exe's time follows: the
  same run with the time in fsync and sync_file_range measured inside it (an LD_PRELOAD library built here),
  and the deflate bound of the changed files;
- unchanged: WinRar.exe u -r with nothing to do (it checks every entry it keeps) against unzip -tq (bound 0.25),
  and WinRar.exe t (every entry decompressed and its CRC-32 compared) beside unzip -tq;
- peak memory of WinRar.exe over all its runs on the tree: at most 64 MiB, for the million entries 256 MiB.

The million-entry archive is read back by unzip -t, Python's zipfile and 7z t.
"""
import argparse
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import benchlib  # noqa: E402
from benchlib import Command  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
WORDS = ("Sicherung Archiv Datei Ordner Kopie Ziel Quelle Protokoll Fehler Warnung Zeit Datum Benutzer Rechner "
         "backup archive file folder copy target source log error warning time date user machine the and of to "
         "in is for with on at by from data system value name number").split()
CREATE_BOUND, SIZE_BOUND, UPDATE_BOUND, CHECK_BOUND = 1.15, 1.01, 0.8, 0.25
MEMORY_BOUND_MIB, MILLION_BOUND_MIB = 64, 256
# Wraps fsync, fdatasync and sync_file_range to add up the time spent in them: the archiver starts the
# writeback of a large archive as it writes, and that call waits for the disk once its queue is full, so it is
# part of the durable write as the final fsync is. Each process appends its total in nanoseconds to the file
# named by BENCH_FSYNC_LOG when it exits. Timed inside the run, the split cannot go negative the way a
# difference of two noisy medians can.
FSYNC_TIMER_C = r"""
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
static atomic_llong spent;
static long long now(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000000000LL + t.tv_nsec;
}
static int timed(const char *name, int fd)
{
    int (*real)(int) = (int (*)(int))dlsym(RTLD_NEXT, name);
    long long start = now();
    int result = real(fd);
    atomic_fetch_add(&spent, now() - start);
    return result;
}
int fsync(int fd) { return timed("fsync", fd); }
int fdatasync(int fd) { return timed("fdatasync", fd); }
int sync_file_range(int fd, off64_t offset, off64_t nbytes, unsigned int flags)
{
    int (*real)(int, off64_t, off64_t, unsigned int) =
        (int (*)(int, off64_t, off64_t, unsigned int))dlsym(RTLD_NEXT, "sync_file_range");
    long long start = now();
    int result = real(fd, offset, nbytes, flags);
    atomic_fetch_add(&spent, now() - start);
    return result;
}
__attribute__((destructor)) static void report(void)
{
    const char *path = getenv("BENCH_FSYNC_LOG");
    FILE *log = path ? fopen(path, "a") : NULL;
    if (log) {
        fprintf(log, "%lld\n", (long long)atomic_load(&spent));
        fclose(log);
    }
}
"""


def text_content(rng, size):
    out, total = [], 0
    while total < size:
        line = " ".join(rng.choice(WORDS) for _ in range(rng.randint(4, 14))) + "\n"
        out.append(line)
        total += len(line)
    return "".join(out).encode()[:size]


def record_content(rng, size):
    # Fixed-layout records: counters, timestamps, small enums and some noise, as databases and logs hold them.
    records = []
    stamp = rng.randint(1_500_000_000, 1_600_000_000)
    for index in range(size // 32 + 1):
        stamp += rng.randint(0, 90)
        records.append(index.to_bytes(4, "little") + stamp.to_bytes(8, "little") + bytes([rng.randint(0, 3)]) * 4
                       + rng.randbytes(4) + b"\0" * 12)
    return b"".join(records)[:size]


def write_file(path, rng, kind, size):
    content = (text_content, record_content, lambda r, s: r.randbytes(s))[kind](rng, size)
    with open(path, "wb") as handle:
        handle.write(content)


def make_tree(root, files, size_of, seed):
    """Files of the three kinds in turn, 97 x 13 folders; returns (path, kind, size) of each."""
    rng = random.Random(seed)
    paths = []
    for index in range(files):
        folder = os.path.join(root, f"d{index % 97:02d}", f"e{index % 13}")
        os.makedirs(folder, exist_ok=True)
        kind = index % 3
        path = os.path.join(folder, f"f{index:06d}." + ("txt", "dat", "bin")[kind])
        size = size_of(rng)
        write_file(path, rng, kind, size)
        paths.append((path, kind, size))
    return paths


def make_big(root, mib):
    os.makedirs(root, exist_ok=True)
    block = random.Random(7).randbytes(1 << 20)
    text = text_content(random.Random(8), 1 << 20)
    with open(os.path.join(root, "gross.bin"), "wb") as handle:
        for index in range(mib):
            handle.write(text if index < mib // 2 else block)
    return [(os.path.join(root, "gross.bin"), 2, mib << 20)]


def make_million(root, entries):
    rng = random.Random(11)
    per_folder = 1000
    for folder_index in range((entries + per_folder - 1) // per_folder):
        folder = os.path.join(root, "o%04d" % folder_index)
        os.makedirs(folder, exist_ok=True)
        for index in range(min(per_folder, entries - folder_index * per_folder)):
            with open(os.path.join(folder, "n%04d" % index), "wb") as handle:
                if rng.random() < 0.1:
                    handle.write(b"x" * rng.randint(1, 40))
    return []


def generate(root, make):
    """The tree under root, made once and kept (with the list of its files) for later runs."""
    marker = os.path.join(root, ".complete")
    listing = root + ".files"
    if os.path.exists(marker) and os.path.exists(listing):
        with open(listing) as handle:
            return [(path, int(kind), int(size)) for path, kind, size in
                    (line.rstrip("\n").rsplit(" ", 2) for line in handle)]
    benchlib.fresh(root)
    os.makedirs(root)
    paths = make(root)
    with open(listing, "w") as handle:
        handle.writelines("%s %d %d\n" % entry for entry in paths)
    open(marker, "w").close()
    return paths


def change_one_percent(paths, src, dst, seed):
    """A copy of the tree at src in dst with 1% of its files rewritten and dated later; returns the changed
    files' folder (for the bound) and their count."""
    benchlib.fresh(dst)
    subprocess.run(["cp", "-a", src, dst], check=True)
    rng = random.Random(seed + 1)
    chosen = rng.sample(paths, max(1, len(paths) // 100))
    changed = dst + "-changed"
    benchlib.fresh(changed)
    os.makedirs(changed)
    later = time.time() + 10
    for index, (path, kind, size) in enumerate(chosen):
        target = os.path.join(dst, os.path.relpath(path, src))
        write_file(target, rng, kind, size)
        os.utime(target, (later, later))
        shutil.copy(target, os.path.join(changed, "c%06d" % index))
    return changed, len(chosen)


def restore(saved, archive):
    """Puts the archive as it was before the update in place, written to disk so that its write-back does not
    run during the timed update."""
    def action():
        shutil.copyfile(saved, archive)
        os.sync()
    return action


def remove(path):
    return lambda: os.path.exists(path) and os.remove(path)


def fsync_timer_library(work):
    library, source = os.path.join(work, "fsynctimer.so"), os.path.join(work, "fsynctimer.c")
    current = os.path.exists(library) and os.path.exists(source) and open(source).read() == FSYNC_TIMER_C
    if not current:
        with open(source, "w") as handle:
            handle.write(FSYNC_TIMER_C)
        subprocess.run(["cc", "-shared", "-fPIC", "-O2", "-o", library, source, "-ldl"], check=True)
    return library


def deflate_bound(helper, folder):
    return Command("libdeflate bound", [helper, folder, "2"],
                   own_time=lambda out: float(out.split()[0]))


def zip_ok(status):
    return status in (0, 12)  # zip: 12 = nothing to do


def bench_tree(name, src, paths, tools, runs, memory_bound, update=True, peers=True):
    winrar, bound_helper, work = tools["winrar"], tools["deflatebound"], tools["work"]
    out = os.path.join(work, "out-" + name)
    benchlib.fresh(out)
    os.makedirs(out)
    ours_zip, info_zip, seven_zip = (os.path.join(out, n) for n in ("winrar.zip", "infozip.zip", "7z.zip"))
    selection = src + "/*.*"
    warned = lambda status: status in (0, 1)
    benchlib.warm(src)
    peaks = []

    create = Command("WinRar.exe u -r", [winrar, "u", "-r", ours_zip, selection], before=remove(ours_zip),
                     check=warned)
    bound = deflate_bound(bound_helper, src)
    zip_create = Command("zip -r", ["zip", "-q", "-r", info_zip, "."], cwd=src, before=remove(info_zip))
    # The bounds hold for trees with data to compress; for the million (nearly) empty entries the times are
    # shown without one: there the bound measures nothing but reading a few bytes.
    own = benchlib.compare("zip create", "create, " + name, create, [bound, zip_create] if peers else [bound],
                           runs, CREATE_BOUND if peers else None, vs="libdeflate bound")
    peaks.append(own.peak)
    if peers:
        ours_size, zip_size = os.path.getsize(ours_zip), os.path.getsize(info_zip)
        benchlib.record("zip create", "archive size, " + name, "%.1f MiB" % (ours_size / 2**20),
                        "%.1f MiB" % (zip_size / 2**20), "zip -r", ours_size / zip_size, SIZE_BOUND,
                        benchlib.load())

    unchanged = Command("WinRar.exe u -r", [winrar, "u", "-r", ours_zip, selection], check=warned)
    unzip = Command("unzip -tq", ["unzip", "-tq", ours_zip])
    test = Command("WinRar.exe t", [winrar, "t", ours_zip])
    peaks.append(benchlib.compare("zip check", "WinRar.exe t, every entry decompressed, " + name, test, [unzip],
                                  runs, None, vs="unzip -tq").peak)
    peaks.append(benchlib.compare("zip check", "unchanged, every entry checked, " + name, unchanged, [unzip], runs,
                                  CHECK_BOUND if peers else None, vs="unzip -tq").peak)

    if update:
        peaks.append(bench_update(name, src, paths, tools, out, runs))
    benchlib.record_memory("zip memory", "WinRar.exe peak memory, " + name, max(peaks), memory_bound,
                           benchlib.load())
    return ours_zip


def bench_update(name, src, paths, tools, out, runs):
    winrar, work = tools["winrar"], tools["work"]
    saved = {}
    for tool, command in (("winrar", [winrar, "u", "-r", "%s", src + "/*.*"]),
                          ("infozip", ["zip", "-q", "-r", "%s", "."]),
                          ("7z", ["7z", "a", "-tzip", "-bd", "%s", "."])):
        saved[tool] = os.path.join(out, tool + "-before.zip")
        if not os.path.exists(saved[tool]):
            subprocess.run([arg.replace("%s", saved[tool]) for arg in command], cwd=src, check=True,
                           stdout=subprocess.DEVNULL)
    changed_tree = os.path.join(work, "changed-" + name)
    changed_files, count = change_one_percent(paths, src, changed_tree, 20210501)
    benchlib.warm(changed_tree)
    ours_zip, info_zip, seven_zip = (os.path.join(out, n) for n in ("u-winrar.zip", "u-infozip.zip", "u-7z.zip"))
    selection = changed_tree + "/*.*"
    ours = Command("WinRar.exe u -r", [winrar, "u", "-r", ours_zip, selection],
                   before=restore(saved["winrar"], ours_zip), check=lambda s: s in (0, 1))
    peers = [Command("zip -u", ["zip", "-q", "-r", "-u", info_zip, "."], cwd=changed_tree,
                     before=restore(saved["infozip"], info_zip), check=zip_ok),
             Command("7z u", ["7z", "u", "-tzip", "-bd", seven_zip, "."], cwd=changed_tree,
                     before=restore(saved["7z"], seven_zip))]
    label = "update after %d files (1%%) changed, %s" % (count, name)
    own = benchlib.compare("zip update", label, ours, peers, runs, UPDATE_BOUND)
    fsync_log = os.path.join(work, "fsync-" + name + ".log")
    remove(fsync_log)()
    env = dict(os.environ, LD_PRELOAD=fsync_timer_library(work), BENCH_FSYNC_LOG=fsync_log)
    def before_timed():
        ours.before()
        with open(fsync_log, "a") as handle:
            handle.write("run\n")  # every process of the run appends its total below this line

    timed = Command("WinRar.exe, durable writes timed", ours.argv, before=before_timed, check=ours.check, env=env)
    bound = deflate_bound(tools["deflatebound"], changed_files)
    split = benchlib.measure([timed, bound], runs)
    with open(fsync_log) as handle:
        per_run = [sum(int(n) for n in chunk.split()) / 1e9 for chunk in handle.read().split("run\n")[1:]]
    fsync_part = statistics.median(per_run)
    whole, compression = split[0].median, split[1].median
    rest = whole - fsync_part - compression
    print("  split of WinRar.exe's %.3f s (runs with durable writes timed): fsync and sync_file_range %.3f s, "
          "compression (libdeflate bound of "
          "the changed files) %.3f s, the rest (reading the old archive, copying its entries, checking) %.3f s"
          % (whole, fsync_part, compression, rest))
    benchlib.record("zip update", "split of the update, " + name,
                    "durable writes %.3f s, compression %.3f s, the rest %.3f s" % (fsync_part, compression, rest), "", "",
                    None, None, benchlib.load())
    return own.peak


def read_back(archive):
    """The archive passes unzip -t, Python's zipfile and 7z t."""
    checks = [["unzip", "-tq", archive],
              [sys.executable, "-c", "import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
               "bad = z.testzip(); print(len(z.infolist()), 'entries'); sys.exit(bad is not None)", archive],
              ["7z", "t", "-bd", archive]]
    for check in checks:
        result = subprocess.run(check, capture_output=True, text=True)
        print("  %s: %s" % (check[0], "ok" if result.returncode == 0 else "FAILED"))
        if result.returncode != 0:
            sys.exit(result.stdout[-2000:] + result.stderr[-2000:])


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(ROOT, "build"), help="build folder with bin/WinRar.exe")
    parser.add_argument("--work", default=None, help="folder for the trees and archives (default: DIR/bench-winrar)")
    parser.add_argument("--trees", default="20000,100000,big,million")
    benchlib.add_common_arguments(parser)
    args = parser.parse_args()
    runs = benchlib.runs_of(args)
    build = os.path.abspath(args.build)
    tools = {"winrar": os.path.join(build, "bin", "WinRar.exe"),
             "deflatebound": os.path.join(build, "tests-bin", "deflatebound")}
    for path in tools.values():
        if not os.access(path, os.X_OK):
            sys.exit(f"{path} not found: cmake --build {build} --target winrar_exe deflatebound")
    benchlib.need("zip", "zip")
    benchlib.need("7z", "p7zip-full")
    benchlib.need("unzip", "unzip")
    tools["work"] = os.path.abspath(args.work or os.path.join(build, "bench-winrar"))
    os.makedirs(tools["work"], exist_ok=True)
    scale = 0.1 if args.quick else 1.0
    wanted = args.trees.split(",")
    for tree in wanted:
        if tree == "20000":
            files, mib = int(20000 * scale), int(1024 * scale)
            average = (mib << 20) // files
            make = lambda root: make_tree(root, files, lambda r: max(
                1, min(int(r.lognormvariate(0, 1.0) * average / 1.65), average * 40)), 20210501)
            name = "%d files, %d MiB" % (files, mib)
        elif tree == "100000":
            files = int(100000 * scale)
            make = lambda root: make_tree(root, files, lambda r: r.randrange(4097), 2)
            name = "%d files of 0-4 KiB" % files
        elif tree == "big":
            mib = int(1024 * scale)
            make = lambda root: make_big(root, mib)
            name = "one file of %d MiB" % mib
        elif tree == "million":
            files = int(1000000 * scale)
            make = lambda root: make_million(root, files)
            name = "%d entries" % files
        else:
            sys.exit("unknown tree " + tree)
        src = os.path.join(tools["work"], "src-" + name.replace(" ", "-").replace(",", ""))
        print("\ngenerating %s in %s ..." % (name, src))
        paths = generate(src, make)
        million = tree == "million"
        # the million entries are there for the memory bound and the readers: no peers, no update
        archive = bench_tree(name, src, paths, tools, runs, MILLION_BOUND_MIB if million else MEMORY_BOUND_MIB,
                             update=not million and tree != "big", peers=not million)
        if million:
            read_back(archive)
    benchlib.print_summary()


if __name__ == "__main__":
    main()
