// A test-only LD_PRELOAD library that makes one call of a companion program fail, so that the tests can
// walk every point where a write, fsync, rename or close could go wrong. Never linked into a program.
//
//   SICHERUNG_FAULT_OP      write | fsync | rename | close: the kind of call to count
//   SICHERUNG_FAULT_AT      k: the k-th call of that kind (from 1) is the faulty one; 0 only counts
//   SICHERUNG_FAULT_DO      ENOSPC | EIO: the call fails with that error (a close still closes);
//                           SIGKILL | SIGTERM: the process gets the signal just before the call;
//                           FLIP: a write (or a copy) goes through with one byte of its data changed
//   SICHERUNG_FAULT_COUNTS  file that gets one line "write N fsync N rename N close N" when the process ends
//
// Counted are writes to regular files (write, pwrite, writev, pwritev, copy_file_range), fsync and
// fdatasync of any file, every rename and link, and closes of regular files open for writing: the calls a
// reader of the program's files could be hurt by.
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>
#include <vector>

namespace {

enum Kind { Write, Sync, Rename, Close, KindCount };
constexpr const char *kKindNames[KindCount] = {"write", "fsync", "rename", "close"};

struct Settings {
    int kind = -1;
    long at = 0;
    int error = 0;  // errno to fail with
    int signal = 0; // signal to raise
    bool flip = false;
    std::string countsFile;
};

const Settings &settings()
{
    // never destroyed: the counts are written when the process ends, after static objects are gone
    static const Settings &parsed = *new Settings([] {
        Settings s;
        const char *op = std::getenv("SICHERUNG_FAULT_OP");
        for (int k = 0; op != nullptr && k < KindCount; ++k) {
            if (std::strcmp(op, kKindNames[k]) == 0) {
                s.kind = k;
            }
        }
        if (const char *at = std::getenv("SICHERUNG_FAULT_AT")) {
            s.at = std::atol(at);
        }
        const std::string action = std::getenv("SICHERUNG_FAULT_DO") ? std::getenv("SICHERUNG_FAULT_DO") : "";
        s.error = action == "ENOSPC" ? ENOSPC : action == "EIO" ? EIO : 0;
        s.signal = action == "SIGKILL" ? SIGKILL : action == "SIGTERM" ? SIGTERM : 0;
        s.flip = action == "FLIP";
        if (const char *file = std::getenv("SICHERUNG_FAULT_COUNTS")) {
            s.countsFile = file;
        }
        return s;
    }());
    return parsed;
}

std::atomic<long> g_counts[KindCount];

template <typename F> F next(const char *name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

bool regularFile(int fd)
{
    struct stat st {};
    return fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

// What the counted call is to do: 0 go on, -1 fail with errno set, 1 go on with its data changed.
int decide(Kind kind)
{
    const long number = ++g_counts[kind];
    const Settings &s = settings();
    if (s.kind != kind || s.at != number) {
        return 0;
    }
    if (s.signal != 0) {
        raise(s.signal);
        return 0;
    }
    if (s.flip) {
        return kind == Write ? 1 : 0;
    }
    errno = s.error;
    return s.error != 0 ? -1 : 0;
}

std::vector<char> flipped(const void *data, std::size_t length)
{
    std::vector<char> copy(static_cast<const char *>(data), static_cast<const char *>(data) + length);
    if (!copy.empty()) {
        copy[copy.size() / 2] = static_cast<char>(copy[copy.size() / 2] ^ 0x10);
    }
    return copy;
}

__attribute__((destructor)) void writeCounts()
{
    const std::string &file = settings().countsFile;
    if (file.empty()) {
        return;
    }
    std::string line;
    for (int k = 0; k < KindCount; ++k) {
        line += std::string(k ? " " : "") + kKindNames[k] + " " + std::to_string(g_counts[k].load());
    }
    line += "\n";
    // straight to the kernel: these writes are not the program's
    const int fd =
        static_cast<int>(syscall(SYS_openat, AT_FDCWD, file.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644));
    if (fd >= 0) {
        syscall(SYS_write, fd, line.data(), line.size());
        syscall(SYS_close, fd);
    }
}

} // namespace

extern "C" {

ssize_t write(int fd, const void *data, size_t length)
{
    static const auto real = next<ssize_t (*)(int, const void *, size_t)>("write");
    const int what = regularFile(fd) ? decide(Write) : 0;
    if (what < 0) {
        return -1;
    }
    if (what > 0) {
        const std::vector<char> copy = flipped(data, length);
        return real(fd, copy.data(), length);
    }
    return real(fd, data, length);
}

ssize_t pwrite(int fd, const void *data, size_t length, off_t offset)
{
    static const auto real = next<ssize_t (*)(int, const void *, size_t, off_t)>("pwrite");
    const int what = regularFile(fd) ? decide(Write) : 0;
    if (what < 0) {
        return -1;
    }
    if (what > 0) {
        const std::vector<char> copy = flipped(data, length);
        return real(fd, copy.data(), length, offset);
    }
    return real(fd, data, length, offset);
}

ssize_t pwrite64(int fd, const void *data, size_t length, off_t offset)
{
    return pwrite(fd, data, length, offset);
}

ssize_t writev(int fd, const struct iovec *vector, int count)
{
    static const auto real = next<ssize_t (*)(int, const struct iovec *, int)>("writev");
    if (regularFile(fd) && decide(Write) < 0) {
        return -1;
    }
    return real(fd, vector, count);
}

ssize_t pwritev(int fd, const struct iovec *vector, int count, off_t offset)
{
    static const auto real = next<ssize_t (*)(int, const struct iovec *, int, off_t)>("pwritev");
    if (regularFile(fd) && decide(Write) < 0) {
        return -1;
    }
    return real(fd, vector, count, offset);
}

ssize_t copy_file_range(int in, off64_t *inOffset, int out, off64_t *outOffset, size_t length, unsigned flags)
{
    static const auto real =
        next<ssize_t (*)(int, off64_t *, int, off64_t *, size_t, unsigned)>("copy_file_range");
    const int what = regularFile(out) ? decide(Write) : 0;
    if (what < 0) {
        return -1;
    }
    const ssize_t copied = real(in, inOffset, out, outOffset, length, flags);
    if (what > 0 && copied > 0) {
        // the copy made inside the kernel, then one byte in its middle changed, straight to the kernel
        const off64_t end = outOffset != nullptr ? *outOffset : lseek(out, 0, SEEK_CUR);
        const off64_t at = end - copied + copied / 2;
        unsigned char byte = 0;
        if (syscall(SYS_pread64, out, &byte, 1, at) == 1) {
            byte ^= 0x10;
            syscall(SYS_pwrite64, out, &byte, 1, at);
        }
    }
    return copied;
}

int fsync(int fd)
{
    static const auto real = next<int (*)(int)>("fsync");
    return decide(Sync) < 0 ? -1 : real(fd);
}

int fdatasync(int fd)
{
    static const auto real = next<int (*)(int)>("fdatasync");
    return decide(Sync) < 0 ? -1 : real(fd);
}

int rename(const char *from, const char *to) noexcept
{
    static const auto real = next<int (*)(const char *, const char *)>("rename");
    return decide(Rename) < 0 ? -1 : real(from, to);
}

int renameat(int fromDir, const char *from, int toDir, const char *to) noexcept
{
    static const auto real = next<int (*)(int, const char *, int, const char *)>("renameat");
    return decide(Rename) < 0 ? -1 : real(fromDir, from, toDir, to);
}

// The link that gives a file written unnamed (O_TMPFILE) its name counts as a rename: it is the same step.
int linkat(int fromDir, const char *from, int toDir, const char *to, int flags) noexcept
{
    static const auto real = next<int (*)(int, const char *, int, const char *, int)>("linkat");
    return decide(Rename) < 0 ? -1 : real(fromDir, from, toDir, to, flags);
}

int renameat2(int fromDir, const char *from, int toDir, const char *to, unsigned flags) noexcept
{
    static const auto real = next<int (*)(int, const char *, int, const char *, unsigned)>("renameat2");
    return decide(Rename) < 0 ? -1 : real(fromDir, from, toDir, to, flags);
}

int close(int fd)
{
    static const auto real = next<int (*)(int)>("close");
    const int flags = fcntl(fd, F_GETFL);
    const bool counted = flags >= 0 && (flags & O_ACCMODE) != O_RDONLY && regularFile(fd);
    const int what = counted ? decide(Close) : 0;
    const int result = real(fd);
    if (what < 0) {
        errno = settings().error; // the descriptor is gone all the same, as on Linux
        return -1;
    }
    return result;
}

} // extern "C"
