// Qt's own texts in German, as the rest of the program.
#include "app/QtTexts.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTest>

class TestQtTexts : public QObject {
    Q_OBJECT

private slots:
    void dialogButtonsSpeakGerman()
    {
        QVERIFY(installGermanQtTexts(*QCoreApplication::instance()));
        QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        QCOMPARE(box.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Abbrechen"));
    }
};

QTEST_MAIN(TestQtTexts)
#include "tst_qt_texts.moc"
