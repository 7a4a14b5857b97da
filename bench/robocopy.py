#!/usr/bin/env python3
"""Speed and memory of robocopy beside cp -a and a tar pipe (full copy) and beside stat-ing both trees (a run
without changes), on generated trees (fixed seed), warm cache.

    bench/robocopy.py [--quick] [--runs 5] [--robocopy PATH] [--trees large,small,big] [WORKDIR]

Trees: "large" 20,000 files of 1 GiB together, "small" 100,000 files of 0-4 KiB, "big" one file of 1 GiB (half
text, half random); --quick makes them a tenth of that. WORKDIR defaults to build/bench. Each row runs every
command at least five times, in turn; it prints medians, spread, peak memory and the ratios with their bounds,
and checks that the copy equals the source.
"""
import argparse
import os
import random
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import benchlib  # noqa: E402
from benchlib import Command  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
MANY_FILES_BOUND = 0.9  # robocopy against the best peer on the trees of many files
BIG_FILE_BOUND = 1.0    # on the one big file both are at the kernel's copy speed
MEMORY_BOUND_MIB = 64


def generate(path, files, size_of, seed):
    """A tree of `files` files, about 100 per folder, two folder levels, sizes from size_of(random)."""
    if os.path.exists(os.path.join(path, ".complete")):
        return
    benchlib.fresh(path)
    rnd = random.Random(seed)
    block = rnd.randbytes(1 << 16)
    for i in range(files):
        folder = os.path.join(path, "d%03d" % (i // 2000), "e%03d" % (i // 100 % 20))
        os.makedirs(folder, exist_ok=True)
        size = size_of(rnd)
        name = os.path.join(folder, "f%06d.dat" % i)
        with open(name, "wb") as out:
            start = rnd.randrange(len(block))
            while size > 0:
                piece = block[start:start + size] or block[:size]
                out.write(piece)
                size -= len(piece)
                start = 0
        stamp = 1_500_000_000 + rnd.randrange(100_000_000) + rnd.randrange(10**9) / 1e9
        os.utime(name, ns=(int(stamp * 1e9), int(stamp * 1e9)))
    open(os.path.join(path, ".complete"), "w").close()


def generate_big(path, mib, seed):
    if os.path.exists(os.path.join(path, ".complete")):
        return
    benchlib.fresh(path)
    os.makedirs(path)
    rnd = random.Random(seed)
    noise = rnd.randbytes(1 << 20)
    text = " ".join("Zeile %d Datensicherung Ordner Datei Archiv" % i for i in range(30000)).encode()[:1 << 20]
    with open(os.path.join(path, "gross.bin"), "wb") as out:
        for index in range(mib):
            out.write(text if index < mib // 2 else noise)
    open(os.path.join(path, ".complete"), "w").close()


def listing(path):
    out = subprocess.run(["find", ".", "-printf", "%p %y %m %T@ %s\n"], cwd=path, capture_output=True, check=True)
    return sorted(line for line in out.stdout.decode().splitlines() if not line.startswith(". "))


def bench_tree(name, src, work, robocopy, runs, bound, nochange_bound):
    dst = os.path.join(work, "dst-" + name)
    log = os.path.join(work, "robocopy.log")
    robo = [robocopy, src, dst, "/S", "/ZB", "/NP", "/NFL", "/COPY:DAT", "/W:0", "/LOG:" + log]
    copied = lambda status: status < 8  # robocopy: 1 files copied, 2 extras, below 8 no failure
    remove = lambda: benchlib.fresh(dst)
    benchlib.warm(src)
    ours = Command("robocopy", robo, before=remove, check=copied)
    peers = [Command("cp -a", ["cp", "-a", src, dst], before=remove),
             Command("tar pipe", "mkdir -p '%s' && tar -C '%s' -cf - . | tar -C '%s' -xf -" % (dst, src, dst),
                     before=remove, shell=True)]
    full = benchlib.compare("copy", "full copy, " + name, ours, peers, runs, bound)

    remove()
    subprocess.run(robo, stdout=subprocess.DEVNULL)
    if listing(src) != listing(dst):
        sys.exit("robocopy's copy differs from the source (%s)" % name)
    subprocess.run(["diff", "-r", "-q", src, dst], check=True)
    again = Command("robocopy", robo, check=copied)
    stat_both = Command("stat both trees", ["find", src, dst, "-printf", "%s %T@\n"])
    nochange = benchlib.compare("copy", "nothing changed, " + name, again, [stat_both], runs, nochange_bound)
    benchlib.record_memory("copy", "robocopy peak memory, " + name, max(full.peak, nochange.peak),
                           MEMORY_BOUND_MIB, benchlib.load())
    benchlib.fresh(dst)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("workdir", nargs="?", default=os.path.join(ROOT, "build", "bench"))
    parser.add_argument("--robocopy", default=os.path.join(ROOT, "build", "bin", "robocopy"))
    parser.add_argument("--trees", default="large,small,big", help="which trees, by name (default: all three)")
    benchlib.add_common_arguments(parser)
    args = parser.parse_args()
    if not os.access(args.robocopy, os.X_OK):
        sys.exit("robocopy not built: %s (build it, or pass --robocopy)" % args.robocopy)
    runs = benchlib.runs_of(args)
    scale = 0.1 if args.quick else 1.0
    os.makedirs(args.workdir, exist_ok=True)
    large_files, small_files, big_mib = int(20000 * scale), int(100000 * scale), int(1024 * scale)
    large = os.path.join(args.workdir, "src-large-%d" % large_files)
    small = os.path.join(args.workdir, "src-small-%d" % small_files)
    big = os.path.join(args.workdir, "src-big-%d" % big_mib)
    trees = args.trees.split(",")
    unknown = set(trees) - {"large", "small", "big"}
    if unknown:
        sys.exit("unknown tree: " + ", ".join(sorted(unknown)))
    print("generating trees in %s ..." % args.workdir)
    # 1 GiB over 20,000 files: mostly small files and some large ones, 53.7 kB on average
    if "large" in trees:
        generate(large, large_files, lambda r: int(r.expovariate(1 / 53687)), 1)
        bench_tree("%d files" % large_files, large, args.workdir, args.robocopy, runs, MANY_FILES_BOUND,
                   MANY_FILES_BOUND)
    if "small" in trees:
        generate(small, small_files, lambda r: r.randrange(4097), 2)
        bench_tree("%d files of 0-4 KiB" % small_files, small, args.workdir, args.robocopy, runs,
                   MANY_FILES_BOUND, MANY_FILES_BOUND)
    if "big" in trees:
        generate_big(big, big_mib, 3)
        # nothing to compare without changes: both only look at one file
        bench_tree("one file of %d MiB" % big_mib, big, args.workdir, args.robocopy, runs, BIG_FILE_BOUND, None)
    benchlib.print_summary()


if __name__ == "__main__":
    main()
