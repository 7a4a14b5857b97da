#include "TForm2.h"

#include "DesignFont.h"
#include "DirectoryEdit.h"
#include "LabeledEdit.h"
#include "MessageBoxes.h"
#include "RadioGroup.h"
#include "SpinEdit.h"
#include "THelp_Form.h"
#include "backup/BackupRun.h"
#include "settings/PathRules.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QShowEvent>
#include <QSpinBox>
#include <QTextBlock>
#include <QTimer>

TForm2 *Form2 = nullptr;

namespace {

// Fonts are set on each control and its parts: a style sheet does not pass a parent's font on reliably.
void setFontDeep(QWidget *control, const QFont &font)
{
    control->setFont(font);
    for (QWidget *part : control->findChildren<QWidget *>())
        part->setFont(font);
}

void setHandCursor(QWidget *control)
{
    control->setCursor(Qt::PointingHandCursor);
    for (QWidget *part : control->findChildren<QWidget *>())
        part->setCursor(Qt::PointingHandCursor);
}

QStringList blocksOf(const QPlainTextEdit *memo)
{
    const QTextDocument *doc = memo->document();
    if (doc->isEmpty())
        return {};
    QStringList lines;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next())
        lines << block.text();
    return lines;
}

const QString ShutdownWarning =
    QStringLiteral("Achtung !!! Der PC wird nach der Sicherung herunter gefahren.");

// Geometry of the window: the log on top, the six folder fields, the option band, the button row.
constexpr int ClientWidth = 424;
constexpr int ClientHeight = 588;
constexpr int Margin = 5;
constexpr int FullWidth = ClientWidth - 2 * Margin;
constexpr int FieldHeight = LabeledEdit::LabelHeight + 1 + 24; // label, 1-pixel margin, field
constexpr int FieldPitch = FieldHeight + 2;
constexpr int MemoTop = 4;
constexpr int SourcesTop = MemoTop + 139 + 3;
constexpr int Panel1Top = SourcesTop + 4 * FieldPitch;
constexpr int TargetsTop = Panel1Top + 5;
constexpr int CheckRowTop = TargetsTop + 2 * FieldPitch;
constexpr int Panel2Top = CheckRowTop + 20;
constexpr int BandTop = Panel2Top + 5;
constexpr int BandHeight = 125;
constexpr int ButtonTop = ClientHeight - 8 - 22;
static_assert(BandTop + BandHeight < ButtonTop, "the option band and the buttons must not overlap");

} // namespace

TForm2::TForm2(const Form2Environment &env, QWidget *parent) : QWidget(parent), m_env(env)
{
    Form2 = this;
    setObjectName(QStringLiteral("Form2"));
    buildControls();
    m_run = std::make_unique<BackupRun>(*this, *this, m_env.services);
    FormCreate();
    m_run->setProgdir(progdir);
}

TForm2::~TForm2()
{
    if (Form2 == this)
        Form2 = nullptr;
}

DirectoryEdit *TForm2::makeDirectoryEdit(const char *name, const QString &caption, const QString &hint,
                                         const QString &prompt, bool allowNewFolder, int top)
{
    auto *edit = new DirectoryEdit(caption, prompt, allowNewFolder, this);
    edit->setObjectName(QLatin1String(name));
    edit->setToolTip(hint);
    edit->setGeometry(Margin, top, FullWidth, FieldHeight);
    edit->lineEdit()->setFont(designFont(QStringLiteral("Arial Narrow"), 15, true));
    edit->label()->setFont(designFont(QStringLiteral("Arial"), 12, false, true));
    setHandCursor(edit);
    return edit;
}

QCheckBox *TForm2::makeCheckBox(QWidget *parent, const char *name, const QString &caption,
                                const QString &hint, const QRect &rect)
{
    auto *box = new QCheckBox(caption, parent);
    box->setObjectName(QLatin1String(name));
    box->setToolTip(hint);
    box->setGeometry(rect);
    box->setFont(designFont(QStringLiteral("Tahoma"), 12));
    setHandCursor(box);
    return box;
}

QPushButton *TForm2::makeButton(const char *name, const QString &caption, const QString &hint, int left)
{
    auto *button = new QPushButton(caption, this);
    button->setObjectName(QLatin1String(name));
    button->setToolTip(hint);
    button->setGeometry(left, ButtonTop, 68, 22);
    button->setFont(designFont(QStringLiteral("Tahoma"), 11, true));
    button->setAutoDefault(false);
    setHandCursor(button);
    return button;
}

void TForm2::buildControls()
{
    setWindowTitle(QStringLiteral("Sicherung 2.2"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::WindowStaysOnTopHint);
    setFixedSize(ClientWidth, ClientHeight);
    move(300, 200);
    setFont(designFont(QStringLiteral("Tahoma"), 12));
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
    // The window itself can hold the focus (a click on its background), which is when Esc requests a stop.
    setFocusPolicy(Qt::ClickFocus);

    buildLogAndFolders();
    buildOptionBand();

    Help_Button = makeButton("Help_Button", QStringLiteral("Hilfe"), QString(), Margin);
    Stop_Button = makeButton("Stop_Button", QStringLiteral("Stop"),
                             QStringLiteral("Aktion Abbrechen, nur bei ZIP ! Sonst DOS-Fenster schließen."),
                             (ClientWidth - 68) / 2);
    Start_Button = makeButton("Start_Button", QStringLiteral("Start"),
                              QStringLiteral("Datensicherung starten"), ClientWidth - Margin - 68);
    connect(Help_Button, &QPushButton::clicked, this, &TForm2::Help_ButtonClick);
    connect(Stop_Button, &QPushButton::clicked, this, &TForm2::Stop_ButtonClick);
    connect(Start_Button, &QPushButton::clicked, this, &TForm2::Start_ButtonClick);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(5000);
    connect(Timer1, &QTimer::timeout, this, &TForm2::Timer1Timer);
}

void TForm2::buildLogAndFolders()
{
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(Margin, MemoTop, FullWidth, 139);
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setPlainText(QStringLiteral("Ausgabe Sicherungsverlauf."));
    Memo1->setFont(designFont(QStringLiteral("Tahoma"), 12));

    Memo2 = new QPlainTextEdit(this);
    Memo2->setObjectName(QStringLiteral("Memo2"));
    Memo2->setGeometry(Margin + 20, MemoTop + 20, 185, 89);
    Memo2->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo2->setFont(designFont(QStringLiteral("Tahoma"), 12));
    Memo2->hide();

    const QString source = QStringLiteral("Sicherungs-Verzeichnis%1");
    const QString sourceHint = QStringLiteral("Verzeichnis%1 welches gesichert werden soll");
    const QString sourcePrompt = QStringLiteral("Selektiere zu sicherndes Verzeichnis%1");
    DirectoryEdit **sources[] = {&SaveDirectory1, &SaveDirectory2, &SaveDirectory3, &SaveDirectory4};
    for (int i = 0; i < 4; ++i) {
        const int n = i + 1;
        const QByteArray name = "SaveDirectory" + QByteArray::number(n);
        *sources[i] = makeDirectoryEdit(name.constData(), source.arg(n), sourceHint.arg(n),
                                        sourcePrompt.arg(n), false, SourcesTop + i * FieldPitch);
        // The designed value is the field's starting text, not a change.
        if (n == 1)
            SaveDirectory1->setText(QStringLiteral("Sicherung"));
        connect(*sources[i], &LabeledEdit::textChanged, this, [this, n] { SaveDirectoryChange(n); });
    }

    Panel1 = makeSeparator("Panel1", Panel1Top);

    TargetDirectory1 =
        makeDirectoryEdit("TargetDirectory1", QStringLiteral("Ziel-Verzeichnis1 für Sicherungen"),
                          QStringLiteral("Verzeichnis wo die Sicherung gesichert werden soll"),
                          QStringLiteral("Selektiere Ziel Verzeichnis1"), true, TargetsTop);
    connect(TargetDirectory1, &LabeledEdit::textChanged, this, &TForm2::TargetDirectory1Change);
    TargetDirectory2 = makeDirectoryEdit(
        "TargetDirectory2", QStringLiteral("Ziel-Verzeichnis2 <- Kopie von Ziel Verzeichnis1"),
        QStringLiteral(
            "Verzeichnis wo das Sicherungs Verzeichnis1 zusätzlich gesichert werden soll z.B.: auf extra Netzlaufwerk"),
        QStringLiteral("Selektiere Ziel Verzeichnis2"), true, TargetsTop + FieldPitch);

    SubDirs_CheckBox =
        makeCheckBox(this, "SubDirs_CheckBox", QStringLiteral("Unterverzeichnisse mit sichern"),
                     QStringLiteral("Auch alle Unterverzeichnisse werden mit gesichert"),
                     QRect(Margin, CheckRowTop, 200, 18));
    NotOlder_CheckBox = makeCheckBox(
        this, "NotOlder_CheckBox", QStringLiteral("Nur neuere Dateien sichern"),
        QStringLiteral("Es werden nur Dateien gesichert, welche neuer sind als die im Zielverzeichnis"),
        QRect(ClientWidth / 2 + 10, CheckRowTop, FullWidth / 2 - 10, 18));
    SubDirs_CheckBox->setChecked(true);

    Panel2 = makeSeparator("Panel2", Panel2Top);
}

QFrame *TForm2::makeSeparator(const char *name, int top)
{
    auto *line = new QFrame(this);
    line->setObjectName(QLatin1String(name));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setGeometry(Margin, top, FullWidth, 3);
    return line;
}

void TForm2::buildOptionBand()
{
    RadioGroup1 = new QFrame(this);
    RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
    RadioGroup1->setFrameShape(QFrame::Box);
    RadioGroup1->setFrameShadow(QFrame::Sunken);
    RadioGroup1->setGeometry(Margin, BandTop, 220, BandHeight);

    ZipName_AdvEdit = new LabeledEdit(QStringLiteral("Zus. Name für Sicherung's ZIP-Datei "), RadioGroup1);
    ZipName_AdvEdit->setObjectName(QStringLiteral("ZipName_AdvEdit"));
    ZipName_AdvEdit->setToolTip(QStringLiteral(
        "Zusätzlicher Dateiname ohne Erweiterung, in der die komprimierten Daten gesichert werden sollen, Datei wird mit Datum ergänzt !"));
    ZipName_AdvEdit->setGeometry(4, 4, 212, FieldHeight);
    ZipName_AdvEdit->lineEdit()->setFont(designFont(QStringLiteral("Arial Narrow"), 15, true));
    ZipName_AdvEdit->label()->setFont(designFont(QStringLiteral("Arial"), 12, false, true));
    ZipName_AdvEdit->setText(QStringLiteral("Backup"));
    setHandCursor(ZipName_AdvEdit);

    Insert_CheckBox =
        makeCheckBox(RadioGroup1, "Insert_CheckBox", QStringLiteral("insert ZIP"),
                     QStringLiteral("Dateien in vorhandenes Zipfile einfügen"), QRect(4, 48, 80, 22));
    DelOlder_AdvSpinEdit = new SpinEdit(QStringLiteral("ZIP's löschen "), RadioGroup1);
    DelOlder_AdvSpinEdit->setObjectName(QStringLiteral("DelOlder_AdvSpinEdit"));
    DelOlder_AdvSpinEdit->setToolTip(
        QStringLiteral("ZIP-Dateien älter als x Tage werden gelöscht, 0 = ohne Löschung"));
    DelOlder_AdvSpinEdit->setGeometry(86, 48, 130, 22);
    setFontDeep(DelOlder_AdvSpinEdit->spinBox(), designFont(QStringLiteral("Averia"), 12, true));
    DelOlder_AdvSpinEdit->label()->setFont(designFont(QStringLiteral("Tahoma"), 12));
    setHandCursor(DelOlder_AdvSpinEdit);

    ZipJeSubdir_CheckBox = makeCheckBox(
        RadioGroup1, "ZipJeSubdir_CheckBox", QStringLiteral("Je Unterverzeichnis eine ZIP-Datei"),
        QStringLiteral("Für jedes Unterverzeichnis in der ersten Ebene ein eigenes Archiv erstellen"),
        QRect(4, 74, 212, 20));
    NotExistDel_CheckBox =
        makeCheckBox(RadioGroup1, "NotExistDel_CheckBox", QStringLiteral("Gelöschte Dateien entfernnen"),
                     QStringLiteral("Dateien die in Quelle gelöscht sind werden auch im Zip-File gelöscht"),
                     QRect(4, 98, 212, 20));

    Aktion_RadioGroup = new RadioGroup(
        QStringLiteral(" Sicherung "),
        {QStringLiteral("nur Kopie"), QStringLiteral("nur ZIP"), QStringLiteral("Kopie + ZIP")}, this);
    Aktion_RadioGroup->setObjectName(QStringLiteral("Aktion_RadioGroup"));
    Aktion_RadioGroup->setGeometry(Margin + 220 + 4, BandTop, 96, BandHeight);
    setFontDeep(Aktion_RadioGroup, designFont(QStringLiteral("Tahoma"), 12));
    setHandCursor(Aktion_RadioGroup);
    connect(Aktion_RadioGroup, &RadioGroup::itemIndexChanged, this, &TForm2::Aktion_RadioGroupClick);

    const int column = Margin + 220 + 4 + 96 + 4;
    const QRect cell(column, BandTop + 10, ClientWidth - Margin - column, 20);
    ShutDwn_CheckBox = makeCheckBox(this, "ShutDwn_CheckBox", QStringLiteral("AutoSDown"),
                                    QStringLiteral("Rechner nach Sicherung herunter fahren!"), cell);
    AutoRun_CheckBox = makeCheckBox(this, "AutoRun_CheckBox", QStringLiteral("AutoStart"),
                                    QStringLiteral("Starte Sicherung 5 Sekunden nach Programmstart"),
                                    cell.translated(0, 28));
    AutoHide_CheckBox =
        makeCheckBox(this, "AutoHide_CheckBox", QStringLiteral("AutoHide"),
                     QStringLiteral("Programm bei Ausführung verstecken"), cell.translated(0, 56));
    AutoFin_CheckBox =
        makeCheckBox(this, "AutoFin_CheckBox", QStringLiteral("AutoExit"),
                     QStringLiteral("Programm nach Sicherung beenden"), cell.translated(0, 84));
    // Every change of the check state, also from code, so that a loaded setting warns as well.
    connect(ShutDwn_CheckBox, &QCheckBox::toggled, this, &TForm2::ShutDwn_CheckBoxClick);

    Aktion_RadioGroup->setItemIndex(0);
}

// Handlers.

void TForm2::SaveDirectoryChange(int n)
{
    DirectoryEdit *const fields[] = {SaveDirectory1, SaveDirectory2, SaveDirectory3, SaveDirectory4};
    if (n < 1 || n > 4 || !fields[n - 1])
        return;
    fields[n - 1]->setText(normalizeDirText(DirField::Source, fields[n - 1]->text()));
}

void TForm2::TargetDirectory1Change()
{
    TargetDirectory1->setText(normalizeDirText(DirField::Target1, TargetDirectory1->text()));
}

void TForm2::Aktion_RadioGroupClick()
{
    const bool zip = zips(action());
    for (QWidget *option :
         std::initializer_list<QWidget *>{ZipName_AdvEdit, Insert_CheckBox, DelOlder_AdvSpinEdit,
                                          ZipJeSubdir_CheckBox, NotExistDel_CheckBox})
        option->setEnabled(zip);
}

void TForm2::ShutDwn_CheckBoxClick()
{
    if (ShutDwn_CheckBox->isChecked())
        showMessage(ShutdownWarning);
}

void TForm2::Timer1Timer()
{
    Timer1->stop();
    const bool hideForRun = AutoHide_CheckBox->isChecked();
    if (hideForRun)
        hide();
    m_closed = false;
    Start_ButtonClick();
    // Whatever way the run ended, a window hidden for it must come back unless the run closed the program.
    if (hideForRun && !isVisible() && !m_closed)
        showWindow();
}

void TForm2::Stop_ButtonClick()
{
    stop = true;
}

void TForm2::Help_ButtonClick()
{
    if (!m_helpForm)
        return;
    m_helpForm->show();
    m_helpForm->raise();
    m_helpForm->activateWindow();
}

void TForm2::Start_ButtonClick()
{
    m_run->Start_ButtonClick();
}

void TForm2::FormShow()
{
    for (LabeledEdit *edit :
         std::initializer_list<LabeledEdit *>{SaveDirectory1, SaveDirectory2, SaveDirectory3, SaveDirectory4,
                                              TargetDirectory1, TargetDirectory2, ZipName_AdvEdit}) {
        QFont font = edit->label()->font();
        font.setBold(true);
        font.setItalic(false);
        edit->label()->setFont(font);
    }
    writeToolFiles();
}

// Window events.

void TForm2::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A window re-shown only to change its flags, or exposed again by the window system, was not hidden for
    // us.
    if (!event->spontaneous() && !m_reflagging)
        FormShow();
}

void TForm2::closeEvent(QCloseEvent *event)
{
    RW_Ini(false);
    m_closed = true;
    event->accept();
}

void TForm2::keyPressEvent(QKeyEvent *event)
{
    // Keys that a focused control left unhandled come up here too; only the window's own focus counts.
    const QWidget *focus = focusWidget();
    if (event->key() == Qt::Key_Escape && (!focus || focus == this)) {
        stop = true;
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// RunView.

void TForm2::clearLog()
{
    Memo1->clear();
}

void TForm2::addLog(const QString &line)
{
    Memo1->appendPlainText(line);
}

QStringList TForm2::logLines() const
{
    return blocksOf(Memo1);
}

void TForm2::setSubdirList(const QStringList &names)
{
    // The list is kept as given: a folder name may hold a line break, which the memo's lines would split.
    m_subdirs = names;
    Memo2->setPlainText(names.join(QLatin1Char('\n')));
}

QStringList TForm2::subdirList() const
{
    return m_subdirs;
}

void TForm2::showWindow()
{
    show();
    raise();
}

void TForm2::closeWindow()
{
    close();
}

void TForm2::setStaysOnTop(QWidget *window, bool on)
{
    // Changing a window's flags hides it; a window that was visible is shown again at once.
    const bool visible = window->isVisible();
    QScopedValueRollback<bool> guard(m_reflagging, true);
    window->setWindowFlag(Qt::WindowStaysOnTopHint, on);
    if (visible)
        window->show();
}

void TForm2::normalizeTopMosts()
{
    if (m_topMostDepth++ > 0)
        return;
    m_suspendedTopMosts.clear();
    for (QWidget *window : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = window->windowType();
        if ((type != Qt::Window && type != Qt::Tool && type != Qt::Dialog) ||
            !window->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
            continue;
        m_suspendedTopMosts << QPointer<QWidget>(window);
        setStaysOnTop(window, false);
    }
}

void TForm2::restoreTopMosts()
{
    if (m_topMostDepth == 0 || --m_topMostDepth > 0)
        return;
    for (const QPointer<QWidget> &window : std::as_const(m_suspendedTopMosts)) {
        if (window)
            setStaysOnTop(window, true);
    }
    m_suspendedTopMosts.clear();
}

void TForm2::processMessages()
{
    QCoreApplication::processEvents();
}

void TForm2::wait(int ms)
{
    if (ms <= 0) {
        QCoreApplication::processEvents();
        return;
    }
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void TForm2::showMessage(const QString &text)
{
    if (m_env.messages)
        m_env.messages->showMessage(this, text);
    else
        qWarning("%s", qPrintable(text));
}
