// The one way between a Linux path (bytes) and a Qt string. A name that is not valid UTF-8 keeps each of its
// bad bytes as a lone surrogate U+DC80..U+DCFF (common/Utf8Escape), so every byte string comes back
// unchanged; valid UTF-8 reads as it always does. Every path that reaches or leaves the operating system
// passes here: QFile::encodeName, QFileInfo, QDir and QString::toUtf8 would replace those bytes.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

// Bytes (a path, a settings line, a program's output) as a string, without loss.
QString pathFromBytes(QByteArrayView bytes);

// The bytes of a string made by pathFromBytes (or typed): the exact bytes it was read from.
QByteArray pathToBytes(QStringView text);

// The text for a person to read, valid UTF-16 and so valid UTF-8 in a file: each escaped byte as "\xe4",
// any other lone surrogate as U+FFFD.
QString shownText(const QString &text);
