#pragma once
// The preference store on disk: an INI file (QSettings) at a path the caller chooses.

#include "services/preference_store.h"

#include <QSettings>
#include <memory>

class IniPreferenceStore : public PreferenceStore {
public:
    explicit IniPreferenceStore(const QString& filePath);
    ~IniPreferenceStore() override;

    void reload() override;
    bool flush() override;
    QString filePath() const;

    // The usual place: <config>/orivel/preferences.ini.
    static QString defaultFilePath();

protected:
    QVariant rawValue(const QString& key) const override;
    void setRawValue(const QString& key, const QString& value) override;
    void removeRaw(const QString& key) override;

private:
    std::unique_ptr<QSettings> m_settings;
};
