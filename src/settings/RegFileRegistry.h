// The registry on Linux: HKEY_LOCAL_MACHINE values read from a file in the registry-export format
// ("Windows Registry Editor Version 5.00"), by default /etc/sicherung/registry.reg.
#pragma once

#include "MyTools/Registry.h"

class RegFileRegistry : public Registry {
public:
    explicit RegFileRegistry(const QString &file = defaultFile());

    static QString defaultFile();

    // Reads the file at each call. Nothing when the file is missing, unreadable or no export, or when it
    // holds no such key or value. "dword:" values of up to 8 hex digits are Dword, quoted values String,
    // anything else (hex:, hex(N):, a malformed dword) Other. Names of keys and values ignore case; a later
    // line wins.
    std::optional<RegistryValue> value(const QString &keyPath, const QString &name) override;

private:
    QString m_file;
};

// The network-drive policy value "EnableLinkedConnections": true only when it exists as a dword equal to 1.
bool EnableLinkedConnections(Registry &registry);
