// The values the run reads when there is no window (sicherung --run): the settings file, read once before
// the run; nothing changes them while it goes on.
#pragma once

#include "backup/RunSettings.h"

class LoadedSettings : public RunSettings {
public:
    explicit LoadedSettings(const SettingValues &values) : m_values(values) {}

    SettingValue setting(SettingId id) const override { return m_values[settingIndex(id)]; }

private:
    SettingValues m_values;
};
