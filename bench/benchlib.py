"""What every benchmark script shares: timing a command many times, ours and the peers in turn, with peak memory;
medians, spread and ratios against a bound; the summary table that the README shows.

A machine shared with others is noisy: one run of each command says little. Each row runs every command `runs`
times, the commands in turn (ours, peer, ours, peer, ... with the order reversed every other round), and compares
the medians; a row whose commands take only milliseconds runs more rounds. The spread is the range of the runs
around their median, in percent; the load is the one-minute load average when the row started and ended.
"""
import atexit
import math
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

ROWS = []  # every row reported so far: (group, label, ours, peer, peer name, ratio, bound, met, load)


class Command:
    """One command of a row. `before` runs untimed before each run (to remove a copy, say); `check` gets the
    exit status and says whether it is a success; `tree` samples the memory of every process the command starts
    (for a program that runs others at the same time), else the peak is the largest single process. A command
    that times itself gives `own_time`, which reads its seconds from its output."""

    def __init__(self, name, argv, cwd=None, before=None, check=None, env=None, tree=False, shell=False,
                 own_time=None):
        self.name, self.argv, self.cwd, self.before, self.env = name, argv, cwd, before, env
        self.check = check or (lambda status: status == 0)
        self.tree, self.shell, self.own_time = tree, shell, own_time


class Sample:
    def __init__(self):
        self.seconds = []
        self.peaks = []

    @property
    def median(self):
        return statistics.median(self.seconds)

    @property
    def peak(self):
        return max(self.peaks) if self.peaks else 0.0

    def spread(self):
        """The range of the runs around the median, in percent of it."""
        low, high = min(self.seconds), max(self.seconds)
        return 100.0 * (high - low) / max(self.median, 1e-9) / 2


_SCRATCH = []


def _scratch():
    if not _SCRATCH:
        _SCRATCH.append(tempfile.mkdtemp(prefix="bench-"))
        atexit.register(shutil.rmtree, _SCRATCH[0], True)
    return _SCRATCH[0]


def _children(pid):
    try:
        with open("/proc/%d/task/%d/children" % (pid, pid)) as handle:
            return [int(p) for p in handle.read().split()]
    except OSError:
        return []


def _high_water_kib(pid):
    try:
        with open("/proc/%d/status" % pid) as handle:
            for line in handle:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return None


class _TreeMemory(threading.Thread):
    """Polls the peak resident size (VmHWM) of a process and all its descendants; the result is the sum of the
    processes' peaks, which is at least the peak of their sum."""

    def __init__(self, pid):
        super().__init__(daemon=True)
        self.pid, self.peaks, self.done = pid, {}, threading.Event()

    def run(self):
        while not self.done.is_set():
            stack = [self.pid]
            while stack:
                pid = stack.pop()
                kib = _high_water_kib(pid)
                if kib is not None:
                    self.peaks[pid] = max(self.peaks.get(pid, 0), kib)
                stack.extend(_children(pid))
            self.done.wait(0.01)

    def total_mib(self):
        return sum(self.peaks.values()) / 1024


def run_once(command):
    """Runs the command once; returns (seconds, peak MiB, exit status). It runs under /usr/bin/time, whose small
    process starts it: a child forked from Python would count Python's own memory as its peak."""
    if command.before:
        command.before()
    argv = ["sh", "-c", command.argv] if command.shell else command.argv
    peak_file = os.path.join(_scratch(), "peak")
    start = time.perf_counter()
    proc = subprocess.Popen(["/usr/bin/time", "-q", "-f", "%M", "-o", peak_file] + argv, cwd=command.cwd,
                            env=command.env, stdout=subprocess.PIPE if command.own_time else subprocess.DEVNULL,
                            stderr=subprocess.PIPE)
    sampler = None
    if command.tree:
        sampler = _TreeMemory(proc.pid)
        sampler.start()
    out, err = proc.communicate()
    seconds = time.perf_counter() - start
    if command.own_time and proc.returncode == 0:
        seconds = command.own_time(out)
    with open(peak_file) as handle:
        peak = int(handle.read().split()[-1]) / 1024  # the largest of the process and its descendants
    if sampler:
        sampler.done.set()
        sampler.join()
        peak = max(peak, sampler.total_mib())
    if not command.check(proc.returncode):
        sys.exit("%s failed with status %d: %s\n%s" % (command.name, proc.returncode, command.argv,
                                                        err.decode(errors="replace")[-3000:]))
    return seconds, peak, proc.returncode


# Commands that take a few milliseconds run more rounds, until the longest of them has run about this long
# in all (at most five times `runs`): one hiccup of the machine then weighs less in their median.
SHORT_ROW_SECONDS = 1.0


def rounds_for(runs, longest_median):
    """How many rounds a row runs once `runs` rounds gave the longest command's median."""
    wanted = math.ceil(SHORT_ROW_SECONDS / max(longest_median, 1e-3))
    return min(5 * runs, max(runs, wanted))


def measure(commands, runs):
    """Runs each command `runs` times (more when all are short), in turn, the order reversed every other round;
    returns one Sample each."""
    samples = [Sample() for _ in commands]
    round_, total = 0, runs
    while round_ < total:
        order = list(range(len(commands)))
        if round_ % 2:
            order.reverse()
        for index in order:
            seconds, peak, _ = run_once(commands[index])
            samples[index].seconds.append(seconds)
            samples[index].peaks.append(peak)
        round_ += 1
        if round_ == runs:
            total = rounds_for(runs, max(sample.median for sample in samples))
    return samples


def load():
    return os.getloadavg()[0]


def compare(group, label, ours, peers, runs, bound=None, vs="best", extra_seconds=0.0):
    """Times ours and its peers; the ratio is ours (less extra_seconds, a designed pause) over the best peer's
    median (vs="best") or over the named peer. Prints every command and records the row."""
    load_before = load()
    samples = measure([ours] + peers, runs)
    load_after = load()
    own = samples[0]
    print("\n%s: %s   (%d runs each, load %.1f-%.1f)" % (group, label, len(own.seconds), load_before, load_after))
    for command, sample in zip([ours] + peers, samples):
        print("  %-26s median %8.3f s  spread ±%4.1f%%  peak %7.1f MiB" %
              (command.name, sample.median, sample.spread(), sample.peak))
    if not peers:
        return own
    peer_samples = list(zip(peers, samples[1:]))
    if vs == "best":
        peer, peer_sample = min(peer_samples, key=lambda pair: pair[1].median)
    else:
        peer, peer_sample = next(pair for pair in peer_samples if pair[0].name == vs)
    ratio = (own.median - extra_seconds) / max(peer_sample.median, 1e-9)
    record(group, label, "%.3f s" % own.median, "%.3f s" % peer_sample.median, peer.name, ratio, bound,
           (load_before + load_after) / 2)
    return own


def record(group, label, ours, peer, peer_name, ratio, bound, load_average):
    """A row of the summary; ratio None for a figure shown without a peer."""
    met = None if bound is None or ratio is None else ratio <= bound
    ROWS.append((group, label, ours, peer, peer_name, ratio, bound, met, load_average))
    if ratio is None:
        print("  -> %s: %s" % (label, ours))
        return
    shown_bound = "" if bound is None else " (bound %.2f: %s)" % (bound, "met" if met else "NOT MET")
    print("  -> %s: %s against %s %s = %.3f%s" % (label, ours, peer_name, peer, ratio, shown_bound))


def record_memory(group, label, peak_mib, bound_mib, load_average):
    met = peak_mib <= bound_mib
    ROWS.append((group, label, "%.1f MiB" % peak_mib, "", "", None, bound_mib, met, load_average))
    print("  -> %s: peak %.1f MiB (bound %d MiB: %s)" % (label, peak_mib, bound_mib, "met" if met else "NOT MET"))


def summary():
    """The rows as a Markdown table, as the README shows it."""
    lines = ["| group | row | ours | peer | ratio | bound | met | load |", "|---|---|---|---|---|---|---|---|"]
    for group, label, ours, peer, peer_name, ratio, bound, met, load_average in ROWS:
        if ratio is None:
            shown_ratio, shown_bound = "", "" if bound is None else "%d MiB" % bound
        else:
            shown_ratio, shown_bound = "%.2f" % ratio, "" if bound is None else "%.2f" % bound
        peer_text = ("%s %s" % (peer_name, peer)).replace("|", "\\|") if peer_name else ""
        shown_met = "" if met is None else ("yes" if met else "**no**")
        lines.append("| %s | %s | %s | %s | %s | %s | %s | %.1f |" % (group, label, ours, peer_text, shown_ratio,
                                                                    shown_bound, shown_met, load_average))
    return "\n".join(lines)


def print_summary():
    print("\n" + summary())
    failed = [row for row in ROWS if row[7] is False]
    if failed:
        print("\n%d of %d bounds not met" % (len(failed), sum(1 for row in ROWS if row[7] is not None)))


def fresh(path):
    shutil.rmtree(path, ignore_errors=True)


def need(tool, package):
    """Installs a peer's Debian package when run as root; otherwise stops with the command to run."""
    if shutil.which(tool):
        return
    if os.geteuid() == 0:
        subprocess.run(["apt-get", "install", "-y", "-qq", package], check=True)
        if shutil.which(tool):
            return
    sys.exit("%s fehlt; bitte: sudo apt-get install -y %s" % (tool, package))


def warm(root):
    """Reads every file once, so that each command meets a warm cache."""
    subprocess.run(["sh", "-c", "find '%s' -type f -print0 | xargs -0 -r cat > /dev/null" % root], check=False)


def add_common_arguments(parser, default_runs=5):
    parser.add_argument("--quick", action="store_true", help="small trees, for a check in a few minutes")
    parser.add_argument("--runs", type=int, default=default_runs, help="runs of each command (at least 5)")


def runs_of(args):
    return max(5, args.runs)
