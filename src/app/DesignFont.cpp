#include "DesignFont.h"

#include <QHash>
#include <QStringList>

QFont designFont(const QString &family, int pixels, bool bold, bool italic)
{
    // Tahoma is a narrow face: the condensed cut of DejaVu Sans keeps its texts within the designed widths,
    // the regular cut follows where that one is missing.
    static const QHash<QString, QStringList> fallback = {
        {QStringLiteral("Arial Narrow"), {QStringLiteral("Liberation Sans Narrow")}},
        {QStringLiteral("Arial"), {QStringLiteral("Liberation Sans")}},
        {QStringLiteral("Tahoma"), {QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("DejaVu Sans")}},
        {QStringLiteral("Averia"), {QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("DejaVu Sans")}},
    };
    QFont font(family);
    font.setFamilies(QStringList{family} + fallback.value(family));
    font.setPixelSize(pixels);
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}

QFont fixedWidthFont(int pixels)
{
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setFamilies({QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Liberation Mono")});
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    font.setPixelSize(pixels);
    return font;
}
