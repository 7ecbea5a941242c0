/*
 * Puts typed reads and guarded writes on top of the raw hooks a subclass supplies. Both readers
 * fetch a QVariant through rawValue() and accept nothing but a QString, which textList() then
 * parses as JSON; both writers ask isTokenKey() before they reach setRawValue(). Nothing is cached
 * here, so a read gives what the subclass holds at that moment.
 */
#include "services/preference_store.h"

#include "services/session_entry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcPreferences, "orivel.preferences")

bool PreferenceStore::isTokenKey(const QString& key)
{
    return key == SessionEntry::name || key == SessionEntry::oldAccessName || key == SessionEntry::oldRefreshName;
}

std::optional<QString> PreferenceStore::text(const QString& key) const
{
    const QVariant value = rawValue(key);
    // The type is checked first because toString() would convert: a stored number 5 would come
    // back as the text "5".
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

std::optional<QStringList> PreferenceStore::textList(const QString& key) const
{
    const QVariant value = rawValue(key);
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(value.toString().toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return std::nullopt;
    QStringList out;
    for (const QJsonValue& item : doc.array()) {
        // One wrong item voids the whole list: ["a", 1] reads as absent, not as ["a"].
        if (!item.isString())
            return std::nullopt;
        out << item.toString();
    }
    return out;
}

bool PreferenceStore::setText(const QString& key, const QString& value)
{
    if (isTokenKey(key)) {
        qCWarning(lcPreferences, "refused to keep %s in the plain preferences", qPrintable(key));
        return false;
    }
    setRawValue(key, value);
    return true;
}

bool PreferenceStore::setTextList(const QString& key, const QStringList& value)
{
    if (isTokenKey(key)) {
        qCWarning(lcPreferences, "refused to keep %s in the plain preferences", qPrintable(key));
        return false;
    }
    // An empty list is written as [], so it reads back as an empty list and not as absent.
    const QByteArray json = QJsonDocument(QJsonArray::fromStringList(value)).toJson(QJsonDocument::Compact);
    setRawValue(key, QString::fromUtf8(json));
    return true;
}

void PreferenceStore::remove(const QString& key)
{
    removeRaw(key);
}
