// The settings file: any file content reads without harm, and a value written to one key reads back as it
// was, with every other key of the section as it was before. Input: one byte choosing the key, the value,
// a NUL byte, then the file's content.
#include "FuzzInput.h"
#include "settings/IniFile.h"

#include <QFile>
#include <QString>
#include <QStringList>

namespace {

const QStringList kKeys{"ZipDir1", "TargetDir", "ZipName", "Action"};
const QString kSection = "Zip";
constexpr qsizetype kMaxValue = 2047;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    const QByteArray input(reinterpret_cast<const char *>(data) + 1, static_cast<qsizetype>(size - 1));
    const qsizetype nul = input.indexOf('\0');
    const QString value = QString::fromUtf8(nul < 0 ? input : input.left(nul));
    const QByteArray content = nul < 0 ? QByteArray() : input.mid(nul + 1);
    const QString path = QString::fromStdString(fuzz::scratchFolder()) + "/sicherung.ini";
    {
        QFile file(path);
        fuzz::require(file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                          file.write(content) == content.size(),
                      "cannot write the scratch file");
    }
    const QString key = kKeys[data[0] % kKeys.size()];
    IniFile before(path);
    QStringList others;
    for (const QString &other : kKeys) {
        others << before.readString(kSection, other, "<fehlt>");
    }
    (void)before.readInteger(kSection, key, -1);
    if (!before.writeString(kSection, key, value)) {
        return 0;
    }
    fuzz::require(before.commit(), "commit failed");
    IniFile after(path);
    const QString back = after.readString(kSection, key, "<fehlt>");
    if (value.size() <= kMaxValue - 1) {
        fuzz::require(back == value, "value reads back changed: " + back.toStdString());
    } else {
        fuzz::require(back.size() >= kMaxValue - 1 && value.startsWith(back), "long value cut wrongly");
    }
    for (qsizetype i = 0; i < kKeys.size(); ++i) {
        if (kKeys[i] != key) {
            fuzz::require(after.readString(kSection, kKeys[i], "<fehlt>") == others[i],
                          "another key changed: " + kKeys[i].toStdString());
        }
    }
    return 0;
}
