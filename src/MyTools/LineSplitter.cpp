#include "MyTools/LineSplitter.h"

#include "MyTools/PathBytes.h"

namespace {

bool isLineEnd(char ch)
{
    return ch == '\r' || ch == '\n';
}

bool isDropped(char ch)
{
    return static_cast<unsigned char>(ch) < 32;
}

} // namespace

QStringList LineSplitter::feed(QByteArrayView bytes)
{
    QStringList lines;
    const char *data = bytes.data();
    const qsizetype size = bytes.size();
    for (qsizetype i = 0; i < size;) {
        // The plain run up to the next control byte is taken whole: most output holds nothing else.
        qsizetype end = i;
        while (end < size && !isDropped(data[end])) {
            ++end;
        }
        if (end > i) {
            m_pending.append(data + i, end - i);
        }
        if (end < size && isLineEnd(data[end])) {
            endLine(lines);
        }
        // Bytes below 32 never occur inside a UTF-8 sequence, so dropping them cannot split a character.
        i = end + 1;
    }
    return lines;
}

QStringList LineSplitter::finish()
{
    QStringList lines;
    endLine(lines);
    return lines;
}

void LineSplitter::endLine(QStringList &out)
{
    if (!m_pending.isEmpty()) {
        out << pathFromBytes(m_pending);
        m_pending.clear();
    }
}
