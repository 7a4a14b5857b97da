// The run's view when there is no window (sicherung --run): the settings stand in for the controls, run-log
// lines go to standard output as they are added, and what the window would show in a box goes to standard
// error (and counts as "OK" pressed).
#pragma once

#include "backup/RunView.h"

#include <array>
#include <cstdio>

struct HeadlessControls {
    std::array<QString, 4> saveDirectory;
    QString targetDirectory1;
    QString targetDirectory2;
    int action = 0;
    QString zipName;
    bool insertZip = false;
    int delOlder = 0;
    bool zipJeSubdir = false;
    bool notExistDel = false;
    bool subDirs = false;
    bool notOlder = false;
    bool autoHide = false;
    bool autoFin = false;
    bool shutDown = false;
};

class HeadlessView : public RunView {
public:
    HeadlessView(const HeadlessControls &controls, std::FILE *out, std::FILE *err);

    QString saveDirectory(int n) const override;
    QString targetDirectory1() const override { return m_controls.targetDirectory1; }
    QString targetDirectory2() const override { return m_controls.targetDirectory2; }
    int action() const override { return m_controls.action; }
    QString zipName() const override { return m_controls.zipName; }
    bool insertZip() const override { return m_controls.insertZip; }
    int delOlder() const override { return m_controls.delOlder; }
    bool zipJeSubdir() const override { return m_controls.zipJeSubdir; }
    bool notExistDel() const override { return m_controls.notExistDel; }
    bool subDirs() const override { return m_controls.subDirs; }
    bool notOlder() const override { return m_controls.notOlder; }
    bool autoHide() const override { return m_controls.autoHide; }
    bool autoFin() const override { return m_controls.autoFin; }
    bool shutDown() const override { return m_controls.shutDown; }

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
    HeadlessControls m_controls;
    std::FILE *m_out;
    std::FILE *m_err;
    QStringList m_log;
    QStringList m_subdirs;
};
