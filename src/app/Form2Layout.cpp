// The main window's layout: the controls with their designed captions, hints, values, fonts and geometry.
// What they do is wired up in TForm2.cpp.
#include "DesignFont.h"
#include "DirectoryEdit.h"
#include "LabeledEdit.h"
#include "RadioGroup.h"
#include "SpinEdit.h"
#include "TForm2.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

namespace {

// Fonts are set on each control and its parts: a style sheet does not pass a parent's font on reliably.
void setFontDeep(QWidget *control, const QFont &font)
{
    // findChildren searches recursively, so nested parts such as a spin box's inner editor get the
    // font as well.
    control->setFont(font);
    for (QWidget *part : control->findChildren<QWidget *>())
        part->setFont(font);
}

// Like setFontDeep, the cursor goes on the control and on every nested child widget.
void setHandCursor(QWidget *control)
{
    control->setCursor(Qt::PointingHandCursor);
    for (QWidget *part : control->findChildren<QWidget *>())
        part->setCursor(Qt::PointingHandCursor);
}

// Geometry of the window: the log on top, the six folder fields, the option band, the button row.
constexpr int ClientWidth = 424;
// Worked values: FullWidth is 414, SourcesTop 146, ButtonTop 558; the rows between depend on
// LabeledEdit::LabelHeight.
constexpr int ClientHeight = 588;
constexpr int Margin = 5;
constexpr int FullWidth = ClientWidth - 2 * Margin;
// With a LabelHeight of L, a field is L + 25 pixels high and FieldPitch leaves 2 pixels between
// fields, so the pitch is L + 27.
constexpr int FieldHeight = LabeledEdit::LabelHeight + 1 + 24; // label, 1-pixel margin, field
constexpr int FieldPitch = FieldHeight + 2;
constexpr int MemoTop = 4;
// The log is 139 pixels high, and the first folder field starts 3 pixels below it.
constexpr int SourcesTop = MemoTop + 139 + 3;
// The four source fields come first, then a 5-pixel gap to the separator and the two target
// fields.
constexpr int Panel1Top = SourcesTop + 4 * FieldPitch;
constexpr int TargetsTop = Panel1Top + 5;
constexpr int CheckRowTop = TargetsTop + 2 * FieldPitch;
constexpr int Panel2Top = CheckRowTop + 20;
constexpr int BandTop = Panel2Top + 5;
constexpr int BandHeight = 125;
constexpr int ButtonTop = ClientHeight - 8 - 22;
// BandTop works out to 176 + 6 × FieldPitch, which is 338 + 6L, so the band ends at 463 + 6L; the
// check holds only while LabelHeight is at most 15.
static_assert(BandTop + BandHeight < ButtonTop, "the option band and the buttons must not overlap");

} // namespace

DirectoryEdit *TForm2::makeDirectoryEdit(const char *name, const QString &caption, const QString &hint,
                                         const QString &prompt, bool allowNewFolder, int top)
{
    // Only the target fields pass allowNewFolder as true; the source fields pass false.
    auto *edit = new DirectoryEdit(caption, prompt, allowNewFolder, this);
    edit->setObjectName(QLatin1String(name));
    edit->setToolTip(hint);
    // Every folder field spans the full width, from x 5 to x 419.
    edit->setGeometry(Margin, top, FullWidth, FieldHeight);
    // The line edit and its label get different fonts, so they are set separately rather than
    // through setFontDeep.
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
    // Every button is 68 by 22 pixels on the one row at ButtonTop; only the left edge varies.
    button->setGeometry(left, ButtonTop, 68, 22);
    button->setFont(designFont(QStringLiteral("Tahoma"), 11, true));
    button->setAutoDefault(false);
    setHandCursor(button);
    return button;
}

void TForm2::buildControls()
{
    setWindowTitle(QStringLiteral("Sicherung 2.2"));
    // CustomizeWindowHint with just a title and a close button leaves out the minimize and
    // maximize buttons, and the window stays above others.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::WindowStaysOnTopHint);
    // A fixed size keeps the absolute geometry above valid, since none of the controls are in a
    // layout.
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
    // Stop is centred: (424 - 68) / 2 puts it at x 178, between Help at x 5 and Start at x 351.
    Stop_Button = makeButton("Stop_Button", QStringLiteral("Stop"),
                             QStringLiteral("Aktion Abbrechen, nur bei ZIP ! Sonst DOS-Fenster schließen."),
                             (ClientWidth - 68) / 2);
    Start_Button = makeButton("Start_Button", QStringLiteral("Start"),
                              QStringLiteral("Datensicherung starten"), ClientWidth - Margin - 68);
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // RW_Ini starts this 5-second timer only when AutoRun is ticked as the settings are read.
    Timer1->setInterval(5000);
}

void TForm2::buildLogAndFolders()
{
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    // The log is 139 pixels high; this must stay in step with the 139 in SourcesTop.
    Memo1->setGeometry(Margin, MemoTop, FullWidth, 139);
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setPlainText(QStringLiteral("Ausgabe Sicherungsverlauf."));
    Memo1->setFont(designFont(QStringLiteral("Tahoma"), 12));
    // Tab moves on, as in every other control; in the log it would type into the lines it keeps.
    Memo1->setTabChangesFocus(true);

    Memo2 = new QPlainTextEdit(this);
    Memo2->setObjectName(QStringLiteral("Memo2"));
    // Memo2 is created hidden, inside the log's area, without wrapping.
    Memo2->setGeometry(Margin + 20, MemoTop + 20, 185, 89);
    Memo2->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo2->setFont(designFont(QStringLiteral("Tahoma"), 12));
    Memo2->hide();

    const QString source = QStringLiteral("Sicherungs-Verzeichnis%1");
    const QString sourceHint = QStringLiteral("Verzeichnis%1 welches gesichert werden soll");
    const QString sourcePrompt = QStringLiteral("Selektiere zu sicherndes Verzeichnis%1");
    DirectoryEdit **sources[] = {&SaveDirectory1, &SaveDirectory2, &SaveDirectory3, &SaveDirectory4};
    // For i from 0 to 3 this makes SaveDirectory1 to SaveDirectory4, with n filling the "%1" of
    // caption, hint and prompt, placed at SourcesTop, SourcesTop + FieldPitch and so on.
    for (int i = 0; i < 4; ++i) {
        const int n = i + 1;
        const QByteArray name = "SaveDirectory" + QByteArray::number(n);
        *sources[i] = makeDirectoryEdit(name.constData(), source.arg(n), sourceHint.arg(n),
                                        sourcePrompt.arg(n), false, SourcesTop + i * FieldPitch);
        // The designed value is the field's starting text, not a change.
        if (n == 1)
            SaveDirectory1->setText(QStringLiteral("Sicherung"));
    }

    Panel1 = makeSeparator("Panel1", Panel1Top);

    TargetDirectory1 =
        makeDirectoryEdit("TargetDirectory1", QStringLiteral("Ziel-Verzeichnis1 für Sicherungen"),
                          QStringLiteral("Verzeichnis wo die Sicherung gesichert werden soll"),
                          QStringLiteral("Selektiere Ziel Verzeichnis1"), true, TargetsTop);
    TargetDirectory2 = makeDirectoryEdit(
        "TargetDirectory2", QStringLiteral("Ziel-Verzeichnis2 <- Kopie von Ziel Verzeichnis1"),
        QStringLiteral(
            "Verzeichnis wo das Sicherungs Verzeichnis1 zusätzlich gesichert werden soll z.B.: auf extra Netzlaufwerk"),
        QStringLiteral("Selektiere Ziel Verzeichnis2"), true, TargetsTop + FieldPitch);

    SubDirs_CheckBox =
        makeCheckBox(this, "SubDirs_CheckBox", QStringLiteral("Unterverzeichnisse mit sichern"),
                     QStringLiteral("Auch alle Unterverzeichnisse werden mit gesichert"),
                     QRect(Margin, CheckRowTop, 200, 18));
    // The second box starts 10 pixels right of the middle, at x 222, and is 197 pixels wide, so it
    // ends at the right margin, x 419.
    NotOlder_CheckBox = makeCheckBox(
        this, "NotOlder_CheckBox", QStringLiteral("Nur neuere Dateien sichern"),
        QStringLiteral("Es werden nur Dateien gesichert, welche neuer sind als die im Zielverzeichnis"),
        QRect(ClientWidth / 2 + 10, CheckRowTop, FullWidth / 2 - 10, 18));
    // Subfolders are included by default; NotOlder starts unticked.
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
    // The option band's left part is a 220-pixel box; the controls placed inside it use
    // coordinates relative to this frame.
    RadioGroup1->setGeometry(Margin, BandTop, 220, BandHeight);

    ZipName_AdvEdit = new LabeledEdit(QStringLiteral("Zus. Name für Sicherung's ZIP-Datei "), RadioGroup1);
    ZipName_AdvEdit->setObjectName(QStringLiteral("ZipName_AdvEdit"));
    ZipName_AdvEdit->setToolTip(QStringLiteral(
        "Zusätzlicher Dateiname ohne Erweiterung, in der die komprimierten Daten gesichert werden sollen, Datei wird mit Datum ergänzt !"));
    // 212 is the box width less 4 pixels on each side.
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
    // The spin edit sits beside the 80-pixel Insert box, from x 86 to x 216, on the same 48-pixel
    // row.
    DelOlder_AdvSpinEdit->setGeometry(86, 48, 130, 22);
    // The font goes deep into the spin box so its inner editor gets it as well as the frame.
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
    // The action group starts 4 pixels right of the box, at x 229, is 96 pixels wide and matches
    // the band's top and height.
    Aktion_RadioGroup->setGeometry(Margin + 220 + 4, BandTop, 96, BandHeight);
    setFontDeep(Aktion_RadioGroup, designFont(QStringLiteral("Tahoma"), 12));
    setHandCursor(Aktion_RadioGroup);
    const int column = Margin + 220 + 4 + 96 + 4;
    // The check box column starts at x 329, 4 pixels past the action group, and is 90 pixels wide,
    // ending at the right margin.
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
    // The first action, "nur Kopie", is selected until the settings are loaded.
    Aktion_RadioGroup->setItemIndex(0);
}
