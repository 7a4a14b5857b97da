#include "common/SystemErrorText.h"

#include <cerrno>

namespace common {

std::string systemErrorText(int error)
{
    switch (error) {
    case EACCES:
        return "Zugriff verweigert";
    case EPERM:
        return "Vorgang nicht zulässig";
    case ENOENT:
        return "Datei oder Verzeichnis nicht gefunden";
    case ENOSPC:
        return "Kein Speicherplatz mehr auf dem Datenträger";
    case EDQUOT:
        return "Speicherkontingent überschritten";
    case EFBIG:
        return "Datei zu groß für das Dateisystem";
    case EROFS:
        return "Das Dateisystem ist schreibgeschützt";
    case EIO:
        return "Ein-/Ausgabefehler";
    case ENAMETOOLONG:
        return "Der Name ist zu lang";
    case ENOTDIR:
        return "Ein Teil des Pfades ist kein Verzeichnis";
    case EISDIR:
        return "Ist ein Verzeichnis";
    case ELOOP:
        return "Zu viele symbolische Links oder ein Link, wo keiner sein darf";
    case EEXIST:
        return "Die Datei ist bereits vorhanden";
    case EBUSY:
        return "Das Gerät oder die Datei ist belegt";
    case EWOULDBLOCK:
        return "Wird gerade von einem anderen Vorgang bearbeitet";
    case ENOMEM:
        return "Nicht genügend Speicher";
    case EMFILE:
    case ENFILE:
        return "Zu viele offene Dateien";
    case ENOEXEC:
        return "Keine ausführbare Datei";
    case EINTR:
        return "Abgebrochen";
    case ENOSYS:
    case EOPNOTSUPP:
        return "Vom Dateisystem nicht unterstützt";
    case EINVAL:
        return "Ungültiges Argument";
    default:
        return "Systemfehler " + std::to_string(error);
    }
}

} // namespace common
