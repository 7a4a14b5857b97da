// Read-only access to registry values (HKEY_LOCAL_MACHINE and alike).
#pragma once

#include <QString>
#include <optional>

struct RegistryValue {
    enum class Type { Dword, String, Other };
    Type type = Type::Other;
    quint32 dword = 0; // for Type::Dword
    QString text;      // for Type::String
};

class Registry {
public:
    virtual ~Registry() = default;

    // keyPath like "HKEY_LOCAL_MACHINE\\SOFTWARE\\...". Nothing when the key cannot be opened or has no such
    // value.
    virtual std::optional<RegistryValue> value(const QString &keyPath, const QString &name) = 0;
};
