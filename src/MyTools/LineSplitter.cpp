#include "MyTools/LineSplitter.h"

#include "MyTools/PathBytes.h"
#include "MyTools/WordScan.h"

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

void LineSplitter::feed(QByteArrayView bytes, const Take &take)
{
    const char *data = bytes.data();
    const qsizetype size = bytes.size();
    for (qsizetype i = 0; i < size;) {
        // The plain run up to the next control byte is taken whole: most output holds nothing else.
        qsizetype end = i;
        while (end + qsizetype(wordscan::kBytes) <= size &&
               !wordscan::anyControlByte(wordscan::load(data + end))) {
            end += qsizetype(wordscan::kBytes);
        }
        while (end < size && !isDropped(data[end])) {
            ++end;
        }
        const bool ends = end < size && isLineEnd(data[end]);
        if (ends && m_pending.isEmpty()) {
            // a whole line in this read: decoded where it lies
            if (end > i) {
                take(pathFromBytes(QByteArrayView(data + i, end - i)));
            }
        } else {
            m_pending.append(data + i, end - i);
            if (ends) {
                endLine(take);
            }
        }
        // Bytes below 32 never occur inside a UTF-8 sequence, so dropping them cannot split a character.
        i = end + 1;
    }
}

void LineSplitter::finish(const Take &take)
{
    endLine(take);
}

void LineSplitter::endLine(const Take &take)
{
    if (!m_pending.isEmpty()) {
        take(pathFromBytes(m_pending));
        m_pending.clear();
    }
}
