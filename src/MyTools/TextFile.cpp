#include "MyTools/TextFile.h"

#include "MyTools/AtomicFile.h"
#include "MyTools/PathBytes.h"

#include <QStringDecoder>
#include <cerrno>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace textfile {

QString decodeText(const QByteArray &content)
{
    const auto startsWith = [&content](std::initializer_list<unsigned char> mark) {
        if (content.size() < qsizetype(mark.size()))
            return false;
        qsizetype i = 0;
        for (unsigned char byte : mark)
            if (static_cast<unsigned char>(content[i++]) != byte)
                return false;
        return true;
    };
    // A byte that is not UTF-8 (a name in the copier's log) is kept, for the reader to show as it can.
    if (startsWith({0xEF, 0xBB, 0xBF}))
        return pathFromBytes(QByteArrayView(content).sliced(3));
    if (startsWith({0xFF, 0xFE}) || startsWith({0xFE, 0xFF})) {
        // The decoder for an unspecified UTF-16 reads the mark itself and drops it.
        QStringDecoder decoder(QStringConverter::Utf16);
        return decoder.decode(content);
    }
    return pathFromBytes(content);
}

QStringList decodeTextLines(const QByteArray &content)
{
    const QString text = decodeText(content);
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != QLatin1Char('\n') && c != QLatin1Char('\r'))
            continue;
        lines << text.mid(start, i - start);
        if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines << text.mid(start);
    return lines;
}

QByteArray encodeTextLines(const QStringList &lines)
{
    QByteArray bytes;
    for (const QString &line : lines) {
        bytes += line.toUtf8();
        bytes += '\n';
    }
    return bytes;
}

Result<QByteArray> readFile(const QString &path)
{
    // Read through the system calls, so that a failure keeps its error number for the German reason.
    const int fd = ::open(pathToBytes(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return systemFailure(errno);
    }
    QByteArray content;
    char buffer[64 * 1024];
    while (true) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            return systemFailure(error);
        }
        if (n == 0) {
            break;
        }
        content.append(buffer, n);
    }
    ::close(fd);
    return content;
}

Result<QStringList> readLines(const QString &path)
{
    const Result<QByteArray> content = readFile(path);
    if (!content) {
        return Failure{content.reason()};
    }
    return decodeTextLines(*content);
}

Result<> writeUtf8Lines(const QString &path, const Utf8LineFeed &lines)
{
    constexpr std::size_t kChunk = 64 * 1024;
    return replaceFileAtomically(path, [&lines](const ByteSink &sink) {
        // a std::string: a million short appends cost less than to a QByteArray
        std::string chunk;
        chunk.reserve(kChunk + 4096);
        lines([&](QByteArrayView line) {
            chunk.append(line.data(), static_cast<std::size_t>(line.size()));
            chunk += '\n';
            if (chunk.size() >= kChunk) {
                sink(QByteArrayView(chunk.data(), static_cast<qsizetype>(chunk.size())));
                chunk.clear(); // keeps what was reserved
            }
        });
        sink(QByteArrayView(chunk.data(), static_cast<qsizetype>(chunk.size())));
    });
}

Result<> writeLines(const QString &path, const LineFeed &lines)
{
    return writeUtf8Lines(path, utf8FeedOf(lines));
}

Result<> writeLines(const QString &path, const QStringList &lines)
{
    return writeLines(path, feedOf(lines));
}

} // namespace textfile
