// A registry that holds at most the network-drive policy value, set by the test; it counts the queries.
#pragma once

#include "MyTools/Registry.h"

class FakeRegistry : public Registry {
public:
    std::optional<RegistryValue> value(const QString &keyPath, const QString &name) override
    {
        ++queries;
        if (keyPath == QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\"
                                      "Policies\\System") &&
            name == QStringLiteral("EnableLinkedConnections"))
            return stored;
        return std::nullopt;
    }

    static RegistryValue dword(quint32 v)
    {
        RegistryValue r;
        r.type = RegistryValue::Type::Dword;
        r.dword = v;
        return r;
    }

    std::optional<RegistryValue> stored;
    int queries = 0;
};
