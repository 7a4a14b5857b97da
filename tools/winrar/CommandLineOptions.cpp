#include "winrar/CommandLineOptions.h"

#include "winrar/TestCommand.h"

#include <algorithm>
#include <ostream>

namespace winrar {
namespace {

struct CommandEntry {
    const char *name;
    const char *help;
    Command command;
    std::size_t operands;
};

struct SwitchEntry {
    const char *name;
    const char *help;
    bool UpdateRequest::*flag;
};

constexpr CommandEntry kCommands[] = {
    {"u", "Dateien hinzufügen und Einträge ersetzen, deren Datei sich seit dem Packen geändert hat",
     Command::Update, 2},
    {"t", "Archiv prüfen: jeden Eintrag entpacken und seine CRC-32 vergleichen", Command::Test, 1},
};

constexpr SwitchEntry kSwitches[] = {
    {"-u", "nur neue und neuere Dateien aufnehmen, keine ältere Fassung", &UpdateRequest::newerOnly},
    {"-as", "Einträge löschen, die nicht mehr ausgewählt sind", &UpdateRequest::syncDeletes},
    {"-r", "Unterordner einschließen", &UpdateRequest::recurse},
};

std::string lowered(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return text;
}

ParsedCommand failure(std::string error)
{
    ParsedCommand result;
    result.error = std::move(error);
    return result;
}

} // namespace

ParsedCommand parseCommand(const std::vector<std::string> &args)
{
    if (args.empty()) {
        return failure("Kein Befehl angegeben.");
    }
    const std::string name = lowered(args[0]);
    const auto command = std::find_if(std::begin(kCommands), std::end(kCommands),
                                      [&](const CommandEntry &entry) { return name == entry.name; });
    if (command == std::end(kCommands)) {
        return failure("Unbekannter Befehl \"" + args[0] + "\".");
    }
    ParsedCommand result;
    result.command = command->command;
    std::vector<std::string> operands;
    bool switchesEnded = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string &arg = args[i];
        if (switchesEnded || !operands.empty() || arg.size() < 2 || arg[0] != '-') {
            operands.push_back(arg);
            continue;
        }
        if (arg == "--") {
            switchesEnded = true;
            continue;
        }
        if (arg.size() > 2 && lowered(arg.substr(0, 2)) == "-x") {
            result.request.excluded.push_back(arg.substr(2));
            continue;
        }
        const auto found = std::find_if(std::begin(kSwitches), std::end(kSwitches),
                                        [&](const SwitchEntry &s) { return lowered(arg) == s.name; });
        if (found == std::end(kSwitches)) {
            return failure("Unbekannter Schalter \"" + arg + "\".");
        }
        result.request.*(found->flag) = true;
    }
    if (operands.size() != command->operands ||
        std::any_of(operands.begin(), operands.end(), [](const std::string &o) { return o.empty(); })) {
        if (operands.size() > command->operands) {
            return failure("Zu viele Angaben nach dem Archiv.");
        }
        return failure(command->operands == 1 ? "Archiv fehlt." : "Archiv oder Quelle fehlt.");
    }
    const std::string &archive = operands[0];
    if (result.command == Command::Test) {
        result.request.archive = archive;
        result.ok = true;
        return result;
    }
    if (archive.size() < 5 || lowered(archive.substr(archive.size() - 4)) != ".zip" ||
        archive.back() == '/') {
        return failure("Das Archiv muss eine .zip-Datei sein: \"" + archive + "\".");
    }
    result.request.archive = archive;
    const std::string &source = operands[1];
    const auto slash = source.rfind('/');
    if (slash == std::string::npos) {
        result.request.folder = ".";
        result.request.mask = source;
    } else {
        result.request.folder = slash == 0 ? "/" : source.substr(0, slash);
        result.request.mask = source.substr(slash + 1);
    }
    if (result.request.mask.empty()) {
        result.request.mask = "*";
    }
    result.ok = true;
    return result;
}

std::string usageText()
{
    std::string text = "Aufruf: WinRar.exe u [Schalter] ARCHIV.zip ORDNER/MASKE\n"
                       "       WinRar.exe t ARCHIV.zip\n\nBefehle:\n";
    for (const CommandEntry &entry : kCommands) {
        text += "  " + std::string(entry.name) +
                std::string(6 - std::char_traits<char>::length(entry.name), ' ') + entry.help + "\n";
    }
    text += "\nSchalter:\n";
    for (const SwitchEntry &entry : kSwitches) {
        text += "  " + std::string(entry.name) +
                std::string(6 - std::char_traits<char>::length(entry.name), ' ') + entry.help + "\n";
    }
    text += "  -xPFAD ausschließen: die Datei oder den Ordner PFAD (mit \"/\") oder Namen nach Muster\n";
    text += "\nMASKE: \"*\" für beliebig viele, \"?\" für ein Zeichen, ohne Unterschied der "
            "Groß-/Kleinschreibung;\n"
            "\"*.*\" wählt alle Dateien. Beispiel: WinRar.exe u -r /ziel/Sicherung.zip "
            "/home/anna/Dokumente/*.*\n"
            "Rückgabewert von t: 0 alle Einträge in Ordnung, 3 ein Eintrag oder das Archiv ist beschädigt.\n";
    return text;
}

ExitStatus runArchiver(const std::vector<std::string> &args, std::ostream &out, std::ostream &err,
                       const UpdateOptions &options)
{
    const ParsedCommand parsed = parseCommand(args);
    if (!parsed.ok) {
        err << "Fehler: " << parsed.error << "\n\n" << usageText() << std::flush;
        return ExitStatus::UsageError;
    }
    if (parsed.command == Command::Test) {
        return testArchive(parsed.request.archive, out, err, options);
    }
    return updateArchive(parsed.request, out, err, options);
}

} // namespace winrar
