#include "robocopy/Summary.h"

namespace robo {

int exitStatus(const Summary &summary)
{
    int status = 0;
    if (summary.at(Files, Copied) > 0) {
        status |= 1;
    }
    if (summary.at(Files, Extras) > 0 || summary.at(Dirs, Extras) > 0) {
        status |= 2;
    }
    if (summary.at(Files, Mismatch) > 0 || summary.at(Dirs, Mismatch) > 0) {
        status |= 4;
    }
    if (summary.at(Files, Failed) > 0 || summary.at(Dirs, Failed) > 0) {
        status |= 8;
    }
    return status;
}

Summary Counters::snapshot() const
{
    Summary summary;
    for (int row = 0; row < RowCount; ++row) {
        for (int column = 0; column < ColumnCount; ++column) {
            summary.counts[row][column] =
                m_counts[row * ColumnCount + column].load(std::memory_order_relaxed);
        }
    }
    return summary;
}

} // namespace robo
