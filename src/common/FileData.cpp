#include "common/FileData.h"

#include <cerrno>
#include <unistd.h>
#include <vector>

namespace filedata {
namespace {

// For file systems where copy_file_range does not work: from `offset` on, by reading and writing.
int copyByReading(int in, int out, off_t offset)
{
    thread_local std::vector<char> buffer(256 * 1024);
    if (lseek(in, offset, SEEK_SET) < 0 || lseek(out, offset, SEEK_SET) < 0) {
        return errno;
    }
    while (true) {
        const ssize_t got = read(in, buffer.data(), buffer.size());
        if (got == 0) {
            return 0;
        }
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = write(out, buffer.data() + done, static_cast<std::size_t>(got - done));
            if (put < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return errno;
            }
            done += put;
        }
    }
}

bool kernelCopyRefused(int error)
{
    return error == EXDEV || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == EBADF ||
           error == ETXTBSY || error == EPERM;
}

} // namespace

int copy(int in, int out, off_t expectedSize)
{
    off_t copied = 0;
    while (copied < expectedSize) { // most files: no call to learn what the size already said
        const ssize_t got = copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
        if (got > 0) {
            copied += got;
            continue;
        }
        if (got == 0) {
            // Some pseudo file systems report 0 at once although they hold data; read those the plain way.
            return copied == 0 ? copyByReading(in, out, 0) : 0;
        }
        if (errno == EINTR) {
            continue;
        }
        return kernelCopyRefused(errno) ? copyByReading(in, out, copied) : errno;
    }
    return 0;
}

} // namespace filedata
