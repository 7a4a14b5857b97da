// The settings store: keyed text values in named sections, read at once and written in one commit. The window
// and the headless run talk to this interface; IniFile is the real one, tests may put a failing one in its
// place.
#pragma once

#include <QString>
#include <optional>

class SettingsStore {
public:
    virtual ~SettingsStore() = default;

    // The value of key in section, at most 2047 characters; def when the file, the section or the key is
    // missing or cannot be read. Section and key names ignore case; the first occurrence wins. Never fails.
    virtual QString readString(const QString &section, const QString &key, const QString &def) = 0;
    // Records key=value in section for the next commit (the key and section are created when missing). False
    // when the value cannot be recorded; nothing reaches the disk before commit().
    virtual bool writeString(const QString &section, const QString &key, const QString &value) = 0;
    // Puts every recorded write on disk at once. False when that failed; the stored file is then unchanged.
    virtual bool commit() = 0;

    // Integer in decimal, or hexadecimal after "0x", "0X" or "$"; def for anything else.
    int readInteger(const QString &section, const QString &key, int def);
    // An integer as above, non-zero meaning true; def for a value that is no integer.
    bool readBool(const QString &section, const QString &key, bool def);
    // Decimal text, a negative value with a leading minus.
    bool writeInteger(const QString &section, const QString &key, int value);
    // "1" or "0".
    bool writeBool(const QString &section, const QString &key, bool value);
};

// The integer that a stored text stands for, by the rules of readInteger; nothing for a text that is no
// integer.
std::optional<int> parseProfileInteger(const QString &text);
