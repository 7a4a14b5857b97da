// The run log's lines where no window holds them (sicherung --run): a run may add a line for each of a
// million files, so the lines wait in an unnamed temporary file, not in memory, until Copylog.txt is written
// from them. Should no temporary file be possible (no writable temporary folder, a full disk), the lines from
// there on stay in memory: the log is never cut short.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <cstdint>
#include <functional>
#include <string>

class LogSpool {
public:
    // The temporary file goes to folder (TMPDIR, else /tmp, when empty).
    explicit LogSpool(const QByteArray &folder = {});
    ~LogSpool();
    LogSpool(const LogSpool &) = delete;
    LogSpool &operator=(const LogSpool &) = delete;

    void clear();
    // One line as UTF-8 (a run-log line is valid UTF-8, see shownText).
    void append(QByteArrayView line);
    // Gives each line to take, in the order they were appended.
    void forEach(const std::function<void(const QString &line)> &take) const;
    // The same with each line's UTF-8 bytes, as they were appended.
    void forEachUtf8(const std::function<void(QByteArrayView line)> &take) const;
    // Whether the lines are kept in the temporary file (false: in memory).
    bool spooled() const { return m_fd >= 0; }

private:
    void writeBuffer() const;

    QByteArray m_folder;
    mutable int m_fd = -1;
    // records not yet in the file; a std::string, whose short appends cost less than QByteArray's here
    mutable std::string m_buffer;
    mutable std::uint64_t m_fileSize = 0; // bytes of whole records in the file
    mutable QList<QByteArray> m_memory;   // the lines after the file could take no more
};
