/*
 * Shows each box modally with the caption "Sicherung" and a single OK button; the two differ only
 * in the icon, and exec blocks until the box is closed.
 */
#include "MessageBoxes.h"

#include <QApplication>
#include <QMessageBox>

void QtMessageBoxes::showMessage(QWidget *parent, const QString &text)
{
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Sicherung"), text, QMessageBox::Ok, parent);
    box.exec();
}

void QtMessageBoxes::showError(QWidget *parent, const QString &text)
{
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Sicherung"), text, QMessageBox::Ok, parent);
    box.exec();
}
