/*
 * Maps errno values to fixed German texts. Each case returns at once, and any value not listed
 * falls to a numbered fallback.
 */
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
    // On Linux EWOULDBLOCK has the same value as EAGAIN, so this one case also covers EAGAIN;
    // listing both would be a duplicate case label and would not compile.
    case EWOULDBLOCK:
        return "Wird gerade von einem anderen Vorgang bearbeitet";
    case ENOMEM:
        return "Nicht genügend Speicher";
    // The per-process limit and the system-wide limit get one text, since the user's remedy is the
    // same.
    case EMFILE:
    case ENFILE:
        return "Zu viele offene Dateien";
    case ENOEXEC:
        return "Keine ausführbare Datei";
    // An interrupted call is reported as aborted rather than as a fault.
    case EINTR:
        return "Abgebrochen";
    case ENOSYS:
    // On Linux EOPNOTSUPP has the same value as ENOTSUP, so this case covers that one too.
    case EOPNOTSUPP:
        return "Vom Dateisystem nicht unterstützt";
    case EINVAL:
        return "Ungültiges Argument";
    case ENOTEMPTY:
        return "Das Verzeichnis ist nicht leer";
    case EMLINK:
        return "Zu viele Verweise auf die Datei oder das Verzeichnis";
    case ETXTBSY:
        return "Die Datei ist in Benutzung";
    case EXDEV:
        return "Nicht über die Grenze eines Dateisystems hinweg möglich";
    // A disk, card or share that went away while it was in use.
    case ENOTCONN:
        return "Die Verbindung zum Dateisystem ist getrennt";
    case ESTALE:
        return "Veralteter Verweis auf eine Datei im Netzwerk";
    case ENODEV:
    // Both errors mean the device behind the path is gone, so they share one text.
    case ENXIO:
        return "Das Gerät ist nicht vorhanden";
    case ENOMEDIUM:
        return "Kein Datenträger im Laufwerk";
    case ETIMEDOUT:
        return "Zeitüberschreitung der Verbindung";
    case EHOSTDOWN:
    case EHOSTUNREACH:
        return "Der Rechner ist nicht erreichbar";
    case ENETDOWN:
    case ENETUNREACH:
        return "Das Netzwerk ist nicht erreichbar";
    case ECONNRESET:
    case ECONNABORTED:
        return "Die Verbindung wurde abgebrochen";
    case ECONNREFUSED:
        return "Die Verbindung wurde abgelehnt";
    // Placed with the network errors because an expired login shows up when a remote share is
    // used.
    case EKEYEXPIRED:
        return "Die Anmeldung ist abgelaufen";
    case EREMOTEIO:
        return "Ein-/Ausgabefehler auf dem entfernten Rechner";
    // What ext4, XFS and btrfs answer for damage they find.
    case EUCLEAN:
        return "Das Dateisystem ist beschädigt";
    case EBADMSG:
        return "Prüfsummenfehler im Dateisystem";
    // The number is kept so that the error can still be looked up; an unlisted value such as 9999
    // gives "Systemfehler 9999".
    default:
        return "Systemfehler " + std::to_string(error);
    }
}

} // namespace common
