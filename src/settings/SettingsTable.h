// The 21 keys of section "Zip" in file order, with their kind and default: one table that drives reading and
// writing, for the window and for the headless run.
#pragma once

#include <QString>
#include <array>
#include <cstddef>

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

inline constexpr std::size_t settingsCount = 21;

// The place of a key in the table, in settingsTable() and in SettingValues.
constexpr std::size_t settingIndex(SettingId id)
{
    return static_cast<std::size_t>(id);
}

// "ZipDir1" to "ZipDir4", the source directory n (1..4).
constexpr SettingId zipDirKey(int n)
{
    return static_cast<SettingId>(static_cast<int>(SettingId::ZipDir1) + n - 1);
}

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
const std::array<SettingKey, settingsCount> &settingsTable();

// Reads one key with its default (progdir for "TargetDir"), keeping "Action" within -1..2 and "DelOlderZip"
// at 0 or above. Never fails.
SettingValue readSetting(SettingsStore &store, const SettingKey &key, const QString &progdir);
// Records one key in the store's form for its kind; false when the store refused it.
bool writeSetting(SettingsStore &store, const SettingKey &key, const SettingValue &value);

// Every setting's value, indexed by settingIndex(id).
using SettingValues = std::array<SettingValue, settingsCount>;

// All 21 keys by the table and its rules. The directories come out as the window would show them: a source
// with one trailing "/" when not empty, target 1 with one when it has at least 2 characters, target 2 as
// stored.
SettingValues readSettings(SettingsStore &store, const QString &progdir);

// A value as the run takes it: the folder fields read from the home folder where they are not absolute
// (expandHomeDir), with the trailing "/" of their rules again (target 1 "~" is the home folder's own, not a
// name prefix beside it); what the window shows and the settings file keeps stay as typed.
SettingValue forRun(SettingId id, SettingValue value, const QString &home);
