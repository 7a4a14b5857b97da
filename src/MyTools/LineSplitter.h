// Cuts a captured byte stream into run-log lines: a line ends at CR or at LF, other control characters are
// dropped, each line is decoded as UTF-8 keeping any other byte (a name that is not UTF-8) as it is
// (MyTools/PathBytes), and a line may span any number of reads.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <functional>

class LineSplitter {
public:
    using Take = std::function<void(const QString &line)>;

    // Takes the next read and gives take the lines it completed, in order. Empty lines are not given, so CR
    // LF ends a line once. The unfinished rest waits for the next call.
    void feed(QByteArrayView bytes, const Take &take);

    // Gives take the unfinished last line (when it holds anything) and starts afresh.
    void finish(const Take &take);

private:
    void endLine(const Take &take);

    QByteArray m_pending;
};
