// A small program that the service tests start: it writes given bytes, exits with a given status, sleeps with
// a child of its own, waits for a signal, holds a lock or a lease, holds up opens, reports progress, stalls
// or computes, as its first argument says.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/fanotify.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

void writeAll(int fd, const std::string &bytes)
{
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            std::exit(3);
        }
        done += static_cast<std::size_t>(n);
    }
}

// Each argument is hex; each is written with a write of its own, with a short pause between them.
int emit(int argc, char **argv)
{
    for (int i = 2; i < argc; ++i) {
        std::string bytes;
        for (const char *p = argv[i]; p[0] != '\0' && p[1] != '\0'; p += 2) {
            bytes.push_back(static_cast<char>(std::stoi(std::string(p, 2), nullptr, 16)));
        }
        writeAll(STDOUT_FILENO, bytes);
        ::usleep(20 * 1000);
    }
    return 0;
}

// Numbered lines, so that a lost or damaged line shows.
int lines(const char *count)
{
    std::string out;
    const long n = std::atol(count);
    for (long i = 0; i < n; ++i) {
        out += "Zeile " + std::to_string(i) + " ..............................................\n";
    }
    writeAll(STDOUT_FILENO, out);
    return 0;
}

// The test waits for the file to appear and then reads it: it appears whole, through a rename.
void publish(const std::string &path, const std::string &text)
{
    const std::string temp = path + ".tmp";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    writeAll(fd, text);
    ::close(fd);
    ::rename(temp.c_str(), path.c_str());
}

// Writes its own pid and that of a sleeping child to pidFile, then sleeps with it.
int sleepWithChild(const char *seconds, const char *pidFile)
{
    const pid_t child = ::fork();
    if (child == 0) {
        ::execlp("sleep", "sleep", seconds, static_cast<char *>(nullptr));
        _exit(127);
    }
    publish(pidFile, std::to_string(::getpid()) + "\n" + std::to_string(child) + "\n");
    ::sleep(static_cast<unsigned>(std::atoi(seconds)));
    return 0;
}

// Ends at once while a child of its own goes on writing to the same output.
int lateChild()
{
    writeAll(STDOUT_FILENO, "parent\n");
    if (::fork() == 0) {
        ::usleep(300 * 1000);
        writeAll(STDOUT_FILENO, "child late\n");
        _exit(0);
    }
    return 0;
}

int holdLock(const char *path)
{
    const int fd = ::open(path, O_RDWR | O_CREAT, 0644);
    if (fd < 0 || ::flock(fd, LOCK_EX) != 0) {
        return 2;
    }
    writeAll(STDOUT_FILENO, "locked\n");
    ::sleep(60);
    return 0;
}

// Writes its pid to pidFile and waits for SIGTERM, SIGINT or SIGHUP; then writes that signal's number to
// pidFile + ".signal" and ends with 3.
int awaitSignal(const char *pidFile)
{
    sigset_t ending;
    sigemptyset(&ending);
    for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        sigaddset(&ending, signalNumber);
    }
    ::sigprocmask(SIG_BLOCK, &ending, nullptr);
    publish(pidFile, std::to_string(::getpid()) + "\n");
    int received = 0;
    ::sigwait(&ending, &received);
    publish(std::string(pidFile) + ".signal", std::to_string(received) + "\n");
    return 3;
}

// Writes three progress records to the descriptor that SICHERUNG_PROGRESS_FD names, the second split over two
// writes, and says on standard output which channel it had ("channel N", or "no channel").
int reportProgress()
{
    const char *name = std::getenv("SICHERUNG_PROGRESS_FD");
    if (name == nullptr) {
        writeAll(STDOUT_FILENO, "no channel\n");
        return 0;
    }
    const int fd = std::atoi(name);
    writeAll(STDOUT_FILENO, std::string("channel ") + name + "\n");
    writeAll(fd, "progress 1 ? 10 ?\n");
    ::usleep(150 * 1000);
    writeAll(fd, "progress 2 3 ");
    ::usleep(150 * 1000);
    writeAll(fd, "20 30\nkein Satz\n");
    ::usleep(150 * 1000);
    writeAll(fd, "progress 3 3 30 30\n");
    return 0;
}

// A child of its own does nothing for ms, then writes 1 MiB to /dev/null, then again nothing for ms: a
// program that stalls, works again and stalls, seen only in its child.
int stallInChild(int ms)
{
    const pid_t child = ::fork();
    if (child == 0) {
        ::usleep(static_cast<useconds_t>(ms) * 1000);
        const int null = ::open("/dev/null", O_WRONLY);
        writeAll(null, std::string(1 << 20, 'x'));
        ::usleep(static_cast<useconds_t>(ms) * 1000);
        _exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return 0;
}

// Holds a write lease on path for ms: whoever opens the file meanwhile waits in the kernel, as for a share
// that does not answer. Says "leased" when it holds it.
int holdLease(const char *path, int ms)
{
    std::signal(SIGIO, SIG_IGN); // the kernel's call to give the lease up
    const int fd = ::open(path, O_RDONLY);
    if (fd < 0 || ::fcntl(fd, F_SETLEASE, F_WRLCK) != 0) {
        return 2;
    }
    writeAll(STDOUT_FILENO, "leased\n");
    ::usleep(static_cast<useconds_t>(ms) * 1000);
    ::fcntl(fd, F_SETLEASE, F_UNLCK);
    return 0;
}

// Makes every open of path wait for ms, whatever its flags, as a share that does not answer would: a
// fanotify listener that lets the opens through only when it ends (needs CAP_SYS_ADMIN). Says "held" when it
// listens, or "refused" when the kernel will not let it.
// Whether the listener is asked before path opens: a child opens it, and the listener lets that open through.
// A kernel or file system that takes the mark but asks nothing would leave a test waiting for nothing.
bool asksBeforeOpens(int group, const char *path)
{
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(::open(path, O_RDONLY | O_CLOEXEC) >= 0 ? 0 : 1);
    }
    if (child < 0) {
        return false;
    }
    pollfd ready{group, POLLIN, 0};
    fanotify_event_metadata event{};
    bool asked = false;
    if (::poll(&ready, 1, 2000) == 1 && ::read(group, &event, sizeof event) == sizeof event) {
        asked = event.pid == child;
        const fanotify_response allow{event.fd, FAN_ALLOW};
        asked = ::write(group, &allow, sizeof allow) == sizeof allow && asked;
        ::close(event.fd);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return asked && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

int holdOpens(const char *path, int ms)
{
    const int group = ::fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY);
    if (group < 0 || ::fanotify_mark(group, FAN_MARK_ADD, FAN_OPEN_PERM | FAN_ONDIR, AT_FDCWD, path) != 0 ||
        !asksBeforeOpens(group, path)) {
        writeAll(STDOUT_FILENO, "refused\n");
        return 2;
    }
    writeAll(STDOUT_FILENO, "held\n");
    ::usleep(static_cast<useconds_t>(ms) * 1000);
    return 0; // the kernel allows what waits once the listener is gone
}

// Computes for ms without a system call: busy, though it reads and writes nothing.
int spin(int ms)
{
    timespec start{}, now{};
    ::clock_gettime(CLOCK_MONOTONIC, &start);
    volatile unsigned long sum = 0;
    do {
        for (int i = 0; i < 100000; ++i) {
            sum = sum + static_cast<unsigned long>(i);
        }
        ::clock_gettime(CLOCK_MONOTONIC, &now);
    } while ((now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000 < ms);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "emit") {
        return emit(argc, argv);
    }
    if (mode == "lines" && argc > 2) {
        return lines(argv[2]);
    }
    if (mode == "exit" && argc > 2) {
        writeAll(STDERR_FILENO, "Ende mit Fehler\n");
        return std::atoi(argv[2]);
    }
    if (mode == "args") {
        for (int i = 2; i < argc; ++i) {
            writeAll(STDOUT_FILENO, std::string("[") + argv[i] + "]\n");
        }
        ::usleep(300 * 1000); // long enough for a window to show the output
        return argc - 2;
    }
    if (mode == "sleep" && argc > 3) {
        return sleepWithChild(argv[2], argv[3]);
    }
    if (mode == "stubborn" && argc > 3) {
        std::signal(SIGTERM, SIG_IGN);
        return sleepWithChild(argv[2], argv[3]);
    }
    if (mode == "late-child") {
        return lateChild();
    }
    if (mode == "await-signal" && argc > 2) {
        return awaitSignal(argv[2]);
    }
    if (mode == "progress") {
        return reportProgress();
    }
    if (mode == "stall" && argc > 2) {
        return stallInChild(std::atoi(argv[2]));
    }
    if (mode == "lease" && argc > 3) {
        return holdLease(argv[2], std::atoi(argv[3]));
    }
    if (mode == "holdopens" && argc > 3) {
        return holdOpens(argv[2], std::atoi(argv[3]));
    }
    if (mode == "spin" && argc > 2) {
        return spin(std::atoi(argv[2]));
    }
    if (mode == "holdlock" && argc > 2) {
        return holdLock(argv[2]);
    }
    std::fputs("svchelper: unknown mode\n", stderr);
    return 64;
}
