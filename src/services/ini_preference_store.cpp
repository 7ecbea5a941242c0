/*
 * Keeps preferences as text in an INI file through QSettings. Every change goes through flush(),
 * which writes the file at once and then narrows its permissions to the owner.
 */
#include "services/ini_preference_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStandardPaths>

Q_DECLARE_LOGGING_CATEGORY(lcPreferences)

IniPreferenceStore::IniPreferenceStore(const QString& filePath)
    : m_settings(std::make_unique<QSettings>(filePath, QSettings::IniFormat))
{
}

// The flush needs m_settings, which is still alive in the destructor's body.
IniPreferenceStore::~IniPreferenceStore()
{
    flush();
}

QString IniPreferenceStore::defaultFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/orivel/preferences.ini");
}

QString IniPreferenceStore::filePath() const
{
    return m_settings->fileName();
}

QVariant IniPreferenceStore::rawValue(const QString& key) const
{
    return m_settings->value(key);
}

void IniPreferenceStore::setRawValue(const QString& key, const QString& value)
{
    m_settings->setValue(key, value);
    flush();
}

void IniPreferenceStore::removeRaw(const QString& key)
{
    m_settings->remove(key);
    flush();
}

// sync() works both ways: it writes pending changes and reads in what other processes changed in
// the file.
void IniPreferenceStore::reload()
{
    m_settings->sync();
}

bool IniPreferenceStore::flush()
{
    // Comes before the permission check because this write may be what creates the file.
    m_settings->sync();
    // The e-mail address and the user id are nobody else's business on a shared machine.
    const QString path = m_settings->fileName();
    const auto others =
        QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    // Mode 0644 has group and other bits set and becomes 0600; a file already at 0600 is left
    // alone.
    if (QFile::exists(path) && (QFile::permissions(path) & others))
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    if (m_settings->status() == QSettings::AccessError) {
        qCWarning(lcPreferences, "could not write the preferences to %s", qPrintable(path));
        return false;
    }
    return true;
}
