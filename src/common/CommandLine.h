// Windows command-line rules (those of CommandLineToArgvW) for the command strings that the run builds and
// that the companion programs take apart. Plain C++ so that the small tools can use it without Qt.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace cmdline {

// Splits a parameter text into arguments: blanks and tabs separate, double quotes group, 2n backslashes
// before a quote give n backslashes and the quote acts, 2n+1 give n backslashes and a literal quote, other
// backslashes are literal; "" inside a quoted part gives a literal quote and ends the quoted part. No other
// character has a meaning. These are CommandLineToArgvW's rules for every argument but the program name.
std::vector<std::string> splitCommandLine(std::string_view text);

// Quotes one argument so that splitCommandLine gives it back unchanged. An argument without blank, tab or
// double quote (and not empty) is returned exactly as it is, unless always asks for the quotes.
std::string quoteArgument(std::string_view arg, bool always = false);

// Quotes each argument and joins them with one blank: splitCommandLine(joinCommandLine(v)) == v.
std::string joinCommandLine(const std::vector<std::string> &args);

} // namespace cmdline
