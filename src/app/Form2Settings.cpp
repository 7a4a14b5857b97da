// The main window's side of the settings file and the start-up environment: where each key of the settings
// table lives in the window, which drives RW_Ini and the values the run reads; FormCreate's program directory
// and policy check, and FormShow's tool files.
#include "MyTools/PathBytes.h"
#include "app/DirectoryEdit.h"
#include "app/LabeledEdit.h"
#include "app/MessageBoxes.h"
#include "app/RadioGroup.h"
#include "app/SpinEdit.h"
#include "app/TForm2.h"
#include "settings/IniFile.h"
#include "settings/ProgramDirectory.h"
#include "settings/RegFileRegistry.h"
#include "settings/SettingsTable.h"
#include "settings/ToolFile.h"

#include <QCheckBox>
#include <QDir>
#include <QTimer>
#include <variant>

namespace {

const QString policyWarning = QStringLiteral(
    "Registry Eintrag \"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\System\\EnableLinkedConnections\"\rist 0 oder fehlt !!!  Netzlaufwerke werden dadurch evtl. nicht erkannt !");

// Where the window keeps one setting: a control, or nothing for the window's position and ChkReg.
using Holder = std::variant<std::monostate, QCheckBox *, LabeledEdit *, RadioGroup *, SpinEdit *>;

// The one mapping from the settings keys to the controls. No default: a new key must be placed here.
Holder holderOf(const TForm2 &w, SettingId id)
{
    switch (id) {
    case SettingId::Top:
    case SettingId::Left:
    case SettingId::ChkReg:
        return std::monostate();
    case SettingId::ZipDir1:
        return w.SaveDirectory1;
    case SettingId::ZipDir2:
        return w.SaveDirectory2;
    case SettingId::ZipDir3:
        return w.SaveDirectory3;
    case SettingId::ZipDir4:
        return w.SaveDirectory4;
    case SettingId::ZipName:
        return w.ZipName_AdvEdit;
    case SettingId::Action:
        return w.Aktion_RadioGroup;
    case SettingId::Insert:
        return w.Insert_CheckBox;
    case SettingId::DelOlderZip:
        return w.DelOlder_AdvSpinEdit;
    case SettingId::SubDirs:
        return w.SubDirs_CheckBox;
    case SettingId::NotOlder:
        return w.NotOlder_CheckBox;
    case SettingId::NotExistDel:
        return w.NotExistDel_CheckBox;
    case SettingId::ZipJeSubDir:
        return w.ZipJeSubdir_CheckBox;
    case SettingId::TargetDir:
        return w.TargetDirectory1;
    case SettingId::TargetDir2:
        return w.TargetDirectory2;
    case SettingId::AutoRun:
        return w.AutoRun_CheckBox;
    case SettingId::AutoFin:
        return w.AutoFin_CheckBox;
    case SettingId::AutoHide:
        return w.AutoHide_CheckBox;
    case SettingId::AutoShutDown:
        return w.ShutDwn_CheckBox;
    }
    return std::monostate();
}

// Puts one loaded value where it belongs, as a programmatic change that runs the control's handler.
void apply(TForm2 &w, SettingId id, const SettingValue &v)
{
    const Holder holder = holderOf(w, id);
    if (QCheckBox *const *box = std::get_if<QCheckBox *>(&holder)) {
        (*box)->setChecked(v.number != 0);
    } else if (LabeledEdit *const *edit = std::get_if<LabeledEdit *>(&holder)) {
        (*edit)->setText(v.text);
    } else if (RadioGroup *const *group = std::get_if<RadioGroup *>(&holder)) {
        (*group)->setItemIndex(v.number);
        // also when the index did not change, so that the enabling follows the loaded action
        w.Aktion_RadioGroupClick();
    } else if (SpinEdit *const *spin = std::get_if<SpinEdit *>(&holder)) {
        (*spin)->setValue(v.number);
    } else if (id == SettingId::Top) {
        w.move(w.x(), v.number);
    } else if (id == SettingId::Left) {
        w.move(v.number, w.y());
    } else if (id == SettingId::ChkReg) {
        w.ChkReg = v.number != 0;
    }
}

SettingValue current(const TForm2 &w, SettingId id)
{
    const Holder holder = holderOf(w, id);
    SettingValue v;
    if (QCheckBox *const *box = std::get_if<QCheckBox *>(&holder))
        v.number = (*box)->isChecked() ? 1 : 0;
    else if (LabeledEdit *const *edit = std::get_if<LabeledEdit *>(&holder))
        v.text = (*edit)->text();
    else if (RadioGroup *const *group = std::get_if<RadioGroup *>(&holder))
        v.number = (*group)->itemIndex();
    else if (SpinEdit *const *spin = std::get_if<SpinEdit *>(&holder))
        v.number = (*spin)->value();
    else if (id == SettingId::Top)
        v.number = w.y();
    else if (id == SettingId::Left)
        v.number = w.x();
    else if (id == SettingId::ChkReg)
        v.number = w.ChkReg ? 1 : 0;
    return v;
}

} // namespace

SettingValue TForm2::setting(SettingId id) const
{
    return forRun(id, current(*this, id), QDir::homePath());
}

QString TForm2::settingsFilePath() const
{
    return m_env.settingsFile.isEmpty() ? folders.settingsFile : m_env.settingsFile;
}

void TForm2::RW_Ini(bool read_ini)
{
    // Failures end the read or write without a word, as the user expects of a settings file that is only a
    // convenience: a file that cannot be read reads as the defaults, and the first value or commit that
    // cannot be stored leaves the file as it was.
    IniFile snapini(settingsFilePath());
    if (read_ini) {
        for (const SettingKey &key : settingsTable())
            apply(*this, key.id, readSetting(snapini, key, folders.defaultTarget));
        // The only place that arms the auto-start: ticking the box later takes effect at the next start.
        if (AutoRun_CheckBox->isChecked())
            Timer1->start();
        else
            Timer1->stop();
        return;
    }
    for (const SettingKey &key : settingsTable()) {
        if (!writeSetting(snapini, key, current(*this, key.id)))
            return;
    }
    snapini.commit();
}

void TForm2::FormCreate()
{
    folders = m_env.folders.programs.isEmpty() ? ownFolders(runningExecutablePath()) : m_env.folders;
    progdir = folders.programs;
    RW_Ini(true);
    if (!ChkReg) {
        const bool linked = m_env.registry && EnableLinkedConnections(*m_env.registry);
        if (!linked && m_env.messages) {
            QString text = policyWarning;
            m_env.messages->showMessage(this, text.replace(u'\r', u'\n'));
        }
    }
    ChkReg = true;
}

void TForm2::writeToolFiles()
{
    // An installed copy uses the companion programs of its installation and never writes there.
    if (folders.installed)
        return;
    const Result<> written = writeMissingToolFiles(progdir);
    if (!written && m_env.messages) {
        m_env.messages->showError(this, shownText(written.reason()));
    }
}
