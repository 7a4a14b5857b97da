// The counts of one robocopy run (the rows and columns of the log's summary table) and the exit status they
// give.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace robo {

enum Row : int { Dirs, Files, Bytes };
enum Column : int { Total, Copied, Skipped, Mismatch, Failed, Extras };
constexpr int RowCount = 3;
constexpr int ColumnCount = 6;

struct Summary {
    std::array<std::array<std::uint64_t, ColumnCount>, RowCount> counts{};

    std::uint64_t at(Row row, Column column) const { return counts[row][column]; }
};

// robocopy's bitmask (companion::copierstatus): files copied, extra files or folders, mismatches, failures. 0
// means nothing to do.
int exitStatus(const Summary &summary);

// The same counts, safe to add to from several threads.
class Counters {
public:
    void add(Row row, Column column, std::uint64_t amount = 1)
    {
        m_counts[static_cast<int>(row) * ColumnCount + static_cast<int>(column)].fetch_add(
            amount, std::memory_order_relaxed);
    }
    Summary snapshot() const;

private:
    std::array<std::atomic<std::uint64_t>, RowCount * ColumnCount> m_counts{};
};

} // namespace robo
