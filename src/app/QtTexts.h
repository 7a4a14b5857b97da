// The program speaks German whatever the user's language: Qt's own texts (the buttons of the folder dialog
// and the message boxes) follow it.
#pragma once

class QCoreApplication;

// Installs Qt's German texts into app when they are installed (Debian package qt6-translations-l10n); returns
// whether they were found. Without them Qt's texts stay English and nothing else changes.
bool installGermanQtTexts(QCoreApplication &app);
