#include "common/FileData.h"

#include <algorithm>
#include <cerrno>
#include <unistd.h>
#include <vector>

namespace filedata {
namespace {

// For file systems where copy_file_range does not work: [from, to) by reading and writing, each byte to the
// same place in out, fewer when in ends before; `done` counts what was written.
int copyByReading(int in, int out, off_t from, off_t to, off_t &done)
{
    thread_local std::vector<char> buffer(256 * 1024);
    done = 0;
    while (from + done < to) {
        const auto want = static_cast<std::size_t>(std::min<off_t>(to - from - done, buffer.size()));
        const ssize_t got = pread(in, buffer.data(), want, from + done);
        if (got == 0) {
            return 0;
        }
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        for (ssize_t put = 0; put < got;) {
            const ssize_t step =
                pwrite(out, buffer.data() + put, static_cast<std::size_t>(got - put), from + done + put);
            if (step < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return errno;
            }
            put += step;
        }
        done += got;
    }
    return 0;
}

bool kernelCopyRefused(int error)
{
    return error == EXDEV || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == EBADF ||
           error == ETXTBSY || error == EPERM;
}

// A source with fewer blocks than its size holds holes (or is compressed by its file system, where the search
// for holes simply finds one range of data).
bool mayHaveHoles(const struct stat &source)
{
    return S_ISREG(source.st_mode) && source.st_blocks * 512 < source.st_size;
}

// The bytes [from, to) of in at the same place in out, fewer when in ends before; `done` counts what was
// copied.
int copyRange(int in, int out, off_t from, off_t to, off_t &done)
{
    done = 0;
    while (from + done < to) {
        off_t inAt = from + done;
        off_t outAt = inAt;
        const ssize_t got = copy_file_range(
            in, &inAt, out, &outAt, static_cast<std::size_t>(std::min<off_t>(to - from - done, 1 << 30)), 0);
        if (got > 0) {
            done += got;
            continue;
        }
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0 && !kernelCopyRefused(errno)) {
            return errno;
        }
        // Refused, or an early end: the file shrank, or a pseudo file system gives its data only to reads.
        off_t written = 0;
        const int error = copyByReading(in, out, from + done, to, written);
        done += written;
        return error;
    }
    return 0;
}

// Only the ranges of data, each where it was; the holes between them and at the end are left as they are in a
// new file, unwritten.
int copySparse(int in, int out, off_t size)
{
    off_t at = 0;
    while (at < size) {
        off_t data = lseek(in, at, SEEK_DATA);
        if (data < 0 && errno == ENXIO) {
            break; // nothing but a hole up to the end
        }
        // A file system that cannot tell its holes gets the rest copied as data.
        off_t hole = data < 0 ? -1 : lseek(in, data, SEEK_HOLE);
        if (data < 0 || hole < 0) {
            data = at;
            hole = size;
        }
        if (data >= size) {
            break;
        }
        const off_t end = std::min(hole, size);
        off_t done = 0;
        if (const int error = copyRange(in, out, data, end, done); error != 0) {
            return error;
        }
        if (done < end - data) {
            size = data + done; // the source shrank
        }
        at = end;
    }
    // The end as the source had it when looked at, or as it is now when it shrank since.
    struct stat now {};
    if (fstat(in, &now) != 0) {
        return errno;
    }
    return ftruncate(out, std::min(size, now.st_size)) == 0 ? 0 : errno;
}

} // namespace

int copy(int in, int out, const struct stat &source)
{
    off_t done = 0; // without holes: the size as looked at, no call to learn it again
    return mayHaveHoles(source) ? copySparse(in, out, source.st_size)
                                : copyRange(in, out, 0, source.st_size, done);
}

} // namespace filedata
