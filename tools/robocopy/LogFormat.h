// The text of robocopy's log: header, per-file and error lines and the summary table, in German. Pure
// functions.
#pragma once

#include "robocopy/Options.h"
#include "robocopy/Summary.h"

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace robo {

// "Samstag, 1. Mai 2021 14:05:09" in local time, whatever the locale.
std::string formatDateTime(std::time_t time);

// A byte count as robocopy shows it: exact below 1024, else with two decimals and k, m, g or t ("1,50 m").
std::string formatSize(std::uint64_t bytes);

// h:mm:ss
std::string formatDuration(std::int64_t seconds);

// The header block: separator, title, start time, source, destination, patterns and switches.
std::string formatHeader(const Options &options, std::string_view source, std::string_view destination,
                         std::time_t started);

// The summary block: the table of counts and times, then the end time.
std::string formatSummary(const Summary &summary, std::int64_t elapsedSeconds, std::int64_t waitSeconds,
                          std::time_t ended);

// "2021/05/01 14:05:09 FEHLER 13 (0x0000000D) <action> <path>" and the reason on a second line: the system's
// text for error, or the one given.
std::string formatError(std::time_t time, int error, std::string_view action, std::string_view path,
                        std::string_view reason = {});

// A per-file or per-folder line: label, size or count, and the path.
std::string formatEntry(std::string_view label, std::string_view amount, std::string_view path);

} // namespace robo
