/*
 * Turns a run's counts into robocopy's exit bitmask, and copies the shared atomic counters into a
 * plain Summary table.
 */
#include "robocopy/Summary.h"

#include "common/Companions.h"

namespace robo {

// Each bit is set by a count above zero. FilesCopied looks only at the Files row, the other bits
// at Files and Dirs, and Bytes never sets one. One copied file and one failed folder give
// FilesCopied | Failures.
int exitStatus(const Summary &summary)
{
    namespace bits = companion::copierstatus;
    int status = 0;
    if (summary.at(Files, Copied) > 0) {
        status |= bits::FilesCopied;
    }
    if (summary.at(Files, Extras) > 0 || summary.at(Dirs, Extras) > 0) {
        status |= bits::Extras;
    }
    if (summary.at(Files, Mismatch) > 0 || summary.at(Dirs, Mismatch) > 0) {
        status |= bits::Mismatches;
    }
    if (summary.at(Files, Failed) > 0 || summary.at(Dirs, Failed) > 0) {
        status |= bits::Failures;
    }
    return status;
}

Summary Counters::snapshot() const
{
    Summary summary;
    for (int row = 0; row < RowCount; ++row) {
        for (int column = 0; column < ColumnCount; ++column) {
            // m_counts is row-major, so (Files, Copied) sits at 1 * 6 + 1 = 7. Relaxed loads read
            // each cell on its own.
            summary.counts[row][column] =
                m_counts[row * ColumnCount + column].load(std::memory_order_relaxed);
        }
    }
    return summary;
}

} // namespace robo
