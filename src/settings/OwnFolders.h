// Where the program keeps the files it writes for itself and finds its companion programs. A portable copy
// (its folder is writable) keeps everything beside the executable, as it always did; an installed copy only
// reads its installation and writes into the user's folders.
#pragma once

#include "MyTools/Result.h"

#include <QString>

struct OwnFolders {
    bool installed = false;
    QString programs; // the executable's folder (progdir), one trailing "/": Cmd.exe, WinRar.exe, robocopy
    QString files;    // one trailing "/": Copylog.txt, RoboCopy.dat, Help.txt
    QString settingsFile;  // the settings file when the command line names none
    QString state;         // one trailing "/": what the program remembers per user, in both kinds of copy
    QString defaultTarget; // "TargetDir" of a settings file without it: progdir; empty for an installed copy
};

// What the decision depends on, as the system tells it (systemFolderFacts) or a test sets it.
struct FolderFacts {
    bool programFolderWritable = true; // the effective user may create files in the executable's folder
    QString home;                      // the user's home folder
    QString configHome;                // $XDG_CONFIG_HOME as set; empty or relative counts as unset
    QString stateHome;                 // $XDG_STATE_HOME likewise
};

// The decision, from the facts alone. A folder that cannot be written, and a program folder of the system
// (/usr/bin, /usr/local/bin, /bin and their sbin) also when the superuser could write it, make an installed
// copy: settings in $XDG_CONFIG_HOME/sicherung/ (default ~/.config), its files in $XDG_STATE_HOME/sicherung/
// (default ~/.local/state).
OwnFolders decideOwnFolders(const QString &executablePath, const FolderFacts &facts);

// The facts for the folder programFolder: write and search access for the effective user (faccessat, which
// also refuses a read-only mount; nothing is written to find out), the environment, and the password
// database when HOME is empty.
FolderFacts systemFolderFacts(const QString &programFolder);

// The one answer to where the program's own files are: decideOwnFolders over systemFolderFacts. Asked once at
// start; the window, the help window, the run and --run take what it gave.
OwnFolders ownFolders(const QString &executablePath);

// For an installed copy, creates the files folder and the default settings file's folder where missing, with
// mode 0700 as the user's folders are made. Nothing for a portable copy.
Result<> makeUserFolders(const OwnFolders &folders);

// Creates path and its missing parents with mode 0700; an existing folder is fine.
Result<> makePrivateFolder(const QString &path);
