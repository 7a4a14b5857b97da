#!/usr/bin/env python3
"""Speed and memory of the folder copy, the file search and the console capture beside standard tools, in one run.

    bench/services.py [--scale S] [--build DIR] [WORKDIR]

DIR is the build folder holding tests-bin/svcbench and bin/Cmd.exe (default: build). WORKDIR defaults to
DIR/bench-services. The tree: 20,000 files of 0-8 KiB and 100 files of 1 MiB in two folder levels (fixed seed);
--scale shrinks it. Prints times and ratios: CopyDir / cp -a for a full copy, CopyDir / rsync -a (when installed) for
a run without changes, FindFiles / find, capture / a cat pipe; checks the copy with diff -r and prints peak memory.
"""
import argparse
import os
import random
import shutil
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def generate(path, small, large, seed=7):
    if os.path.exists(os.path.join(path, ".complete")):
        return
    shutil.rmtree(path, ignore_errors=True)
    rnd = random.Random(seed)
    block = bytes(rnd.getrandbits(8) for _ in range(1 << 20))
    for i in range(small + large):
        folder = os.path.join(path, "d%02d" % (i // 1000), "e%02d" % (i // 50 % 20))
        os.makedirs(folder, exist_ok=True)
        size = (1 << 20) if i >= small else rnd.randrange(0, 8192)
        name = "f%06d.%s" % (i, "zip" if i % 10 == 0 else "dat")
        with open(os.path.join(folder, name), "wb") as f:
            f.write(block[:size])
    open(os.path.join(path, ".complete"), "w").close()


def run(cmd, **kw):
    """Runs cmd, returns (seconds, peak RSS in MiB, stdout)."""
    start = time.perf_counter()
    proc = subprocess.Popen(cmd, stdout=subprocess.PIPE, **kw)
    out = proc.stdout.read()
    _, status, usage = os.wait4(proc.pid, 0)
    elapsed = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("failed: %s" % " ".join(cmd))
    return elapsed, usage.ru_maxrss / 1024, out


def report(label, ours, peer, peer_name):
    print("%-34s %8.3f s  %6.1f MiB | %-10s %8.3f s | ratio %.2f"
          % (label, ours[0], ours[1], peer_name, peer[0], ours[0] / max(peer[0], 1e-9)))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--scale", type=float, default=1.0)
    ap.add_argument("--build", default=os.path.join(ROOT, "build"))
    ap.add_argument("workdir", nargs="?")
    a = ap.parse_args()
    a.build = os.path.abspath(a.build)
    svc = os.path.join(a.build, "tests-bin", "svcbench")
    bindir = os.path.join(a.build, "bin")
    if not os.access(svc, os.X_OK):
        sys.exit("svcbench fehlt: cmake --build %s --target svcbench cmd_exe" % a.build)
    work = os.path.abspath(a.workdir or os.path.join(a.build, "bench-services"))
    src = os.path.join(work, "src")
    generate(src, int(20000 * a.scale), max(1, int(100 * a.scale)))
    subprocess.run(["cat"] + [os.path.join(r, f) for r, _, fs in os.walk(src) for f in fs][:1], capture_output=True)
    subprocess.run(["du", "-s", src], capture_output=True)  # warm cache

    ours_dst, cp_dst, rs_dst = (os.path.join(work, n) for n in ("copydir", "cp", "rsync"))
    for d in (ours_dst, cp_dst, rs_dst):
        shutil.rmtree(d, ignore_errors=True)
    ours = run([svc, "copy", src, ours_dst])
    os.makedirs(cp_dst)
    cp = run(["cp", "-a", src + "/.", cp_dst])
    report("copy, full", ours, cp, "cp -a")
    if subprocess.run(["diff", "-r", src, ours_dst]).returncode != 0:
        sys.exit("copy differs from the source")
    ours_again = run([svc, "copy", src, ours_dst])
    if shutil.which("rsync"):
        run(["rsync", "-a", src + "/", rs_dst + "/"])
        rs_again = run(["rsync", "-a", src + "/", rs_dst + "/"])
        report("copy, nothing changed", ours_again, rs_again, "rsync -a")
    else:
        report("copy, nothing changed", ours_again, run(["cp", "-a", src + "/.", cp_dst]), "cp -a")

    found = run([svc, "find", src, "*.zip"])
    peer = run(["find", src, "-iname", "*.zip", "-not", "-type", "d"])
    if int(found[2]) != len(peer[2].splitlines()):
        sys.exit("search found %s, find %d" % (found[2].strip(), len(peer[2].splitlines())))
    report("search *.zip", found, peer, "find")

    text = os.path.join(work, "output.txt")
    if not os.path.exists(text):
        with open(text, "w") as f:
            for i in range(int(1000000 * a.scale)):
                f.write("Zeile %d: aktualisiere Datei d%02d/e%02d/f%06d.dat\n" % (i, i % 97, i % 20, i))
    cap = run([svc, "capture", bindir, "/bin/cat " + text])
    peer = run(["sh", "-c", "cat '%s' | wc -l" % text])
    if int(cap[2]) != int(peer[2]):
        sys.exit("capture gave %s lines, wc %s" % (cap[2].strip(), peer[2].strip()))
    report("capture %d lines" % int(cap[2]), cap, peer, "cat | wc")


if __name__ == "__main__":
    main()
