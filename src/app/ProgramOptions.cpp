/*
 * Turns the program's arguments into one ProgramOptions and holds the --help text. Arguments are
 * read left to right. --help and --version end the reading at once, so anything after them is
 * ignored, even an unknown argument. Any error returns a fresh ProgramOptions that carries only
 * Mode::Error and the message.
 */
#include "ProgramOptions.h"

ProgramOptions parseProgramOptions(const QStringList &args)
{
    ProgramOptions options;
    // An error discards what was read before it, such as a settings file from an earlier
    // --settings.
    auto fail = [](const QString &why) {
        ProgramOptions bad;
        bad.mode = ProgramOptions::Mode::Error;
        bad.error = why;
        return bad;
    };
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args[i];
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            options.mode = ProgramOptions::Mode::Help;
            return options;
        }
        if (arg == QLatin1String("--version")) {
            options.mode = ProgramOptions::Mode::Version;
            return options;
        }
        // --run may be repeated; it only sets the mode, and a later --help or --version still
        // wins.
        if (arg == QLatin1String("--run")) {
            options.mode = ProgramOptions::Mode::Run;
        } else if (arg == QLatin1String("--settings") || arg.startsWith(QLatin1String("--settings="))) {
            QString file;
            // "--settings=a=b.ini" keeps everything after the first '=', giving "a=b.ini". A bare
            // "--settings" as the last argument leaves file empty, so it fails.
            if (arg.contains(QLatin1Char('='))) {
                file = arg.section(QLatin1Char('='), 1);
            } else if (i + 1 < args.size()) {
                // The next argument is taken as the name even when it starts with "--":
                // "--settings --run" uses a file named "--run".
                file = args[++i];
            }
            if (file.isEmpty()) {
                return fail(QStringLiteral("Option --settings braucht einen Dateinamen."));
            }
            if (!options.settingsFile.isEmpty()) {
                return fail(QStringLiteral("Option --settings darf nur einmal angegeben werden."));
            }
            options.settingsFile = file;
        } else {
            return fail(QStringLiteral("Unbekanntes Argument: %1").arg(arg));
        }
    }
    return options;
}

QString programUsage()
{
    return QStringLiteral(
        "Aufruf: sicherung [--settings DATEI] [--run]\n"
        "\n"
        "Ohne --run öffnet sich das Fenster; die Einstellungen werden beim Start gelesen und beim Schließen\n"
        "gespeichert.\n"
        "\n"
        "  --run              eine Sicherung ohne Fenster ausführen und beenden; das Protokoll geht auf die\n"
        "                     Standardausgabe, Meldungen auf die Standardfehlerausgabe; schlägt sie fehl,\n"
        "                     meldet sie es auch auf dem Desktop\n"
        "  --settings DATEI   diese Einstellungsdatei statt der voreingestellten verwenden (neben dem\n"
        "                     Programm, oder ~/.config/sicherung/sicherung.ini bei einer Installation)\n"
        "  --help             diese Hilfe zeigen\n"
        "  --version          die Version zeigen\n"
        "\n"
        "Rückgabewerte: 0 alles gesichert, 1 ein Schritt ist fehlgeschlagen oder hat gewarnt,\n"
        "2 die Sicherung endete vorzeitig, 64 falscher Aufruf.\n");
}
