// The run's view when there is no window (sicherung --run): the settings stand in for the controls, run-log
// lines go to standard output as they are added, and what the window would show in a box goes to standard
// error (and counts as "OK" pressed).
#pragma once

#include "backup/RunView.h"
#include "settings/SettingsTable.h"

#include <cstdio>

class HeadlessView : public RunView {
public:
    HeadlessView(const SettingsValues &settings, std::FILE *out, std::FILE *err);

    QString saveDirectory(int n) const override;
    QString targetDirectory1() const override { return m_settings.targetDir; }
    QString targetDirectory2() const override { return m_settings.targetDir2; }
    Action action() const override { return toAction(m_settings.action); }
    QString zipName() const override { return m_settings.zipName; }
    bool insertZip() const override { return m_settings.insert; }
    int delOlder() const override { return m_settings.delOlderZip; }
    bool zipJeSubdir() const override { return m_settings.zipJeSubDir; }
    bool notExistDel() const override { return m_settings.notExistDel; }
    bool subDirs() const override { return m_settings.subDirs; }
    bool notOlder() const override { return m_settings.notOlder; }
    bool autoHide() const override { return m_settings.autoHide; }
    bool autoFin() const override { return m_settings.autoFin; }
    bool shutDown() const override { return m_settings.autoShutDown; }

    void clearLog() override { m_log.clear(); }
    void addLog(const QString &line) override;
    QStringList logLines() const override { return m_log; }
    void setSubdirList(const QStringList &names) override { m_subdirs = names; }
    QStringList subdirList() const override { return m_subdirs; }
    bool stopRequested() const override { return false; }
    void clearStop() override {}

    // No window: showing and closing it have nothing to act on; the program ends after the run anyway.
    void showWindow() override {}
    void closeWindow() override {}
    void normalizeTopMosts() override {}
    void restoreTopMosts() override {}
    void processMessages() override;
    void wait(int ms) override;
    void showMessage(const QString &text) override;

private:
    SettingsValues m_settings;
    std::FILE *m_out;
    std::FILE *m_err;
    QStringList m_log;
    QStringList m_subdirs;
};
