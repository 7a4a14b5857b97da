/*
 * Splits and builds Windows-style command lines. splitCommandLine follows the backslash and quote
 * rules of CommandLineToArgvW. quoteArgument produces text that splitCommandLine turns back into
 * the same argument. joinCommandLine quotes each argument and joins the results with blanks.
 */
#include "common/CommandLine.h"

namespace cmdline {

std::vector<std::string> splitCommandLine(std::string_view text)
{
    std::vector<std::string> args;
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (true) {
        while (i < n && (text[i] == ' ' || text[i] == '\t')) {
            ++i;
        }
        // Trailing blanks give no extra argument, and empty text gives none at all, while a quoted
        // "" still yields an empty argument.
        if (i >= n) {
            break;
        }
        std::string arg;
        bool quoted = false;
        while (i < n) {
            const char c = text[i];
            if (!quoted && (c == ' ' || c == '\t')) {
                break;
            }
            if (c == '\\') {
                std::size_t slashes = 0;
                while (i < n && text[i] == '\\') {
                    ++slashes;
                    ++i;
                }
                // 2n backslashes before a quote give n backslashes and leave the quote to toggle
                // quoting; 2n+1 give n and a literal quote. Backslashes elsewhere stay literal, so
                // "C:\dir\" as unquoted text keeps both backslashes.
                if (i < n && text[i] == '"') {
                    arg.append(slashes / 2, '\\');
                    if (slashes % 2 == 1) {
                        arg += '"';
                        ++i;
                    }
                } else {
                    arg.append(slashes, '\\');
                }
                continue;
            }
            if (c == '"') {
                if (quoted && i + 1 < n && text[i + 1] == '"') {
                    // "" inside quotes stands for one literal quote and, as CommandLineToArgvW reads it, also
                    // ends the quoted part: "a""b c" gives a"b and c
                    arg += '"';
                    quoted = false;
                    i += 2;
                    continue;
                }
                // Quoted and unquoted parts join into one argument: a"b c"d gives "ab cd".
                quoted = !quoted;
                ++i;
                continue;
            }
            arg += c;
            ++i;
        }
        args.push_back(std::move(arg));
    }
    return args;
}

std::string quoteArgument(std::string_view arg, bool always)
{
    // An empty argument is always quoted, since bare it would vanish on splitting.
    if (!always && !arg.empty() && arg.find_first_of(" \t\"") == std::string_view::npos) {
        return std::string(arg);
    }
    std::string out = "\"";
    std::size_t slashes = 0;
    for (const char c : arg) {
        if (c == '\\') {
            ++slashes;
            continue;
        }
        if (c == '"') {
            // backslashes before a quote are doubled, and the quote itself escaped
            out.append(2 * slashes + 1, '\\');
            out += '"';
        } else {
            out.append(slashes, '\\');
            out += c;
        }
        slashes = 0;
    }
    // backslashes before the closing quote are doubled so that it still closes
    out.append(2 * slashes, '\\');
    out += '"';
    return out;
}

std::string joinCommandLine(const std::vector<std::string> &args)
{
    std::string out;
    for (const auto &arg : args) {
        if (!out.empty()) {
            out += ' ';
        }
        out += quoteArgument(arg);
    }
    return out;
}

} // namespace cmdline
