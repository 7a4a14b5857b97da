#include "winrar/CentralRecords.h"

#include "winrar/ZipDirectory.h"
#include "winrar/ZipRecords.h"

#include <algorithm>
#include <cstring>

namespace winrar {
namespace {

constexpr std::size_t kPiece = 1 << 20;
constexpr std::size_t kFixed = 46;

} // namespace

// Keeps the unread bytes and reads on until needed bytes are there (or the directory ends).
bool CentralRecords::fill(std::size_t needed)
{
    const std::size_t held = m_buffer.size() - m_at;
    if (held >= needed) {
        return true;
    }
    if (m_end - m_next < needed - held) {
        return false;
    }
    if (held > 0) {
        std::memmove(m_buffer.data(), m_buffer.data() + m_at, held);
    }
    const auto more =
        static_cast<std::size_t>(std::min<std::uint64_t>(std::max(needed - held, kPiece), m_end - m_next));
    m_buffer.resize(held + more);
    m_at = 0;
    if (!preadExact(m_fd, m_next, m_buffer.data() + held, more)) {
        m_buffer.resize(held);
        m_error = true;
        return false;
    }
    m_next += more;
    return true;
}

bool CentralRecords::next(std::string_view &record)
{
    if (m_error || (m_at == m_buffer.size() && m_next == m_end)) {
        return false;
    }
    if (!fill(kFixed) || le32(m_buffer.data() + m_at) != kCentralRecordSignature) {
        m_error = true;
        return false;
    }
    const std::size_t size = centralRecordSize(m_buffer.data() + m_at);
    if (!fill(size)) {
        m_error = true;
        return false;
    }
    record = {reinterpret_cast<const char *>(m_buffer.data() + m_at), size};
    m_at += size;
    return true;
}

} // namespace winrar
