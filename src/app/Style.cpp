/*
 * Reads the style sheet from the resources first; only once it has been read is Fusion made the
 * base style and the sheet applied, so a resource that cannot be opened leaves the look as it was.
 */
#include "Style.h"

#include "MessageBoxes.h"

#include <QApplication>
#include <QFile>
#include <QStyleFactory>

// The resource lives in a static library: referencing its initialiser keeps the linker from dropping it.
static void initStyleResource()
{
    Q_INIT_RESOURCE(style);
}

bool applyStyle(QApplication &app, MessageBoxes &messages, const QString &resource)
{
    initStyleResource();
    QFile file(resource);
    if (!file.open(QIODevice::ReadOnly)) {
        messages.showError(nullptr,
                           QStringLiteral("Der Stil \"Windows10 SlateGray\" wurde nicht gefunden; das "
                                          "Programm verwendet die Standarddarstellung."));
        return false;
    }
    const QString sheet = QString::fromUtf8(file.readAll());
    // When Fusion cannot be created, the sheet still goes on top of the current style and the
    // function still returns true.
    if (QStyle *fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(fusion);
    app.setStyleSheet(sheet);
    return true;
}
