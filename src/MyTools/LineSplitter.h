// Cuts a captured byte stream into run-log lines: a line ends at CR or at LF, other control characters are
// dropped, each line is decoded as UTF-8 keeping any other byte (a name that is not UTF-8) as it is
// (MyTools/PathBytes), and a line may span any number of reads.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QStringList>

class LineSplitter {
public:
    // Takes the next read and returns the lines it completed, in order. Empty lines are not returned, so CR
    // LF ends a line once. The unfinished rest waits for the next call.
    QStringList feed(QByteArrayView bytes);

    // Returns the unfinished last line (when it holds anything) and starts afresh.
    QStringList finish();

private:
    void endLine(QStringList &out);

    QByteArray m_pending;
};
