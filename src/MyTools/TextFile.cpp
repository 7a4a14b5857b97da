#include "MyTools/TextFile.h"

#include "MyTools/AtomicFile.h"

#include <QFile>
#include <QStringDecoder>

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
    if (startsWith({0xEF, 0xBB, 0xBF}))
        return QString::fromUtf8(content.mid(3));
    if (startsWith({0xFF, 0xFE}) || startsWith({0xFE, 0xFF})) {
        // The decoder for an unspecified UTF-16 reads the mark itself and drops it.
        QStringDecoder decoder(QStringConverter::Utf16);
        return decoder.decode(content);
    }
    return QString::fromUtf8(content);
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

bool readLines(const QString &path, QStringList *lines, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return false;
    }
    const QByteArray content = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        *error = file.errorString();
        return false;
    }
    *lines = decodeTextLines(content);
    return true;
}

bool writeLines(const QString &path, const QStringList &lines, QString *error)
{
    return replaceFileAtomically(path, encodeTextLines(lines), error);
}

} // namespace textfile
