/*
 * Holds the single table of the "Zip" keys and reads or writes each key by its kind through a
 * SettingsStore. readSettings walks the table in SettingId order: it reads each key with its
 * default, bounds Action and DelOlderZip, applies the directory fields' separator rules and stores
 * the value at settingIndex. forRun also resolves folder texts against the home folder for a run.
 * A compile-time check ties the table's order to the enum, so table positions and value indexes
 * agree.
 */
#include "settings/SettingsTable.h"

#include "settings/PathRules.h"
#include "settings/SettingsStore.h"

#include <algorithm>

namespace {

using K = SettingKind;

// Rows must stay in SettingId order; the static_assert below rejects any other. A nullptr text,
// used only by TargetDir, means progdir is the default and is chosen at read time, while "" is an
// empty default.
constexpr std::array<SettingKey, settingsCount> table{{
    {SettingId::Top, "Top", K::Integer, 200, ""},
    {SettingId::Left, "Left", K::Integer, 300, ""},
    {SettingId::ChkReg, "ChkReg", K::Boolean, 0, ""},
    {SettingId::ZipDir1, "ZipDir1", K::String, 0, ""},
    {SettingId::ZipDir2, "ZipDir2", K::String, 0, ""},
    {SettingId::ZipDir3, "ZipDir3", K::String, 0, ""},
    {SettingId::ZipDir4, "ZipDir4", K::String, 0, ""},
    {SettingId::ZipName, "ZipName", K::String, 0, "Backup"},
    {SettingId::Action, "Action", K::Integer, 0, ""},
    {SettingId::Insert, "Insert", K::Boolean, 1, ""},
    {SettingId::DelOlderZip, "DelOlderZip", K::Integer, 0, ""},
    {SettingId::SubDirs, "SubDirs", K::Boolean, 1, ""},
    {SettingId::NotOlder, "NotOlder", K::Boolean, 0, ""},
    {SettingId::NotExistDel, "NotExistDel", K::Boolean, 0, ""},
    {SettingId::ZipJeSubDir, "ZipJeSubDir", K::Boolean, 1, ""},
    {SettingId::TargetDir, "TargetDir", K::String, 0, nullptr},
    {SettingId::TargetDir2, "TargetDir2", K::String, 0, ""},
    {SettingId::AutoRun, "AutoRun", K::Boolean, 0, ""},
    {SettingId::AutoFin, "AutoFin", K::Boolean, 0, ""},
    {SettingId::AutoHide, "AutoHide", K::Boolean, 0, ""},
    {SettingId::AutoShutDown, "AutoShutDown", K::Boolean, 0, ""},
}};

// Evaluated at compile time: each row's id must equal its position.
constexpr bool inIdOrder()
{
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (settingIndex(table[i].id) != i)
            return false;
    }
    return true;
}
static_assert(inIdOrder(), "the table lists the keys in the order of SettingId");

} // namespace

const std::array<SettingKey, settingsCount> &settingsTable()
{
    return table;
}

SettingValue readSetting(SettingsStore &store, const SettingKey &key, const QString &progdir)
{
    const QString name = QString::fromLatin1(key.name);
    SettingValue value;
    switch (key.kind) {
    case SettingKind::Integer:
        value.number = store.readInteger(settingsSection, name, key.number);
        break;
    case SettingKind::Boolean:
        // readBool collapses any non-zero stored integer to 1, with a non-zero table default
        // meaning true.
        value.number = store.readBool(settingsSection, name, key.number != 0) ? 1 : 0;
        break;
    case SettingKind::String:
        value.text =
            store.readString(settingsSection, name, key.text ? QString::fromUtf8(key.text) : progdir);
        break;
    }
    // Applied after reading, so a stored "5" for Action gives 2 and "-3" gives -1; an unparsable
    // value first falls to the default, which is then bounded as well.
    if (key.id == SettingId::Action)
        value.number = std::clamp(value.number, -1, 2);
    else if (key.id == SettingId::DelOlderZip)
        value.number = std::max(value.number, 0);
    return value;
}

bool writeSetting(SettingsStore &store, const SettingKey &key, const SettingValue &value)
{
    const QString name = QString::fromLatin1(key.name);
    switch (key.kind) {
    case SettingKind::Integer:
        return store.writeInteger(settingsSection, name, value.number);
    case SettingKind::Boolean:
        return store.writeBool(settingsSection, name, value.number != 0);
    case SettingKind::String:
        return store.writeString(settingsSection, name, value.text);
    }
    // Reached only for a kind outside the enum's listed values.
    return false;
}

SettingValues readSettings(SettingsStore &store, const QString &progdir)
{
    SettingValues values;
    for (const SettingKey &key : settingsTable()) {
        SettingValue value = readSetting(store, key, progdir);
        // the rules of the fields' change handlers, which a loaded text runs through in the window
        if (key.id >= SettingId::ZipDir1 && key.id <= SettingId::ZipDir4)
            value.text = normalizeSourceDir(value.text);
        else if (key.id == SettingId::TargetDir)
            value.text = normalizeTarget1Dir(value.text);
        values[settingIndex(key.id)] = value;
    }
    return values;
}

SettingValue forRun(SettingId id, SettingValue value, const QString &home)
{
    // Expansion comes before the separator rule: target 1 "~" with home "/home/u" becomes
    // "/home/u/", an empty source stays empty, and target 2 is expanded but gets no separator.
    if (id >= SettingId::ZipDir1 && id <= SettingId::ZipDir4)
        value.text = normalizeSourceDir(expandHomeDir(value.text, home));
    else if (id == SettingId::TargetDir)
        value.text = normalizeTarget1Dir(expandHomeDir(value.text, home));
    else if (id == SettingId::TargetDir2)
        value.text = expandHomeDir(value.text, home);
    return value;
}
