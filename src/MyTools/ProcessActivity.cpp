/*
 * Sums the work of a process tree, or of the threads this process started, from /proc.
 * allProcesses parses the stat file of each numeric entry in a folder into pid, parent and
 * processor ticks. processTreeWork then walks down from the root over the parent links, while
 * newThreadsWork keeps only the threads missing from an earlier list. Each entry found adds its io
 * counts and its ticks as milliseconds; one whose io file cannot be read adds its ticks only.
 */
#include "MyTools/ProcessActivity.h"

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace {

// One stat line cut down to what the sums need: cpuTicks is utime plus stime, in clock ticks.
struct ProcessStat {
    pid_t pid = 0;
    pid_t parent = 0;
    std::uint64_t cpuTicks = 0;
};

// A small /proc file whole; empty when it cannot be read.
std::string readSmallFile(const std::string &path)
{
    std::string text;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return text;
    }
    char buffer[1024];
    ssize_t n = 0;
    // Reads in 1024-byte pieces until end of file or until the text has reached 16384 bytes, so at
    // most 16383 + 1024 = 17407 bytes are kept.
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0 && text.size() < 16384) {
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return text;
}

// "pid (name) state ppid ...": the name may hold spaces and parentheses, so fields count from its last ')'.
std::optional<ProcessStat> parseStat(pid_t pid, const std::string &text)
{
    // With "12 (a) b) S 1 …", rfind finds the ')' after "b", so p starts at " S 1 …".
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) {
        return std::nullopt;
    }
    std::vector<std::uint64_t> fields; // from the fourth field (ppid) on
    const char *p = text.c_str() + close + 1;
    // Thirteen tokens follow the name: the state letter, which is skipped, then twelve numbers
    // from ppid to stime.
    for (int i = 0; i < 13; ++i) {
        while (*p == ' ') {
            ++p;
        }
        if (i == 0) { // the state letter
            while (*p != ' ' && *p != '\0') {
                ++p;
            }
            continue;
        }
        char *end = nullptr;
        fields.push_back(std::strtoull(p, &end, 10));
        // A token that is not a number, as in a short or cut-off line, drops the whole entry.
        if (end == p) {
            return std::nullopt;
        }
        p = end;
    }
    // fields: ppid pgrp session tty_nr tpgid flags minflt cminflt majflt cmajflt utime stime
    return ProcessStat{pid, static_cast<pid_t>(fields[0]), fields[10] + fields[11]};
}

// The processes (or, for /proc/self/task, the threads) listed in folder.
std::vector<ProcessStat> allProcesses(const char *folder = "/proc")
{
    std::vector<ProcessStat> processes;
    DIR *proc = ::opendir(folder);
    if (proc == nullptr) {
        return processes;
    }
    // Only names that are wholly a positive number are processes or threads; "self", "." and the
    // like are skipped.
    while (const dirent *entry = ::readdir(proc)) {
        char *end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end != '\0') {
            continue;
        }
        const std::string dir = std::string(folder) + '/' + entry->d_name;
        // An entry whose stat file cannot be read or parsed, such as one that ended after readdir,
        // is left out.
        if (const std::optional<ProcessStat> stat =
                parseStat(static_cast<pid_t>(pid), readSmallFile(dir + "/stat"))) {
            processes.push_back(*stat);
        }
    }
    ::closedir(proc);
    return processes;
}

// The sum of every count in an io file (/proc/PID/io) but the cancelled writes (which a truncate takes back).
std::uint64_t ioCounts(const std::string &path)
{
    const std::string text = readSmallFile(path);
    std::uint64_t sum = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        // find gives npos for a last line without '\n', and min caps that at the text's end.
        const std::size_t lineEnd = std::min(text.find('\n', at), text.size());
        const std::string_view line(text.data() + at, lineEnd - at);
        if (const std::size_t colon = line.find(':');
            colon != std::string_view::npos && line.substr(0, colon) != "cancelled_write_bytes") {
            sum += std::strtoull(std::string(line.substr(colon + 1)).c_str(), nullptr, 10);
        }
        at = lineEnd + 1;
    }
    return sum;
}

std::uint64_t cpuMs(std::uint64_t ticks)
{
    // Asked once; max keeps a failing sysconf (-1) from dividing. At 100 ticks per second, 250
    // ticks give 250 * 1000 / 100 = 2500 ms.
    static const long ticksPerSecond = std::max(1L, ::sysconf(_SC_CLK_TCK));
    return ticks * 1000 / static_cast<std::uint64_t>(ticksPerSecond);
}

} // namespace

std::optional<WorkSample> processTreeWork(pid_t root)
{
    const std::vector<ProcessStat> processes = allProcesses();
    // Maps each parent pid to its children; the pointers stay valid because processes is not
    // changed after this loop.
    std::unordered_multimap<pid_t, const ProcessStat *> children;
    const ProcessStat *top = nullptr;
    for (const ProcessStat &process : processes) {
        children.emplace(process.parent, &process);
        if (process.pid == root) {
            top = &process;
        }
    }
    if (top == nullptr) {
        return std::nullopt;
    }
    WorkSample sample;
    std::vector<const ProcessStat *> pending{top};
    while (!pending.empty()) {
        const ProcessStat *process = pending.back();
        pending.pop_back();
        sample.io += ioCounts("/proc/" + std::to_string(process->pid) + "/io");
        sample.cpuMs += cpuMs(process->cpuTicks);
        const auto [first, last] = children.equal_range(process->pid);
        for (auto it = first; it != last; ++it) {
            pending.push_back(it->second);
        }
    }
    return sample;
}

std::vector<pid_t> ownThreads()
{
    std::vector<pid_t> threads;
    for (const ProcessStat &thread : allProcesses("/proc/self/task")) {
        threads.push_back(thread.pid);
    }
    return threads;
}

std::optional<WorkSample> newThreadsWork(const std::vector<pid_t> &before)
{
    // Stays empty until a thread missing from before is found, so no new thread differs from new
    // threads with zero counts.
    std::optional<WorkSample> sample;
    for (const ProcessStat &thread : allProcesses("/proc/self/task")) {
        if (std::find(before.begin(), before.end(), thread.pid) != before.end()) {
            continue;
        }
        if (!sample) {
            sample = WorkSample{};
        }
        sample->io += ioCounts("/proc/self/task/" + std::to_string(thread.pid) + "/io");
        sample->cpuMs += cpuMs(thread.cpuTicks);
    }
    return sample;
}
