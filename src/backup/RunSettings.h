// The values the backup run reads, named by their keys in the settings table: the window answers from its
// controls, the headless run from the settings file. The run asks at each use, so that a control changed
// during a run takes effect for the steps that read it later; only the date text and the option fragments
// are taken once, at the run's start.
#pragma once

#include "backup/Action.h"
#include "settings/SettingsTable.h"

#include <QString>

class RunSettings {
public:
    virtual ~RunSettings() = default;

    // The current value of one setting: number for Integer and Boolean keys, text for String keys.
    virtual SettingValue setting(SettingId id) const = 0;

    // Source directory n ("ZipDir1" to "ZipDir4"); empty for n outside 1..4.
    QString saveDirectory(int n) const { return n >= 1 && n <= 4 ? text(zipDirKey(n)) : QString(); }
    QString targetDirectory1() const { return text(SettingId::TargetDir); }
    QString targetDirectory2() const { return text(SettingId::TargetDir2); }
    Action action() const { return toAction(setting(SettingId::Action).number); }
    QString zipName() const { return text(SettingId::ZipName); }
    bool insertZip() const { return on(SettingId::Insert); }
    int delOlder() const { return setting(SettingId::DelOlderZip).number; }
    bool zipJeSubdir() const { return on(SettingId::ZipJeSubDir); }
    bool notExistDel() const { return on(SettingId::NotExistDel); }
    bool subDirs() const { return on(SettingId::SubDirs); }
    bool notOlder() const { return on(SettingId::NotOlder); }
    bool autoHide() const { return on(SettingId::AutoHide); }
    bool autoFin() const { return on(SettingId::AutoFin); }
    bool shutDown() const { return on(SettingId::AutoShutDown); }

private:
    QString text(SettingId id) const { return setting(id).text; }
    bool on(SettingId id) const { return setting(id).number != 0; }
};
