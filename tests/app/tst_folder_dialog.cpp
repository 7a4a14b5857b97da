// The folder dialog of the folder fields on real folders, driven by keys as a user would: a folder whose name
// is not UTF-8 is listed (escaped), can be opened and chosen, and reaches the field byte for byte; a folder
// that does not answer leaves the dialog usable.
#include "MyTools/PathBytes.h"
#include "app/DirectoryEdit.h"
#include "app/FolderDialog.h"
#include "common/BytePaths.h"
#include "common/HeldOpens.h"

#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <functional>

namespace {

// Runs action on the modal dialog of type T once it is open.
template <typename T> void whenOpen(const std::function<void(T *)> &action)
{
    QTimer::singleShot(0, [action] {
        T *dialog = nullptr;
        QTRY_VERIFY((dialog = qobject_cast<T *>(QApplication::activeModalWidget())) != nullptr &&
                    dialog->isVisible());
        action(dialog);
    });
}

// The texts of the children of the current folder item, as shown.
QStringList shownChildren(const FolderDialog &dialog)
{
    const QModelIndex current = dialog.view()->currentIndex();
    QStringList names;
    for (int row = 0; row < dialog.view()->model()->rowCount(current); ++row)
        names << dialog.view()->model()->index(row, 0, current).data().toString();
    return names;
}

} // namespace

class TestFolderDialog : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup() { bytepaths::removeTree(m_root); }
    void listsAndOpensFoldersByTheirBytes();
    void chosenByKeysReachesTheField();
    void startsInsideAFolderThatIsNotUtf8();
    void newFolderOnlyWhenAllowed();
    void folderThatDoesNotAnswer();

private:
    QString path(const QByteArray &rel) const { return pathFromBytes(m_root + '/' + rel); }

    std::unique_ptr<QTemporaryDir> m_dir;
    QByteArray m_root;
};

void TestFolderDialog::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_root = m_dir->path().toUtf8();
    // Two names that a lossy decoding would both show as "K\uFFFDse".
    for (const char *rel : {"K\xe4se/tief", "K\xf6se", "normal", ".versteckt/innen"})
        QVERIFY(bytepaths::makePath(m_root + '/' + rel));
    QVERIFY(bytepaths::writeFile(m_root + "/datei.txt", "keine Ordner"));
}

void TestFolderDialog::listsAndOpensFoldersByTheirBytes()
{
    FolderDialog dialog(nullptr, QStringLiteral("Selektiere"), pathFromBytes(m_root), false);
    QCOMPARE(dialog.selectedFolder(), pathFromBytes(m_root));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Selektiere"));
    dialog.view()->expand(dialog.view()->currentIndex());
    // Hidden folders and files are not listed; both "K?se" are, each as its bytes.
    QCOMPARE(shownChildren(dialog), QStringList({"K\\xe4se", "K\\xf6se", "normal"}));
    dialog.selectFolder(path("K\xe4se/tief"));
    QCOMPARE(dialog.selectedFolder(), path("K\xe4se/tief"));
    QCOMPARE(pathToBytes(dialog.selectedFolder()), m_root + "/K\xe4se/tief");
}

void TestFolderDialog::chosenByKeysReachesTheField()
{
    DirectoryEdit edit(QStringLiteral("Quelle"), QStringLiteral("Selektiere Quelle"), false);
    edit.setText(pathFromBytes(m_root + '/'));
    edit.show();
    QVERIFY(QTest::qWaitForWindowExposed(&edit));
    whenOpen<FolderDialog>([](FolderDialog *dialog) {
        QVERIFY(dialog->newFolderButton() == nullptr);
        QTreeView *view = dialog->view();
        QTest::keyClick(view, Qt::Key_Right); // open the start folder
        QTest::keyClick(view, Qt::Key_Down);  // its first folder, "K\xe4se"
        QTest::keyClick(view, Qt::Key_Right); // open it
        QTest::keyClick(view, Qt::Key_Down);  // "tief"
        QTest::keyClick(view, Qt::Key_Return);
    });
    QTest::mouseClick(edit.button(), Qt::LeftButton);
    QCOMPARE(pathToBytes(edit.text()), m_root + "/K\xe4se/tief");

    // Esc cancels and leaves the field as it is.
    whenOpen<FolderDialog>([](FolderDialog *dialog) { QTest::keyClick(dialog->view(), Qt::Key_Escape); });
    QTest::keyClick(edit.lineEdit(), Qt::Key_F4);
    QCOMPARE(pathToBytes(edit.text()), m_root + "/K\xe4se/tief");
}

void TestFolderDialog::startsInsideAFolderThatIsNotUtf8()
{
    // Also a start inside a hidden folder, which the tree shows on the way to it.
    for (const QByteArray &rel : {QByteArray("K\xf6se"), QByteArray(".versteckt/innen")}) {
        QCOMPARE(pathToBytes(DirectoryEdit::startFolder(path(rel + "/weg/"))), m_root + '/' + rel);
        FolderDialog dialog(nullptr, QStringLiteral("Selektiere"),
                            DirectoryEdit::startFolder(path(rel + '/')), true);
        QCOMPARE(pathToBytes(dialog.selectedFolder()), m_root + '/' + rel);
    }
}

void TestFolderDialog::newFolderOnlyWhenAllowed()
{
    FolderDialog dialog(nullptr, QStringLiteral("Selektiere Ziel"), path("K\xe4se"), true);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QVERIFY(dialog.newFolderButton() != nullptr);
    whenOpen<QInputDialog>([](QInputDialog *ask) {
        QTest::keyClicks(ask->findChild<QLineEdit *>(), QStringLiteral("Neu"));
        QTest::keyClick(ask->findChild<QLineEdit *>(), Qt::Key_Return);
    });
    QTest::mouseClick(dialog.newFolderButton(), Qt::LeftButton);
    QCOMPARE(pathToBytes(dialog.selectedFolder()), m_root + "/K\xe4se/Neu");
    QVERIFY(bytepaths::exists(m_root + "/K\xe4se/Neu"));
}

// A folder whose listing waits 2.5 s in the kernel, as on a share that stopped answering: the dialog opens
// without waiting for it, says so where its folders would be and when a folder is to be made there, and shows
// its folders once they come.
void TestFolderDialog::folderThatDoesNotAnswer()
{
    QVERIFY(bytepaths::makePath(m_root + "/normal/innen"));
    const HeldOpens held(path("normal"), 2500);
    if (!held.held()) {
        QSKIP("no fanotify here (it needs CAP_SYS_ADMIN)");
    }
    FolderDialog dialog(nullptr, QStringLiteral("Selektiere"), path("normal/innen"), true);
    QCOMPARE(dialog.selectedFolder(), path("normal"));
    QCOMPARE(shownChildren(dialog), QStringList{"(antwortet nicht)"});
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QString told;
    whenOpen<QMessageBox>([&told](QMessageBox *box) {
        told = box->text();
        box->accept();
    });
    QTest::mouseClick(dialog.newFolderButton(), Qt::LeftButton);
    QCOMPARE(told, QStringLiteral("Ordner %1 antwortet nicht.").arg(path("normal")));
    QTRY_COMPARE_WITH_TIMEOUT(shownChildren(dialog), QStringList{"innen"}, 10000);
}

QTEST_MAIN(TestFolderDialog)
#include "tst_folder_dialog.moc"
