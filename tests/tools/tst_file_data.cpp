// The copy of one open file's data into another, which robocopy and the copy into target 2 share: every byte
// where it was, and the holes of a sparse file left as holes, in the kernel's copy and in the plain one that
// file systems refusing it get.
#include "common/FileData.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

struct Extent {
    off_t offset;
    off_t length;
};
using Extents = std::vector<Extent>;

constexpr off_t kMiB = 1 << 20;

class Fd {
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// A file of `size` bytes with data only in the extents (a byte pattern that differs from place to place).
bool makeSparse(const QByteArray &path, off_t size, const Extents &extents)
{
    Fd fd(::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (fd.get() < 0 || ::ftruncate(fd.get(), size) != 0) {
        return false;
    }
    for (const Extent &extent : extents) {
        std::vector<unsigned char> data(static_cast<std::size_t>(extent.length));
        for (std::size_t i = 0; i < data.size(); ++i) {
            data[i] =
                static_cast<unsigned char>((static_cast<std::size_t>(extent.offset) + i) * 2654435761u >> 24);
        }
        if (::pwrite(fd.get(), data.data(), data.size(), extent.offset) != extent.length) {
            return false;
        }
    }
    return ::fsync(fd.get()) == 0; // some file systems count the blocks only once written
}

QByteArray contents(const QByteArray &path)
{
    QFile file(QFile::decodeName(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

// Copies from into a new file to; the source's stat as the callers hand it over.
int copyFile(const QByteArray &from, const QByteArray &to, struct stat &source)
{
    Fd in(::open(from.constData(), O_RDONLY | O_CLOEXEC));
    Fd out(::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (in.get() < 0 || out.get() < 0 || ::fstat(in.get(), &source) != 0) {
        return errno;
    }
    return filedata::copy(in.get(), out.get(), source);
}

} // namespace

Q_DECLARE_METATYPE(Extents)

class TestFileData : public QObject {
    Q_OBJECT

private slots:
    void copiesDataAndKeepsHoles_data()
    {
        QTest::addColumn<off_t>("size");
        QTest::addColumn<Extents>("extents");
        QTest::addColumn<bool>("otherFileSystem");
        const struct {
            const char *name;
            off_t size;
            Extents extents;
        } layouts[] = {
            {"no holes", 3 * kMiB + 17, {{0, 3 * kMiB + 17}}},
            {"a hole at the start", 8 * kMiB, {{6 * kMiB, 256 * 1024}}},
            {"data, hole, data", 9 * kMiB + 5, {{0, 64 * 1024}, {5 * kMiB, 4 * kMiB + 5}}},
            {"a hole at the end", 10 * kMiB, {{0, 128 * 1024 + 3}}},
            {"only a hole", 16 * kMiB, {}},
            {"many small pieces",
             4 * kMiB,
             {{0, 4096}, {kMiB, 8192}, {2 * kMiB + 4096, 4096}, {3 * kMiB, 100}}},
        };
        for (const bool other : {false, true}) {
            for (const auto &layout : layouts) {
                QTest::addRow("%s%s", layout.name, other ? ", other file system" : "")
                    << layout.size << layout.extents << other;
            }
        }
    }

    void copiesDataAndKeepsHoles()
    {
        QFETCH(off_t, size);
        QFETCH(Extents, extents);
        QFETCH(bool, otherFileSystem);
        QTemporaryDir dir;
        // The kernel copies only within one file system; to another one the plain reads and writes take over.
        QTemporaryDir other(QStringLiteral("/dev/shm/tst_file_data-XXXXXX"));
        struct stat here {};
        struct stat there {};
        if (otherFileSystem &&
            (!other.isValid() || ::stat(QFile::encodeName(dir.path()).constData(), &here) != 0 ||
             ::stat("/dev/shm", &there) != 0 || here.st_dev == there.st_dev)) {
            QSKIP("no second file system at /dev/shm");
        }
        const QByteArray from = QFile::encodeName(dir.filePath("quelle"));
        const QByteArray to = QFile::encodeName((otherFileSystem ? other : dir).filePath("kopie"));
        QVERIFY(makeSparse(from, size, extents));

        struct stat source {};
        QCOMPARE(copyFile(from, to, source), 0);
        struct stat copy {};
        QCOMPARE(::stat(to.constData(), &copy), 0);
        QCOMPARE(copy.st_size, size);
        QVERIFY(contents(to) == contents(from));
        const bool holes = source.st_blocks * 512 < size;
        if (!holes && extents.size() != 1) {
            QSKIP("this file system keeps no holes");
        }
        // The copy takes no more room than the source, give or take a block per piece of data.
        const off_t slack = static_cast<off_t>(extents.size() + 1) * 64 * 1024;
        QVERIFY2(copy.st_blocks * 512 <= source.st_blocks * 512 + slack,
                 qPrintable(QString("copy %1 bytes on disk, source %2")
                                .arg(copy.st_blocks * 512)
                                .arg(source.st_blocks * 512)));
    }
};

QTEST_APPLESS_MAIN(TestFileData)
#include "tst_file_data.moc"
