// The 21 keys of section "Zip" in file order, with their kind and default: one table that drives reading and
// writing, for the window and for the headless run.
#pragma once

#include <QString>
#include <array>

class SettingsStore;

enum class SettingKind { Integer, Boolean, String };

enum class SettingId {
    Top,
    Left,
    ChkReg,
    ZipDir1,
    ZipDir2,
    ZipDir3,
    ZipDir4,
    ZipName,
    Action,
    Insert,
    DelOlderZip,
    SubDirs,
    NotOlder,
    NotExistDel,
    ZipJeSubDir,
    TargetDir,
    TargetDir2,
    AutoRun,
    AutoFin,
    AutoHide,
    AutoShutDown,
};

struct SettingKey {
    SettingId id;
    const char *name;
    SettingKind kind;
    int number;       // default of an Integer or Boolean key
    const char *text; // default of a String key; nullptr: progdir
};

// One value of a key: number for Integer and Boolean keys (0 or 1 for a Boolean), text for String keys.
struct SettingValue {
    int number = 0;
    QString text;
};

inline const QString settingsSection = QStringLiteral("Zip");

// The keys in file order.
const std::array<SettingKey, 21> &settingsTable();

// Reads one key with its default (progdir for "TargetDir"), keeping "Action" within -1..2 and "DelOlderZip"
// at 0 or above. Never fails.
SettingValue readSetting(SettingsStore &store, const SettingKey &key, const QString &progdir);
// Records one key in the store's form for its kind; false when the store refused it.
bool writeSetting(SettingsStore &store, const SettingKey &key, const SettingValue &value);

// Every setting as plain values, for a run without the window.
struct SettingsValues {
    int top = 200;
    int left = 300;
    bool chkReg = false;
    std::array<QString, 4> zipDir;
    QString zipName = QStringLiteral("Backup");
    int action = 0;
    bool insert = true;
    int delOlderZip = 0;
    bool subDirs = true;
    bool notOlder = false;
    bool notExistDel = false;
    bool zipJeSubDir = true;
    QString targetDir;
    QString targetDir2;
    bool autoRun = false;
    bool autoFin = false;
    bool autoHide = false;
    bool autoShutDown = false;
};

// All 21 keys by the table and its rules. The directories come out as the window would show them: a source
// with one trailing "/" when not empty, target 1 with one when it has at least 2 characters, target 2 as
// stored.
SettingsValues readSettings(SettingsStore &store, const QString &progdir);
