/*
 * Supplies the help window's built-in text as a list of literal lines, one entry per shown line,
 * for HelpMemo to display.
 */
#include "HelpText.h"

// Each empty entry becomes a blank line between the numbered items once HelpMemo::show joins the
// list with line breaks, and the final empty entry only ends the text with a line break rather
// than adding a visible line. Since HelpMemo::showText wraps at the widget width, the lines'
// lengths matter only for where the text wraps beside the covered buttons, not for clipping.
QStringList builtInHelpText()
{
    // Blanks at the ends of several lines are part of the designed text; keep them.
    return {
        QStringLiteral("1. Auswahl der Verzeichnisse1..4, welche gesichert werden sollen"),
        QString(),
        QStringLiteral("2. Zielverzeichnis1 auswählen wo die Sicherung der Verzeichnisse erfolgen soll,"),
        QStringLiteral("    auch die evtl. erstellten ZIP-Dateien. Die selektierten Verzeichnisse "),
        QStringLiteral("    werden 1:1 ins Zielverzeichnis1 kopiert, und evtl. zus.  in einer ZIP-Datei "),
        QStringLiteral("    komprimiert und gesichert."),
        QStringLiteral("3. Zielverzeichnis2 für evtl. zus. 1:1 Kopie der Sicherung aus dem "),
        QStringLiteral("    Zielverzeichnis1 inc. ZIP-Dateien. (z.B.. zus. auf Netzlaufwerk)"),
        QString(),
        QStringLiteral("4. Festlegen ob Unterverzeichnisse mit gesichert werden sollen."),
        QStringLiteral("5. Festlegen ob nur neuere Dateien gesichert werden sollen. "),
        QString(),
        QStringLiteral("6. Es kann ein zus. Dateinamen bei der Sicherung als ZIP-Date angegeben werden,"),
        QStringLiteral("    Es wird der Verzeichnis Name genommen und mit dem zus. Namen ergänzt,"),
        QStringLiteral("    und autom. mit dem akt. Datum erweitert. z.B.: Verzeichnis1~Backup20210501.zip"),
        QString(),
        QStringLiteral("7. Insert: Die Verzeichnisse1..4 werden in eine evtl. vorhandene ZIP-Datei"),
        QStringLiteral("    eingefügt, Dateiname wird hier nur mit Monat und Jahr erweitert "),
        QStringLiteral("    z.B. \"C:\\Test\\Dir1~Sicherung1221\" "),
        QString(),
        QStringLiteral("8. ZIP's löschen: ZIP-Dateien im ZielVerzeichnis1 die älter als x Tage sind werden"),
        QStringLiteral("    gelöscht, Wert = 0 es erfolgt keine Löschung"),
        QString(),
        QStringLiteral("9.   Für jedes Unterverzeichnis in der ersten Ebene ein eigenes Archiv erstellen"),
        QStringLiteral("10. Im Quellverzeichnis gelöschte Dateien im ZIP-Archiv löschen"),
        QString(),
        QStringLiteral("10. Aktion festlegen:"),
        QStringLiteral("10.1 nur kopieren, die Verzeichnisse werden nur 1:1 kopiert"),
        QStringLiteral("10.2 nur ZIP-Datei, die Verzeichnisse werden nur in einer ZIP-Datei gesichert"),
        QStringLiteral(
            "10.3 kopieren + ZIP, Verzeichnisse werden 1:1 kopiert + in einer ZIP_Datei gesichert "),
        QStringLiteral(
            "--------------------------------------------------------------------------------------------------"),
        QStringLiteral("AutoShutDown"),
        QStringLiteral("  -> Der PC wird nach der Sicherung herunter gefahren !"),
        QStringLiteral("AutoStart:"),
        QStringLiteral("  -> startet die Sicherung 5 sek. nach Programmstart (autom. Sicherung)"),
        QStringLiteral("AutoHide:"),
        QStringLiteral("  -> Programm bei der Sicherung ausblenden."),
        QStringLiteral("AutoExit:"),
        QStringLiteral("  -> Programm nach Sicherung beenden."),
        QString(),
    };
}
