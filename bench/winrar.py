#!/usr/bin/env python3
"""Benchmark of WinRar.exe against Info-ZIP zip, bsdtar and 7z on one generated tree.

Generates a tree from a fixed seed (one third text, one third binary records, one third random data), then times,
for each tool in the same run: a first run, an unchanged run and a run after 1% of the files changed. Prints time,
archive size and peak memory per tool, and WinRar.exe's time and size as ratios to each peer. Then WinRar.exe's
unchanged run, which decompresses every entry and compares its CRC-32, beside `unzip -tq` on the same archive
(runs taken in turn, best and median of --repeats). A last step archives one large file alone to show
WinRar.exe's peak memory for files of several GiB.

    bench/winrar.py [--build DIR] [--size-mib 1024] [--files 20000] [--big-gib 3] [--repeats 3] [--work DIR]
"""
import argparse
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time

PACKAGES = {"zip": "zip", "bsdtar": "libarchive-tools", "7z": "p7zip-full"}
WORDS = ("Sicherung Archiv Datei Ordner Kopie Ziel Quelle Protokoll Fehler Warnung Zeit Datum Benutzer Rechner "
         "backup archive file folder copy target source log error warning time date user machine the and of to "
         "in is for with on at by from data system value name number").split()


def ensure_tools():
    missing = [tool for tool in PACKAGES if shutil.which(tool) is None]
    if not missing:
        return
    packages = sorted({PACKAGES[tool] for tool in missing})
    command = ["apt-get", "install", "-y", *packages]
    if os.geteuid() == 0:
        subprocess.run(["apt-get", "update"], check=True)
        subprocess.run(command, check=True)
    else:
        sys.exit("missing " + ", ".join(missing) + "; install with: sudo " + " ".join(command))


def text_content(rng, size):
    out = []
    total = 0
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


def make_tree(root, total_bytes, files, seed):
    rng = random.Random(seed)
    average = total_bytes // files
    paths = []
    for index in range(files):
        folder = os.path.join(root, f"d{index % 97:02d}", f"e{index % 13}")
        os.makedirs(folder, exist_ok=True)
        size = max(1, min(int(rng.lognormvariate(0, 1.0) * average / 1.65), average * 40))
        kind = index % 3
        path = os.path.join(folder, f"f{index:05d}." + ("txt", "dat", "bin")[kind])
        write_file(path, rng, kind, size)
        paths.append((path, kind, size))
    return paths


def write_file(path, rng, kind, size):
    content = (text_content, record_content, lambda r, s: r.randbytes(s))[kind](rng, size)
    with open(path, "wb") as handle:
        handle.write(content)


def change_one_percent(paths, seed):
    rng = random.Random(seed + 1)
    chosen = rng.sample(paths, max(1, len(paths) // 100))
    later = time.time() + 10
    for path, kind, size in chosen:
        write_file(path, rng, kind, size)
        os.utime(path, (later, later))
    return len(chosen)


def warm(root):
    for folder, _, names in os.walk(root):
        for name in names:
            with open(os.path.join(folder, name), "rb") as handle:
                while handle.read(1 << 20):
                    pass


def timed(command, cwd):
    """Runs a command; returns (seconds, peak resident MiB)."""
    start = time.perf_counter()
    result = subprocess.run(["/usr/bin/time", "-f", "%M", *command], cwd=cwd, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, text=True)
    seconds = time.perf_counter() - start
    if result.returncode not in (0, 1, 12):  # zip: 12 = nothing to do
        sys.exit(f"{command[0]} failed with {result.returncode}: {result.stderr[-2000:]}")
    peak_kib = int(result.stderr.strip().splitlines()[-1])
    return seconds, peak_kib / 1024


def tools(winrar, src, out):
    # name -> (first-run command, update command), all run from src
    return {
        "WinRar.exe u -r": ([winrar, "u", "-r", f"{out}/winrar.zip", f"{src}/*.*"],
                            [winrar, "u", "-r", f"{out}/winrar.zip", f"{src}/*.*"]),
        "zip -r": (["zip", "-q", "-r", f"{out}/infozip.zip", "."],
                   ["zip", "-q", "-r", "-FS", f"{out}/infozip.zip", "."]),
        "bsdtar": (["bsdtar", "--format", "zip", "-cf", f"{out}/bsdtar.zip", "."],
                   ["bsdtar", "--format", "zip", "-cf", f"{out}/bsdtar.zip", "."]),
        "7z a -tzip": (["7z", "a", "-tzip", "-bd", f"{out}/7z.zip", "."],
                       ["7z", "u", "-tzip", "-bd", f"{out}/7z.zip", "."]),
    }


def archive_of(command):
    return next(arg for arg in command if arg.endswith(".zip"))


def run_phase(name, table, src, which):
    results = {}
    for tool, commands in table.items():
        command = commands[which]
        seconds, peak = timed(command, src)
        results[tool] = (seconds, os.path.getsize(archive_of(command)) / 2**20, peak)
    print(f"\n== {name}")
    print(f"{'tool':18} {'time s':>8} {'size MiB':>9} {'peak MiB':>9} {'time ratio':>11} {'size ratio':>11}")
    own_time, own_size, _ = results["WinRar.exe u -r"]
    for tool, (seconds, size, peak) in results.items():
        ratios = "" if tool.startswith("WinRar") else f"{own_time / seconds:11.2f} {own_size / size:11.3f}"
        print(f"{tool:18} {seconds:8.2f} {size:9.1f} {peak:9.1f} {ratios}")
    print("(ratios: WinRar.exe divided by the tool; below 1 means WinRar.exe is faster or smaller)")


def check_phase(winrar, src, out, repeats):
    archive = f"{out}/winrar.zip"
    commands = {
        "WinRar.exe u -r (unchanged)": [winrar, "u", "-r", archive, f"{src}/*.*"],
        "WinRar.exe t": [winrar, "t", archive],
        "unzip -tq": ["unzip", "-tq", archive],
    }
    times = {name: [] for name in commands}
    for _ in range(repeats):
        for name, command in commands.items():
            times[name].append(timed(command, src)[0])
    print(f"\n== every entry checked: {repeats} runs each, taken in turn (load average {os.getloadavg()[0]:.2f})")
    print(f"{'tool':28} {'best s':>8} {'median s':>9} {'best ratio':>11} {'median ratio':>13}")
    unzip = sorted(times["unzip -tq"])
    for name, values in times.items():
        values.sort()
        best, median = values[0], values[len(values) // 2]
        ratios = f"{best / unzip[0]:11.3f} {median / unzip[len(unzip) // 2]:13.3f}" if name != "unzip -tq" else ""
        print(f"{name:28} {best:8.2f} {median:9.2f} {ratios}")
    print("(ratios: divided by unzip -tq on the same archive)")


def big_file(winrar, work, gib):
    folder = os.path.join(work, "big")
    os.makedirs(folder, exist_ok=True)
    block = random.Random(7).randbytes(1 << 20)
    text = text_content(random.Random(8), 1 << 20)
    with open(os.path.join(folder, "gross.bin"), "wb") as handle:
        for index in range(gib * 1024):
            handle.write(block if index % 2 else text)
    archive = os.path.join(work, "big.zip")
    seconds, peak = timed([winrar, "u", archive, f"{folder}/*.*"], folder)
    print(f"\n== one file of {gib} GiB: WinRar.exe {seconds:.1f} s, peak memory {peak:.1f} MiB")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    here = os.path.dirname(os.path.abspath(__file__))
    parser.add_argument("--build", default=os.path.join(here, "..", "build"), help="build folder with bin/WinRar.exe")
    parser.add_argument("--size-mib", type=int, default=1024)
    parser.add_argument("--files", type=int, default=20000)
    parser.add_argument("--big-gib", type=int, default=3, help="size of the single large file, 0 to skip")
    parser.add_argument("--seed", type=int, default=20210501)
    parser.add_argument("--repeats", type=int, default=3, help="runs of each tool in the check comparison")
    parser.add_argument("--work", default=None, help="folder for the tree and archives (default: a temporary one)")
    args = parser.parse_args()
    winrar = os.path.abspath(os.path.join(args.build, "bin", "WinRar.exe"))
    if not os.access(winrar, os.X_OK):
        sys.exit(f"{winrar} not found: build it first (cmake --build {args.build} --target winrar_exe)")
    ensure_tools()
    work = args.work or tempfile.mkdtemp(prefix="winrar-bench-")
    src, out = os.path.join(work, "src"), os.path.join(work, "out")
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(out)
    print(f"generating {args.files} files, {args.size_mib} MiB, seed {args.seed} in {src}")
    paths = make_tree(src, args.size_mib << 20, args.files, args.seed)
    warm(src)
    table = tools(winrar, src, out)
    run_phase("first run", table, src, 0)
    run_phase("unchanged run", table, src, 1)
    check_phase(winrar, src, out, args.repeats)
    changed = change_one_percent(paths, args.seed)
    warm(src)
    run_phase(f"run after {changed} files (1%) changed", table, src, 1)
    if args.big_gib > 0:
        shutil.rmtree(src)
        big_file(winrar, work, args.big_gib)
    if args.work is None:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
