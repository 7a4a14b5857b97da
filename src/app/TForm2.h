// The main window: the controls that hold the settings, their immediate rules, and the run log. The backup
// run itself lives in src/backup; it reads the controls through RunSettings and acts on the window through
// RunView.
#pragma once

#include "MyTools/Services.h"
#include "backup/RunSettings.h"
#include "backup/RunView.h"
#include "settings/OwnFolders.h"

#include <QList>
#include <QPointer>
#include <QWidget>
#include <memory>

class BackupRun;
class DirectoryEdit;
class LabeledEdit;
class MessageBoxes;
class QCheckBox;
class QFrame;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class RadioGroup;
class Registry;
class RunRecord;
class StallNotice;
class RunProgress;
class SpinEdit;
class MemoLog;
class THelp_Form;

// What the window needs from outside; nothing here is owned by the window.
struct Form2Environment {
    OwnFolders folders;           // where the own files are; empty: ownFolders() of the running program
    QString settingsFile;         // empty: folders.settingsFile
    Services services;            // handed to the backup run
    Registry *registry = nullptr; // for the network-drive policy check
    MessageBoxes *messages = nullptr;
    RunProgress *progress = nullptr; // the services' progress listener: the window's title shows it
    StallNotice *stall = nullptr;    // the services' stall listener: it writes into the run log
};

class TForm2 : public QWidget, public RunSettings, public RunView {
    Q_OBJECT

public:
    // Builds the controls with their designed values, then runs FormCreate (progdir, settings, policy check).
    explicit TForm2(const Form2Environment &env, QWidget *parent = nullptr);
    ~TForm2() override;

    void setHelpForm(THelp_Form *help) { m_helpForm = help; }
    QString settingsFilePath() const;

    // Controls, named as designed. Setting a value from code runs its handler as a user's change does.
    QPlainTextEdit *Memo1 = nullptr;
    QPlainTextEdit *Memo2 = nullptr;
    DirectoryEdit *SaveDirectory1 = nullptr;
    DirectoryEdit *SaveDirectory2 = nullptr;
    DirectoryEdit *SaveDirectory3 = nullptr;
    DirectoryEdit *SaveDirectory4 = nullptr;
    QFrame *Panel1 = nullptr;
    DirectoryEdit *TargetDirectory1 = nullptr;
    DirectoryEdit *TargetDirectory2 = nullptr;
    QCheckBox *SubDirs_CheckBox = nullptr;
    QCheckBox *NotOlder_CheckBox = nullptr;
    QFrame *Panel2 = nullptr;
    QFrame *RadioGroup1 = nullptr;
    LabeledEdit *ZipName_AdvEdit = nullptr;
    QCheckBox *Insert_CheckBox = nullptr;
    SpinEdit *DelOlder_AdvSpinEdit = nullptr;
    QCheckBox *ZipJeSubdir_CheckBox = nullptr;
    QCheckBox *NotExistDel_CheckBox = nullptr;
    RadioGroup *Aktion_RadioGroup = nullptr;
    QCheckBox *ShutDwn_CheckBox = nullptr;
    QCheckBox *AutoRun_CheckBox = nullptr;
    QCheckBox *AutoHide_CheckBox = nullptr;
    QCheckBox *AutoFin_CheckBox = nullptr;
    QPushButton *Help_Button = nullptr;
    QPushButton *Stop_Button = nullptr;
    QPushButton *Start_Button = nullptr;
    QTimer *Timer1 = nullptr;

    // Globals of the original unit that belong to this one window.
    QString progdir;     // directory of the executable with one trailing "/"
    OwnFolders folders;  // progdir and the places of the own files, set with it
    bool ChkReg = false; // the network-drive policy check has been done
    bool stop = false;   // stop request

    // Handlers.
    void SaveDirectoryChange(int n); // SaveDirectory1Change .. SaveDirectory4Change
    void TargetDirectory1Change();
    void Aktion_RadioGroupClick();
    void ShutDwn_CheckBoxClick();
    void Timer1Timer();
    void Stop_ButtonClick();
    void Help_ButtonClick();
    void Start_ButtonClick();
    void FormShow();

    // Settings file and start-up environment (Form2Settings.cpp).
    void RW_Ini(bool read_ini);
    void FormCreate();
    void writeToolFiles(); // FormShow's second step

    BackupRun &backupRun() { return *m_run; }

    // RunSettings: the control that the settings table's key is loaded into and saved from
    // (Form2Settings.cpp).
    SettingValue setting(SettingId id) const override;

    // RunView
    void clearLog() override;
    void appendLog(const QString &line) override;
    void forEachLogLine(const std::function<void(const QString &)> &take) const override;
    void forEachLogLineUtf8(const std::function<void(QByteArrayView)> &take) const override;
    QString lastLogLine() const override;
    void runAside(const std::function<void()> &work) override;
    void setSubdirList(const QStringList &names) override;
    QStringList subdirList() const override;
    bool stopRequested() const override { return stop; }
    void clearStop() override { stop = false; }
    void showWindow() override;
    void closeWindow() override;
    void normalizeTopMosts() override;
    void restoreTopMosts() override;
    void processMessages() override;
    void wait(int ms) override;
    void showMessageBox(const QString &text) override;
    void beginStep(const QString &step) override;

    void setVisible(bool visible) override;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;  // FormClose
    void keyPressEvent(QKeyEvent *event) override; // FormKeyDown

private:
    // Form2Layout.cpp: the controls with their designed values, no handler connected yet.
    void buildControls();
    void buildLogAndFolders();
    void buildOptionBand();
    DirectoryEdit *makeDirectoryEdit(const char *name, const QString &caption, const QString &hint,
                                     const QString &prompt, bool allowNewFolder, int top);
    QCheckBox *makeCheckBox(QWidget *parent, const char *name, const QString &caption, const QString &hint,
                            const QRect &rect);
    QPushButton *makeButton(const char *name, const QString &caption, const QString &hint, int left);
    QFrame *makeSeparator(const char *name, int top);
    // The handlers' wiring, once the designed values are in place.
    void connectHandlers();
    // One run; afterwards a success is remembered and an unattended run that failed is told to the desktop.
    void runAndRecord(bool unattended);
    void setStaysOnTop(QWidget *window, bool on);
    // The title (and so the task-bar entry) with the current step's progress; the designed caption alone
    // when text is empty.
    void showProgress(const QString &text);
    // Puts every run-log line that waits into Memo1.
    void flushLog() const;

    Form2Environment m_env;
    std::unique_ptr<BackupRun> m_run;
    std::unique_ptr<RunRecord> m_record;
    THelp_Form *m_helpForm = nullptr;
    QStringList m_subdirs; // the subdirectory list as the run set it (Memo2 shows it)
    // The run log in Memo1: its lines go in by pieces whenever the run lets the window serve its events, and
    // all of them before anything reads the log or a box is shown.
    MemoLog *m_log = nullptr;
    bool m_closed = false;  // the window was closed since the last auto-start
    bool m_placed = false;  // shown once, and so kept on a screen
    int m_topMostDepth = 0; // nesting of normalizeTopMosts
    QList<QPointer<QWidget>> m_suspendedTopMosts;
};

// The one main window of the program (Form2), set while it exists.
extern TForm2 *Form2;
