// The values a backup run reads, without a window: one value per settings key, set by the test (also from
// the hooks while the run pumps events, as a user changes a control). Starts with the window's designed
// values, which differ from the settings file's defaults: "insert ZIP" and one archive per subdirectory off,
// no directories.
#pragma once

#include "backup/RunSettings.h"

#include <QStringList>

class FakeRunSettings : public RunSettings {
public:
    FakeRunSettings()
    {
        set(SettingId::ZipName, QStringLiteral("Backup"));
        set(SettingId::SubDirs, 1);
    }

    SettingValue setting(SettingId id) const override { return values[settingIndex(id)]; }

    // A number for an Integer or Boolean key, a text for a String key.
    void set(SettingId id, int number) { values[settingIndex(id)].number = number; }
    void set(SettingId id, const QString &text) { values[settingIndex(id)].text = text; }
    void set(SettingId id, Action action) { set(id, static_cast<int>(action)); }
    // Source directories 1 to 4.
    void setSources(const QStringList &texts)
    {
        for (int n = 1; n <= 4; ++n)
            set(zipDirKey(n), texts.value(n - 1));
    }

    SettingValues values{};
};
