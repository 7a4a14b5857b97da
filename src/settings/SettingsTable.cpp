#include "settings/SettingsTable.h"

#include "settings/PathRules.h"
#include "settings/SettingsStore.h"

#include <algorithm>

namespace {

using K = SettingKind;

const std::array<SettingKey, 21> table{{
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

} // namespace

const std::array<SettingKey, 21> &settingsTable()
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
        value.number = store.readBool(settingsSection, name, key.number != 0) ? 1 : 0;
        break;
    case SettingKind::String:
        value.text =
            store.readString(settingsSection, name, key.text ? QString::fromUtf8(key.text) : progdir);
        break;
    }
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
    return false;
}

SettingsValues readSettings(SettingsStore &store, const QString &progdir)
{
    SettingsValues v;
    for (const SettingKey &key : settingsTable()) {
        const SettingValue value = readSetting(store, key, progdir);
        const bool on = value.number != 0;
        switch (key.id) {
        case SettingId::Top:
            v.top = value.number;
            break;
        case SettingId::Left:
            v.left = value.number;
            break;
        case SettingId::ChkReg:
            v.chkReg = on;
            break;
        case SettingId::ZipDir1:
            v.zipDir[0] = normalizeSourceDir(value.text);
            break;
        case SettingId::ZipDir2:
            v.zipDir[1] = normalizeSourceDir(value.text);
            break;
        case SettingId::ZipDir3:
            v.zipDir[2] = normalizeSourceDir(value.text);
            break;
        case SettingId::ZipDir4:
            v.zipDir[3] = normalizeSourceDir(value.text);
            break;
        case SettingId::ZipName:
            v.zipName = value.text;
            break;
        case SettingId::Action:
            v.action = value.number;
            break;
        case SettingId::Insert:
            v.insert = on;
            break;
        case SettingId::DelOlderZip:
            v.delOlderZip = value.number;
            break;
        case SettingId::SubDirs:
            v.subDirs = on;
            break;
        case SettingId::NotOlder:
            v.notOlder = on;
            break;
        case SettingId::NotExistDel:
            v.notExistDel = on;
            break;
        case SettingId::ZipJeSubDir:
            v.zipJeSubDir = on;
            break;
        case SettingId::TargetDir:
            v.targetDir = normalizeTarget1Dir(value.text);
            break;
        case SettingId::TargetDir2:
            v.targetDir2 = value.text;
            break;
        case SettingId::AutoRun:
            v.autoRun = on;
            break;
        case SettingId::AutoFin:
            v.autoFin = on;
            break;
        case SettingId::AutoHide:
            v.autoHide = on;
            break;
        case SettingId::AutoShutDown:
            v.autoShutDown = on;
            break;
        }
    }
    return v;
}
