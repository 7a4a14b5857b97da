#!/usr/bin/env python3
"""Speed of robocopy beside cp -a, a tar pipe and rsync -a, on generated trees (fixed seed), in one run.

    bench/robocopy.py [--scale S] [--robocopy PATH] [WORKDIR]

WORKDIR defaults to build/bench. Trees: "large" 20,000 files of 1 GiB together, "small" 100,000 files of
0-4 KiB; --scale shrinks both (0.2 gives a fifth). Every run is timed on a warm cache. Prints the times and the
ratios robocopy / best of cp and tar for a full copy, and robocopy / stat-ing both trees for a run without changes;
checks that the copy equals the source (diff -r, modification times) and prints robocopy's peak memory.
"""
import argparse
import os
import random
import shutil
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def ensure_rsync():
    if shutil.which("rsync"):
        return True
    if os.geteuid() == 0:
        subprocess.run(["apt-get", "install", "-y", "-qq", "rsync"], check=False)
        return shutil.which("rsync") is not None
    print("rsync fehlt; bitte: sudo apt-get install -y rsync", file=sys.stderr)
    return False


def generate(path, files, size_of, seed):
    """A tree of `files` files, about 100 per folder, two folder levels, sizes from size_of(random)."""
    if os.path.isdir(path) and os.path.exists(os.path.join(path, ".complete")):
        return
    shutil.rmtree(path, ignore_errors=True)
    rnd = random.Random(seed)
    block = bytes(rnd.getrandbits(8) for _ in range(1 << 16))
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


def timed(command, shell=False):
    start = time.perf_counter()
    result = subprocess.run(command, shell=shell, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    elapsed = time.perf_counter() - start
    if result.returncode not in (0, 1) and not (command[0].endswith("robocopy") and result.returncode < 8):
        sys.exit("failed (%d): %s\n%s" % (result.returncode, command, result.stderr.decode()))
    return elapsed


def fresh(path):
    shutil.rmtree(path, ignore_errors=True)


def listing(path):
    out = subprocess.run(["find", ".", "-printf", "%p %y %m %T@ %s\n"], cwd=path, capture_output=True, check=True)
    return sorted(line for line in out.stdout.decode().splitlines() if not line.startswith(". "))


def bench_tree(name, src, work, robocopy, have_rsync):
    dst = os.path.join(work, "dst-" + name)
    log = os.path.join(work, "robocopy.log")
    robo = [robocopy, src, dst, "/S", "/ZB", "/NP", "/NFL", "/COPY:DAT", "/W:0", "/LOG:" + log]
    timed(["tar", "-C", src, "-cf", "/dev/null", "."])  # warm the cache
    times = {}
    for label, command, shell in [
        ("cp -a", ["cp", "-a", src, dst], False),
        ("tar pipe", "mkdir -p '%s' && tar -C '%s' -cf - . | tar -C '%s' -xf -" % (dst, src, dst), True),
        ("rsync -a", ["rsync", "-a", src + "/", dst + "/"], False),
        ("robocopy", robo, False),
    ]:
        if label == "rsync -a" and not have_rsync:
            continue
        fresh(dst)
        times[label] = timed(command, shell)
    if listing(src) != listing(dst):
        sys.exit("robocopy's copy differs from the source (%s)" % name)
    subprocess.run(["diff", "-r", src, dst], check=True)
    # runs without changes
    nochange = {"stat both trees": timed(["find", src, dst, "-printf", "%s %T@\n"])}
    nochange["robocopy"] = timed(robo)
    if have_rsync:
        nochange["rsync -a"] = timed(["rsync", "-a", src + "/", dst + "/"])
    memory = None
    if os.path.exists("/usr/bin/time"):
        out = subprocess.run(["/usr/bin/time", "-f", "%M"] + robo, capture_output=True)
        memory = int(out.stderr.decode().split()[-1]) / 1024
    fresh(dst)
    best = min(times["cp -a"], times["tar pipe"])
    print("\n== %s" % name)
    for label, value in times.items():
        print("  full copy   %-16s %7.2f s" % (label, value))
    for label, value in nochange.items():
        print("  no change   %-16s %7.2f s" % (label, value))
    print("  ratio full copy: robocopy / best(cp -a, tar pipe) = %.2f" % (times["robocopy"] / best))
    if have_rsync:
        print("  ratio full copy: robocopy / rsync -a = %.2f" % (times["robocopy"] / times["rsync -a"]))
    print("  ratio no change: robocopy / stat both trees = %.2f"
          % (nochange["robocopy"] / nochange["stat both trees"]))
    if memory is not None:
        print("  robocopy peak memory (no change run): %.1f MiB" % memory)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("workdir", nargs="?", default=os.path.join(ROOT, "build", "bench"))
    parser.add_argument("--scale", type=float, default=1.0)
    parser.add_argument("--robocopy", default=os.path.join(ROOT, "build", "bin", "robocopy"))
    args = parser.parse_args()
    if not os.access(args.robocopy, os.X_OK):
        sys.exit("robocopy not built: %s (build it, or pass --robocopy)" % args.robocopy)
    have_rsync = ensure_rsync()
    os.makedirs(args.workdir, exist_ok=True)
    large_files = max(100, int(20000 * args.scale))
    small_files = max(100, int(100000 * args.scale))
    large = os.path.join(args.workdir, "src-large-%d" % large_files)
    small = os.path.join(args.workdir, "src-small-%d" % small_files)
    print("generating trees in %s ..." % args.workdir)
    # 1 GiB over 20,000 files: mostly small files and some large ones, 53.7 kB on average
    generate(large, large_files, lambda r: int(r.expovariate(1 / 53687)), 1)
    generate(small, small_files, lambda r: r.randrange(4097), 2)
    bench_tree("large: %d files" % large_files, large, args.workdir, args.robocopy, have_rsync)
    bench_tree("small: %d files of 0-4 KiB" % small_files, small, args.workdir, args.robocopy, have_rsync)


if __name__ == "__main__":
    main()
