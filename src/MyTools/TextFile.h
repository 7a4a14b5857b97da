// Reading and writing the program's own text files ("Help.txt", "RoboCopy.dat", "Copylog.txt", the settings
// and registry files) by one rule: UTF-8 without a byte-order mark written, a UTF-8 or UTF-16 mark honoured
// when read.
#pragma once

#include "MyTools/LineFeed.h"
#include "MyTools/Result.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace textfile {

// Decodes file content: a UTF-8 or UTF-16 (LE or BE) byte-order mark decides the encoding and is dropped,
// content without one is read as UTF-8. A byte that is not UTF-8 is kept as MyTools/PathBytes keeps it.
QString decodeText(const QByteArray &content);

// Decodes file content as decodeText does and cuts it into lines. Lines end at LF, CR LF or a lone CR; one
// line end at the very end adds no empty line.
QStringList decodeTextLines(const QByteArray &content);

// The bytes that writeLines stores: UTF-8 without a byte-order mark, every line ended by LF.
QByteArray encodeTextLines(const QStringList &lines);

// The whole content of the file.
Result<QByteArray> readFile(const QString &path);

// The lines of the file, decoded as decodeTextLines does.
Result<QStringList> readLines(const QString &path);

// Replaces the file with the lines. The new content is written beside it as the lines come and renamed into
// place, so a failed write leaves no half file.
Result<> writeLines(const QString &path, const LineFeed &lines);
// The same for lines that are UTF-8 already, written as they are.
Result<> writeUtf8Lines(const QString &path, const Utf8LineFeed &lines);
Result<> writeLines(const QString &path, const QStringList &lines);

} // namespace textfile
