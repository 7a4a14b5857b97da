#!/usr/bin/env python3
"""Speed and memory of the copy into target 2, the file search for pruning and the console capture beside
standard tools.

    bench/services.py [--quick] [--runs 5] [--build DIR] [WORKDIR]

DIR is the build folder holding tests-bin/svcbench and bin/Cmd.exe (default: build). WORKDIR defaults to
DIR/bench-services. svcbench times the service itself, without its own start, which a run does not pay. The tree: 20,000 files of 0-8 KiB and 100 files of 1 MiB in two folder levels (fixed seed), as
target 1 looks after a run; --quick makes it a tenth. Rows: CopyDir against cp -a for a full copy (bound 1.0) and
against stat-ing both trees when nothing changed (bound 1.2), FindFiles against find (bound 1.0), the capture of
a million lines against a cat pipe (no bound: the run's cost is measured by bench/run.py). Checks the copy with
diff -r and the search's count against find's.
"""
import argparse
import os
import random
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import benchlib  # noqa: E402
from benchlib import Command  # noqa: E402

OWN_TIME = {"own_time": lambda out: float(out.split()[0])}
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def generate(path, small, large, seed=7):
    if os.path.exists(os.path.join(path, ".complete")):
        return
    benchlib.fresh(path)
    rnd = random.Random(seed)
    block = rnd.randbytes(1 << 20)
    for i in range(small + large):
        folder = os.path.join(path, "d%02d" % (i // 1000), "e%02d" % (i // 50 % 20))
        os.makedirs(folder, exist_ok=True)
        size = (1 << 20) if i >= small else rnd.randrange(0, 8192)
        name = "f%06d.%s" % (i, "zip" if i % 10 == 0 else "dat")
        with open(os.path.join(folder, name), "wb") as f:
            f.write(block[:size])
    open(os.path.join(path, ".complete"), "w").close()


def output_text(path, lines):
    if os.path.exists(path) and sum(1 for _ in open(path, "rb")) == lines:
        return
    with open(path, "w") as f:
        for i in range(lines):
            f.write("Zeile %d: aktualisiere Datei d%02d/e%02d/f%06d.dat\n" % (i, i % 97, i % 20, i))


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--build", default=os.path.join(ROOT, "build"))
    ap.add_argument("workdir", nargs="?")
    benchlib.add_common_arguments(ap)
    a = ap.parse_args()
    runs = benchlib.runs_of(a)
    scale = 0.1 if a.quick else 1.0
    a.build = os.path.abspath(a.build)
    svc = os.path.join(a.build, "tests-bin", "svcbench")
    bindir = os.path.join(a.build, "bin")
    if not os.access(svc, os.X_OK):
        sys.exit("svcbench fehlt: cmake --build %s --target svcbench cmd_exe" % a.build)
    work = os.path.abspath(a.workdir or os.path.join(a.build, "bench-services"))
    src = os.path.join(work, "src-%d" % int(20000 * scale))
    generate(src, int(20000 * scale), max(1, int(100 * scale)))
    benchlib.warm(src)
    files = sum(len(names) for _, _, names in os.walk(src))

    ours_dst, cp_dst = os.path.join(work, "copydir"), os.path.join(work, "cp")
    copy = Command("CopyDir", [svc, "copy", src, ours_dst], before=lambda: benchlib.fresh(ours_dst), **OWN_TIME)
    cp = Command("cp -a", ["cp", "-a", src, cp_dst], before=lambda: benchlib.fresh(cp_dst))
    benchlib.compare("target 2", "full copy, %d files" % files, copy, [cp], runs, 1.0)
    if subprocess.run(["diff", "-r", "-q", src, ours_dst]).returncode != 0:
        sys.exit("copy differs from the source")
    again = Command("CopyDir", [svc, "copy", src, ours_dst], **OWN_TIME)
    stat_both = Command("stat both trees", ["find", src, ours_dst, "-printf", "%s %T@\n"])
    benchlib.compare("target 2", "nothing changed, %d files" % files, again, [stat_both], runs, 1.2)
    benchlib.fresh(cp_dst)

    found = subprocess.run([svc, "find", src, "*.zip"], capture_output=True, check=True).stdout
    peer = subprocess.run(["find", src, "-iname", "*.zip", "-not", "-type", "d"], capture_output=True,
                          check=True).stdout
    found = found.split()[1]
    if int(found) != len(peer.splitlines()):
        sys.exit("search found %s, find %d" % (found.decode(), len(peer.splitlines())))
    search = Command("FindFiles", [svc, "find", src, "*.zip"], **OWN_TIME)
    find = Command("find", ["find", src, "-iname", "*.zip", "-not", "-type", "d"])
    benchlib.compare("pruning", "search for *.zip, %d files" % files, search, [find], runs, 1.0)

    lines = int(1000000 * scale)
    text = os.path.join(work, "output.txt")
    output_text(text, lines)
    counted = subprocess.run([svc, "capture", bindir, "/bin/cat " + text], capture_output=True).stdout.split()[1]
    if int(counted) != lines:
        sys.exit("capture gave %s lines of %d" % (counted.decode(), lines))
    capture = Command("capture", [svc, "capture", bindir, "/bin/cat " + text], **OWN_TIME)
    pipe = Command("cat | wc -l", "cat '%s' | wc -l" % text, shell=True)
    benchlib.compare("capture", "%d lines" % lines, capture, [pipe], runs)
    benchlib.print_summary()


if __name__ == "__main__":
    main()
