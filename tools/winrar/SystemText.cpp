#include "winrar/SystemText.h"

#include "winrar/ExitStatus.h"

#include <cerrno>

namespace winrar {

ExitStatus worse(ExitStatus a, ExitStatus b)
{
    // Warnings rank below every failure; among failures the first one found is kept.
    if (a == ExitStatus::Success || (a == ExitStatus::Warning && b != ExitStatus::Success)) {
        return b;
    }
    return a;
}

std::string describeError(int errorNumber)
{
    switch (errorNumber) {
    case EACCES:
    case EPERM:
        return "Zugriff verweigert";
    case ENOENT:
        return "nicht vorhanden";
    case ENOSPC:
        return "kein Platz auf dem Datenträger";
    case EDQUOT:
        return "Speicherkontingent erschöpft";
    case EFBIG:
        return "Datei zu groß";
    case EROFS:
        return "Dateisystem nur lesbar";
    case EIO:
        return "Ein-/Ausgabefehler";
    case ENOTDIR:
        return "kein Ordner";
    case EISDIR:
        return "ist ein Ordner";
    case ENOMEM:
        return "nicht genug Arbeitsspeicher";
    case ELOOP:
        return "zu viele symbolische Verknüpfungen";
    case ENAMETOOLONG:
        return "Name zu lang";
    case EWOULDBLOCK:
        return "wird gerade von einem anderen Vorgang bearbeitet";
    case EINTR:
        return "abgebrochen";
    default:
        return "Systemfehler " + std::to_string(errorNumber);
    }
}

std::string printableName(std::string_view name)
{
    std::string result(name);
    for (char &c : result) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 32 || byte == 127) {
            c = '?';
        }
    }
    return result;
}

} // namespace winrar
