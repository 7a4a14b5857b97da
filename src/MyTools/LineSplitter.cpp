#include "MyTools/LineSplitter.h"

#include "MyTools/PathBytes.h"

QStringList LineSplitter::feed(QByteArrayView bytes)
{
    QStringList lines;
    for (const char ch : bytes) {
        const auto byte = static_cast<unsigned char>(ch);
        if (byte == '\r' || byte == '\n') {
            endLine(lines);
        } else if (byte >= 32) {
            m_pending.append(ch);
        }
        // Bytes below 32 never occur inside a UTF-8 sequence, so dropping them cannot split a character.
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
