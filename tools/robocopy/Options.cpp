/*
 * Parses robocopy's command line with one table of switches, which both the parser and the usage
 * text read. parseOptions looks up each argument with findSwitch, lets the entry's apply function
 * store its value in Options, and echoes it into switchText for the log header. Arguments that
 * name no switch become SRC, DST and file patterns, or excluded folders after /XD. The first bad
 * value or unknown switch ends parsing, leaving a German message in ParseResult.error.
 */
#include "robocopy/Options.h"

#include <algorithm>
#include <cctype>
#include <ostream>

namespace robo {

namespace {

// A Flag matches only its exact name; Number, Text and List match by prefix, and the text after
// the name is the value passed to apply.
enum class Kind { Flag, Number, Text, List };

struct Switch {
    const char *name; // with "/", and with ":" when it takes a value
    Kind kind;
    const char *help;
    std::function<bool(Options &, const std::string &)> apply; // false: the value is not acceptable
};

bool setNumber(int &target, const std::string &value, int maximum)
{
    // Allowing at most seven digits keeps stoi within int and rules out signs and blanks: "0500"
    // sets 500, while "-1" and "" are refused.
    if (value.empty() || value.size() > 7 || !std::all_of(value.begin(), value.end(), ::isdigit)) {
        return false;
    }
    const int number = std::stoi(value);
    // With a maximum of 3600, /W:3601 fails here and the target keeps its old value.
    if (number > maximum) {
        return false;
    }
    target = number;
    return true;
}

bool setCopyFlags(Options &options, const std::string &flags)
{
    std::string upper;
    for (const char c : flags) {
        upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    // Owner, security and auditing data are not kept on Linux; data must always be copied.
    if (upper.find('D') == std::string::npos || upper.find_first_not_of("DAT") != std::string::npos) {
        return false;
    }
    // After the check above, only A and T matter: "dt" keeps times but not permission bits, while
    // "AT" (no D) and "DS" were already refused.
    options.keepMode = upper.find('A') != std::string::npos;
    options.keepTimes = upper.find('T') != std::string::npos;
    return true;
}

const std::vector<Switch> &switchTable()
{
    // Built on first use and kept for the program's life; findSwitch returns the first entry that
    // matches.
    static const std::vector<Switch> table = {
        {"/S", Kind::Flag, "Unterverzeichnisse kopieren, leere nicht",
         [](Options &o, const std::string &) {
             // Assigning true and returning it makes each flag's apply succeed.
             return o.subdirs = true;
         }},
        {"/E", Kind::Flag, "Unterverzeichnisse kopieren, auch leere",
         [](Options &o, const std::string &) {
             return o.emptyDirs = true;
         }},
        {"/LEV:", Kind::Number, "nur die obersten n Ebenen der Quelle kopieren",
         [](Options &o, const std::string &v) {
             // /LEV:0 is refused here, although a levels value of 0 means no limit.
             return setNumber(o.levels, v, 1000000) && o.levels > 0;
         }},
        {"/XO", Kind::Flag, "ältere Dateien ausschließen (Quelle älter als Ziel)",
         [](Options &o, const std::string &) {
             return o.excludeOlder = true;
         }},
        {"/XD", Kind::List, "Ordner ausschließen: ein Pfad (mit \"/\") oder ein Namensmuster",
         [](Options &, const std::string &) {
             // /XD itself stores nothing; parseOptions collects the folders that follow it.
             return true;
         }},
        {"/XJ", Kind::Flag, "symbolische Links ausschließen",
         [](Options &o, const std::string &) {
             return o.excludeLinks = true;
         }},
        {"/L", Kind::Flag, "nur auflisten, nichts kopieren",
         [](Options &o, const std::string &) {
             return o.listOnly = true;
         }},
        {"/ZB", Kind::Flag,
         "neustartbarer Modus (Dateien werden immer über einen temporären Namen geschrieben)",
         [](Options &, const std::string &) {
             // /ZB is accepted and echoed into the header, but it sets no option.
             return true;
         }},
        {"/COPY:", Kind::Text, "zu kopierende Dateiinformationen: D=Daten, A=Rechte, T=Zeitstempel",
         [](Options &o, const std::string &v) {
             return setCopyFlags(o, v);
         }},
        {"/R:", Kind::Number, "Anzahl der Wiederholungen bei Fehlern (Standard 1)",
         [](Options &o, const std::string &v) {
             return setNumber(o.retries, v, 1000000);
         }},
        {"/W:", Kind::Number, "Wartezeit zwischen Wiederholungen in Sekunden (Standard 1)",
         [](Options &o, const std::string &v) {
             return setNumber(o.waitSeconds, v, 3600);
         }},
        {"/LOG:", Kind::Text, "Protokoll in Datei schreiben (ersetzt sie)",
         [](Options &o, const std::string &v) {
             // The last /LOG: or /LOG+: given sets both the file and appendLog; an empty name is
             // refused.
             o.appendLog = false;
             o.logFile = v;
             return !v.empty();
         }},
        {"/LOG+:", Kind::Text, "Protokoll an Datei anhängen",
         [](Options &o, const std::string &v) {
             o.appendLog = true;
             o.logFile = v;
             return !v.empty();
         }},
        {"/TEE", Kind::Flag, "Protokoll auch auf der Standardausgabe",
         [](Options &o, const std::string &) {
             return o.tee = true;
         }},
        {"/NP", Kind::Flag, "keinen Fortschritt in Prozent anzeigen",
         [](Options &o, const std::string &) {
             return o.noProgress = true;
         }},
        {"/NFL", Kind::Flag, "keine Dateinamen protokollieren",
         [](Options &o, const std::string &) {
             return o.noFileList = true;
         }},
        {"/NDL", Kind::Flag, "keine Verzeichnisnamen protokollieren",
         [](Options &o, const std::string &) {
             return o.noDirList = true;
         }},
        {"/NJH", Kind::Flag, "keinen Protokollkopf schreiben",
         [](Options &o, const std::string &) {
             return o.noHeader = true;
         }},
        {"/NJS", Kind::Flag, "keine Zusammenfassung schreiben",
         [](Options &o, const std::string &) {
             return o.noSummary = true;
         }},
    };
    return table;
}

std::string upperCase(const std::string &text)
{
    std::string out = text;
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return out;
}

// The table entry that arg spells, or nullptr. A switch with a value matches by its prefix.
const Switch *findSwitch(const std::string &arg)
{
    const std::string upper = upperCase(arg);
    for (const Switch &entry : switchTable()) {
        const std::string name = entry.name;
        // Flags must equal the name, so "/L" does not swallow "/LEV:3". Valued switches match as
        // prefixes, so "/r:5" finds /R: with the value "5".
        if (entry.kind == Kind::Flag ? upper == name : upper.rfind(name, 0) == 0) {
            return &entry;
        }
    }
    return nullptr;
}

void addSwitchText(Options &options, const Switch &entry, const std::string &arg)
{
    if (entry.kind == Kind::Text && std::string(entry.name).rfind("/LOG", 0) == 0) {
        return;
    }
    const std::size_t nameLength = std::string(entry.name).size();
    const std::string value = arg.substr(nameLength);
    // Text values are upper-cased, while numbers and list values are kept as typed: "/copy:dt"
    // shows as "/COPY:DT", and "/r:03" as "/R:03".
    const std::string text = entry.name + (entry.kind == Kind::Text ? upperCase(value) : value);
    options.switchText += options.switchText.empty() ? text : " " + text;
}

} // namespace

int Options::maxDepth() const
{
    // Without /S or /E, only SRC itself is copied, whatever /LEV: says.
    if (!subdirs && !emptyDirs) {
        return 1;
    }
    return levels;
}

ParseResult parseOptions(const std::vector<std::string> &args, const ExistsFunction &exists)
{
    ParseResult result;
    Options &options = result.options;
    std::vector<std::string> positional;
    bool retriesGiven = false;
    bool waitGiven = false;
    bool excluding = false; // after /XD
    for (const std::string &arg : args) {
        // "/?" ends parsing at once, so later arguments are not checked.
        if (arg == "/?") {
            result.help = true;
            return result;
        }
        const Switch *entry = findSwitch(arg);
        // While excluding, any non-empty argument that is not a switch is an excluded folder, even
        // one starting with "/" that does not exist, and it is echoed into switchText.
        if (excluding && entry == nullptr && !arg.empty()) {
            options.excludedDirs.push_back(arg);
            options.switchText += " " + arg;
            continue;
        }
        // Any switch or positional argument ends the /XD list; another /XD starts it again.
        excluding = entry != nullptr && entry->kind == Kind::List;
        if (entry != nullptr) {
            const std::string value = arg.substr(std::string(entry->name).size());
            if (!entry->apply(options, value)) {
                result.error = "Ungültiger Wert in der Option \"" + arg + "\".";
                return result;
            }
            // Remembered so that the defaults /R:1 and /W:1 are added to switchText only when they
            // were not given.
            retriesGiven = retriesGiven || std::string(entry->name) == "/R:";
            waitGiven = waitGiven || std::string(entry->name) == "/W:";
            addSwitchText(options, *entry, arg);
            continue;
        }
        // An argument that starts with a slash and has no further slash is an unknown switch
        // unless exists finds it. "/srv" on a host that has /srv is a path, "/foo" without it is
        // an error, and "/foo/" always passes.
        if (arg.size() > 1 && arg[0] == '/' && arg.find('/', 1) == std::string::npos && !exists(arg)) {
            result.error =
                "Unbekannte Option \"" + arg +
                "\". (Ein noch nicht vorhandener Ordner direkt unter \"/\" wird mit einem \"/\" am "
                "Ende geschrieben.)";
            return result;
        }
        positional.push_back(arg);
    }
    // An empty argument in the SRC or DST position counts as not given.
    if (positional.empty() || positional[0].empty()) {
        result.error = "Kein Quellverzeichnis angegeben.";
        return result;
    }
    if (positional.size() < 2 || positional[1].empty()) {
        result.error = "Kein Zielverzeichnis angegeben.";
        return result;
    }
    options.source = positional[0];
    options.destination = positional[1];
    for (std::size_t i = 2; i < positional.size(); ++i) {
        // Patterns are bare names: any slash, or an empty string, is refused.
        if (positional[i].find('/') != std::string::npos || positional[i].empty()) {
            result.error = "Ungültiges Dateimuster \"" + positional[i] + "\".";
            return result;
        }
        options.patterns.push_back(positional[i]);
    }
    if (!retriesGiven) {
        options.switchText += options.switchText.empty() ? "/R:1" : " /R:1";
    }
    if (!waitGiven) {
        // switchText holds a /R: switch by now, either given or just added, so the leading blank
        // always separates the two.
        options.switchText += " /W:1";
    }
    return result;
}

void writeUsage(std::ostream &out)
{
    out << "Aufruf: robocopy QUELLE ZIEL [DATEIMUSTER...] [OPTIONEN]\n"
           "Kopiert den Inhalt von QUELLE nach ZIEL. Gleiche Dateien (Größe und Änderungszeit) werden\n"
           "übersprungen, zusätzliche Dateien im Ziel bleiben erhalten.\n\nOptionen (Groß-/Kleinschreibung "
           "egal):\n";
    for (const Switch &entry : switchTable()) {
        std::string name = entry.name;
        // Placeholders after the name show the kind of value: "/R:n", "/COPY:DAT", "/LOG:DATEI",
        // "/XD ORDNER...".
        if (entry.kind == Kind::Number) {
            name += "n";
        } else if (entry.kind == Kind::Text) {
            name += name.rfind("/LOG", 0) == 0 ? "DATEI" : "DAT";
        } else if (entry.kind == Kind::List) {
            name += " ORDNER...";
        }
        // Names are padded to 14 columns, with at least one blank when longer.
        out << "  " << name << std::string(name.size() < 14 ? 14 - name.size() : 1, ' ') << entry.help
            << '\n';
    }
    out << "\nExit-Status (Bitmaske): 0 nichts zu tun, 1 Dateien kopiert, 2 zusätzliche Dateien im Ziel,\n"
           "4 keine Übereinstimmung (Datei gegen Ordner), 8 Fehler, 16 schwerer Fehler. Ab 8 ist die Kopie\n"
           "fehlgeschlagen.\n";
}

} // namespace robo
