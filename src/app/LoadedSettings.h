// The values the run reads when there is no window (sicherung --run): the settings file, read once before
// the run; nothing changes them while it goes on.
#pragma once

#include "backup/RunSettings.h"

#include <QDir>

class LoadedSettings : public RunSettings {
public:
    explicit LoadedSettings(const SettingValues &values, const QString &home = QDir::homePath())
        : m_values(values), m_home(home)
    {
    }

    SettingValue setting(SettingId id) const override
    {
        return forRun(id, m_values[settingIndex(id)], m_home);
    }

private:
    SettingValues m_values;
    QString m_home;
};
