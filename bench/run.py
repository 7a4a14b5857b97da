#!/usr/bin/env python3
"""The run's own cost and memory: a whole backup ("nur ZIP", one archive) without a window (sicherung --run) and
in the window, against the archiver alone on the same command line, on generated trees (fixed seed).

    bench/run.py [--quick] [--runs 5] [--build DIR] [--work DIR] [--trees 100000,million]

Trees: "100000" 100,000 files of 0-4 KiB (text), "million" 1,000,000 entries (1,000 folders of 1,000 files, most
of them empty); --quick makes each a tenth. Every run makes the archive anew, so every file gives the run log a
line. Rows:

- sicherung --run against Cmd.exe /C WinRar.exe ... alone (its output thrown away); the run's time less its
  designed pauses (250 ms after the archive step, one second at the end), over the archiver's: bound 1.10 on 100,000 files;
- the window's run (tests-bin/runbench: the window on Qt's offscreen platform, Start clicked, timed inside)
  against the same: bound 1.10, and the longest time the window went without serving its events: bound 100 ms;
- peak memory of the whole run, every process it starts counted (the sum of their peaks): at most 256 MiB for
  the million entries.
"""
import argparse
import glob
import os
import random
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import benchlib  # noqa: E402
from benchlib import Command  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
COST_BOUND, STALL_BOUND_MS, MEMORY_BOUND_MIB = 1.10, 100, 256
PAUSE = 1.25  # the designed waits: 250 ms after the archive step, 1 s before the run log is saved
PROGRAMS = ("sicherung", "Cmd.exe", "WinRar.exe", "robocopy")
WORDS = "Sicherung Archiv Datei Ordner Kopie Ziel Quelle Protokoll backup archive file folder the and of".split()


def make_small(root, files):
    rng = random.Random(5)
    for index in range(files):
        folder = os.path.join(root, "d%03d" % (index // 2000), "e%02d" % (index // 100 % 20))
        os.makedirs(folder, exist_ok=True)
        size = rng.randrange(4097)
        text = " ".join(rng.choice(WORDS) for _ in range(size // 6 + 1)).encode()[:size]
        with open(os.path.join(folder, "f%06d.txt" % index), "wb") as handle:
            handle.write(text)


def make_million(root, entries):
    rng = random.Random(11)
    for folder_index in range((entries + 999) // 1000):
        folder = os.path.join(root, "o%04d" % folder_index)
        os.makedirs(folder, exist_ok=True)
        for index in range(min(1000, entries - folder_index * 1000)):
            with open(os.path.join(folder, "n%04d" % index), "wb") as handle:
                if rng.random() < 0.1:
                    handle.write(b"x" * rng.randint(1, 40))


def generate(root, make):
    if os.path.exists(os.path.join(root, ".complete")):
        return
    benchlib.fresh(root)
    os.makedirs(root)
    make(root)
    open(os.path.join(root, ".complete"), "w").close()


def settings_file(path, source, target):
    with open(path, "w") as handle:
        handle.write("[Zip]\nZipDir1=%s/\nZipName=Backup\nAction=1\nInsert=0\nDelOlderZip=0\nSubDirs=1\n"
                     "NotOlder=0\nNotExistDel=0\nZipJeSubDir=0\nTargetDir=%s/\nTargetDir2=\nChkReg=0\n"
                     "AutoRun=0\nAutoFin=0\nAutoHide=0\nAutoShutDown=0\n" % (source, target))


def empty_target(target):
    def action():
        for archive in glob.glob(os.path.join(target, "*.zip")):
            os.remove(archive)
    return action


def bench_tree(name, src, tools, runs, window):
    work, prog = tools["work"], tools["prog"]
    target = os.path.join(work, "target-" + os.path.basename(src))
    os.makedirs(target, exist_ok=True)
    settings = os.path.join(work, "run-%s.ini" % os.path.basename(src))
    settings_file(settings, src, target)
    archive = os.path.join(target, src.lstrip("/").replace("/", "~") + "~Backup.zip")
    benchlib.warm(src)
    before = empty_target(target)
    warned = lambda status: status in (0, 1)
    # Its process tree is sampled for memory as the run's is: the sampling thread takes a few percent of a core,
    # which the archiver, busy on both, would otherwise feel in the run's times alone.
    alone = Command("WinRar.exe alone", [os.path.join(prog, "Cmd.exe"), "/C", '%s/WinRar.exe u -r "%s" "%s/*.*"'
                                         % (prog, archive, src)], before=before, check=warned, tree=True)
    headless = Command("sicherung --run", [os.path.join(prog, "sicherung"), "--settings", settings, "--run"],
                       before=before, check=warned, tree=True)
    own = benchlib.compare("run", "sicherung --run, %s, less the 1.25 s of pauses" % name, headless, [alone], runs,
                           COST_BOUND, extra_seconds=PAUSE)
    peak = own.peak
    if window:
        stalls = []

        def window_time(out):
            seconds, stall, lines = out.split()[:3]
            stalls.append(int(stall))
            return float(seconds)
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
        windowed = Command("window run", [tools["runbench"], settings, prog], before=before, env=env, tree=True,
                           own_time=window_time)
        own = benchlib.compare("run", "window run, %s, less the 1.25 s of pauses" % name, windowed, [alone], runs,
                               COST_BOUND, extra_seconds=PAUSE)
        benchlib.record("run", "window: longest time without serving events, %s" % name,
                        "%d ms" % max(stalls), "", "", max(stalls) / STALL_BOUND_MS, 1.0, benchlib.load())
        peak = max(peak, own.peak)
    return peak


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--work", default=None, help="folder for the trees and targets (default: DIR/bench-run)")
    parser.add_argument("--trees", default="100000,million")
    benchlib.add_common_arguments(parser)
    args = parser.parse_args()
    runs = benchlib.runs_of(args)
    build = os.path.abspath(args.build)
    work = os.path.abspath(args.work or os.path.join(build, "bench-run"))
    prog = os.path.join(work, "prog")
    os.makedirs(prog, exist_ok=True)
    for program in PROGRAMS:
        shutil.copy2(os.path.join(build, "bin", program), prog)
    tools = {"work": work, "prog": prog, "runbench": os.path.join(build, "tests-bin", "runbench")}
    if not os.access(tools["runbench"], os.X_OK):
        sys.exit("runbench fehlt: cmake --build %s --target runbench sicherung cmd_exe winrar_exe" % build)
    scale = 0.1 if args.quick else 1.0
    for tree in args.trees.split(","):
        if tree == "100000":
            files = int(100000 * scale)
            src = os.path.join(work, "src-%d" % files)
            generate(src, lambda root: make_small(root, files))
            bench_tree("%d files" % files, src, tools, runs, window=True)
        elif tree == "million":
            entries = int(1000000 * scale)
            src = os.path.join(work, "million-%d" % entries)
            print("generating %d entries ..." % entries)
            generate(src, lambda root: make_million(root, entries))
            peak = bench_tree("%d entries" % entries, src, tools, runs, window=False)
            benchlib.record_memory("run", "sicherung --run peak memory, all processes, %d entries" % entries,
                                   peak, MEMORY_BOUND_MIB, benchlib.load())
        else:
            sys.exit("unknown tree " + tree)
    benchlib.print_summary()


if __name__ == "__main__":
    main()
