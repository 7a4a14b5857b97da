/*
 * Builds the German log text as plain strings: the header block, per-entry and error lines, and
 * the summary table, whose columns are sized from their own titles. Alignment relies on
 * displayWidth counting screen columns rather than bytes, so labels with umlauts line up. Dates
 * come from fixed German name tables, not from the locale.
 */
#include "robocopy/LogFormat.h"

#include "common/SystemErrorText.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace robo {

namespace {

const std::string kRule(78, '-');

// Width on screen: UTF-8 continuation bytes take no column.
std::size_t displayWidth(std::string_view text)
{
    std::size_t width = 0;
    for (const char c : text) {
        // Bytes of the form 10xxxxxx continue a UTF-8 sequence; e.g. "Übersprungen" is 13 bytes
        // but 12 columns.
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
            ++width;
        }
    }
    return width;
}

std::string padLeft(std::string_view text, std::size_t width)
{
    const std::size_t shown = displayWidth(text);
    return std::string(shown < width ? width - shown : 0, ' ') + std::string(text);
}

std::string labelled(std::string_view label, std::string_view value)
{
    return padLeft(label, 11) + " : " + std::string(value) + "\n";
}

constexpr std::array<std::string_view, ColumnCount> kColumns = {
    "Insgesamt", "Kopiert", "Übersprungen", "Keine Übereinstimmung", "FEHLER", "Extras"};
constexpr std::size_t kLabelWidth = 11;

std::size_t columnWidth(int column)
{
    // Each column is its title plus three blanks, so a value right-aligns under it: "Kopiert"
    // gives 10.
    return displayWidth(kColumns[column]) + 3;
}

std::string tableRow(std::string_view label, const std::array<std::string, ColumnCount> &cells)
{
    // The title row has no label, and two blanks stand in for " :" so its columns start where the
    // data rows' columns do.
    std::string line = padLeft(label, kLabelWidth) + (label.empty() ? "  " : " :");
    for (int column = 0; column < ColumnCount; ++column) {
        line += padLeft(cells[column], columnWidth(column));
    }
    // cells left empty leave trailing blanks behind
    line.erase(line.find_last_not_of(' ') + 1);
    return line + "\n";
}

} // namespace

std::string formatDateTime(std::time_t time)
{
    static constexpr std::array<const char *, 7> days = {"Sonntag",    "Montag",  "Dienstag", "Mittwoch",
                                                         "Donnerstag", "Freitag", "Samstag"};
    static constexpr std::array<const char *, 12> months = {"Januar",    "Februar", "März",     "April",
                                                            "Mai",       "Juni",    "Juli",     "August",
                                                            "September", "Oktober", "November", "Dezember"};
    std::tm local{};
    // localtime_r sets tm_wday to 0 for Sunday and tm_mon to 0 for January, which match the
    // indexes of both tables.
    localtime_r(&time, &local);
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "%s, %d. %s %d %02d:%02d:%02d", days[local.tm_wday], local.tm_mday,
                  months[local.tm_mon], local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec);
    return buffer;
}

std::string formatSize(std::uint64_t bytes)
{
    if (bytes < 1024) {
        return std::to_string(bytes);
    }
    static constexpr std::array<char, 5> units = {'k', 'm', 'g', 't', 'p'};
    double value = static_cast<double>(bytes) / 1024.0;
    std::size_t unit = 0;
    // Divides until the value is under 1024 or the last unit is reached. 3 GiB goes 3145728 k,
    // 3072 m, 3 g and gives "3,00 g"; beyond p the number simply grows.
    while (value >= 1024.0 && unit + 1 < units.size()) {
        value /= 1024.0;
        ++unit;
    }
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.2f %c", value, units[unit]);
    std::string text = buffer;
    // The decimal point from %.2f becomes a comma: 1536 bytes gives "1.50 k", then "1,50 k".
    text[text.find('.')] = ',';
    return text;
}

std::string formatDuration(std::int64_t seconds)
{
    char buffer[32];
    // Hours are not wrapped: 3725 seconds gives 1:02:05, and 90000 gives 25:00:00.
    std::snprintf(buffer, sizeof buffer, "%lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
    return buffer;
}

std::string formatHeader(const Options &options, std::string_view source, std::string_view destination,
                         std::time_t started)
{
    std::string patterns;
    for (const auto &pattern : options.patterns) {
        // Patterns are joined by single blanks; if none are given, *.* is shown.
        patterns += patterns.empty() ? pattern : " " + pattern;
    }
    if (patterns.empty()) {
        patterns = "*.*";
    }
    std::string text = kRule + "\n   robocopy  ::  Ordnerkopie für Sicherung\n" + kRule + "\n\n";
    text += labelled("Gestartet", formatDateTime(started));
    text += labelled("Quelle", source);
    text += labelled("Ziel", destination) + "\n";
    text += labelled("Dateien", patterns) + "\n";
    text += labelled("Optionen", patterns + " " + options.switchText) + "\n";
    return text + kRule + "\n\n";
}

std::string formatSummary(const Summary &summary, std::int64_t elapsedSeconds, std::int64_t waitSeconds,
                          std::time_t ended)
{
    std::string text = "\n" + kRule + "\n\n";
    std::array<std::string, ColumnCount> cells;
    for (int column = 0; column < ColumnCount; ++column) {
        cells[column] = std::string(kColumns[column]);
    }
    text += tableRow("", cells);
    static constexpr std::array<std::string_view, RowCount> rows = {"Verz.", "Dateien", "Bytes"};
    for (int row = 0; row < RowCount; ++row) {
        for (int column = 0; column < ColumnCount; ++column) {
            const std::uint64_t value = summary.counts[row][column];
            // The Bytes row shows sizes with units, the other rows exact counts.
            cells[column] = row == Bytes ? formatSize(value) : std::to_string(value);
        }
        text += tableRow(rows[row], cells);
    }
    // Workers wait side by side, so their waits can add up to more than the run took.
    const std::int64_t waited = std::min(waitSeconds, elapsedSeconds);
    // The time row reuses the columns: total, total minus waiting, two blanks, waiting under the
    // failures column, and zero under extras. For example, 100 s elapsed and 130 s of waits give
    // 0:01:40, 0:00:00, 0:01:40, 0:00:00.
    cells = {formatDuration(elapsedSeconds),
             formatDuration(elapsedSeconds - waited),
             "",
             "",
             formatDuration(waited),
             formatDuration(0)};
    text += tableRow("Zeiten", cells);
    text += labelled("Beendet", formatDateTime(ended));
    return text;
}

std::string formatError(std::time_t time, int error, std::string_view action, std::string_view path,
                        std::string_view reason)
{
    std::tm local{};
    localtime_r(&time, &local);
    char stamp[80];
    // The error appears in decimal and as eight hex digits: 13 gives "FEHLER 13 (0x0000000D)".
    std::snprintf(stamp, sizeof stamp, "%04d/%02d/%02d %02d:%02d:%02d FEHLER %d (0x%08X) ",
                  local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                  local.tm_sec, error, static_cast<unsigned>(error));
    // An empty reason falls back to the system's text for the error number; either way, a period
    // ends the second line.
    return stamp + std::string(action) + " " + std::string(path) + "\n" +
           (reason.empty() ? common::systemErrorText(error) : std::string(reason)) + ".\n";
}

std::string formatEntry(std::string_view label, std::string_view amount, std::string_view path)
{
    // Label and amount are right-aligned in 26 and 14 columns, followed by four blanks and the
    // path.
    return padLeft(label, 26) + padLeft(amount, 14) + "    " + std::string(path) + "\n";
}

} // namespace robo
