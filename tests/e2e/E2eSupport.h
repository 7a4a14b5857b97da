// Helpers for the end-to-end tests: a temporary program folder with the real programs, files with set times,
// running a program, and checking trees and archives with outside readers (diff, unzip, python3 zipfile).
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace e2e {

struct ProcessResult {
    int exitCode = -1;
    bool crashed = false;
    QByteArray out;
    QByteArray err;
};

// Copies the named built programs (from SICHERUNG_BIN_DIR) into dir, keeping their modes.
bool copyPrograms(const QString &dir, const QStringList &names);

// Writes content to path, creating its folders; with a valid mtime, sets the modification time.
bool writeFile(const QString &path, const QByteArray &content, const QDateTime &mtime = {});

// Runs program with args; extraEnv entries are "NAME=value", or "NAME" to remove it from the environment.
// Fails the process (exitCode -1) after timeoutMs.
ProcessResult run(const QString &program, const QStringList &args, const QStringList &extraEnv = {},
                  int timeoutMs = 60000);

// The user that runAsOrdinaryUser runs as: "nobody" (65534) for root, else the caller.
bool runsAsNobody();

// As run, as an ordinary user: root, who may write everywhere, runs the program as "nobody", who must be
// given what the program reads and writes (ownerTo hands a tree over).
ProcessResult runAsOrdinaryUser(const QString &program, const QStringList &args,
                                const QStringList &extraEnv = {}, int timeoutMs = 60000);

// Hands the tree at path to the user runAsOrdinaryUser runs as.
bool ownerTo(const QString &path);

// True when diff -r finds no difference between the two trees; on a difference, *report gets diff's output.
bool sameTree(const QString &a, const QString &b, QString *report = nullptr);

// "unzip -t" on the archive; true when it reports no error.
bool unzipTestOk(const QString &archive, QString *report = nullptr);

// The entry names of a ZIP archive as python3's zipfile reads them (after its testzip() found no bad entry);
// an empty list and *report on failure.
QStringList zipNames(const QString &archive, QString *report = nullptr);

// The lines of a text file, split at LF.
QStringList fileLines(const QString &path);

} // namespace e2e
