#pragma once
// The plain preference store: texts and text lists under the "lumaq.*" keys, kept on disk so
// that a later start (or another window, after reload()) reads them again.
//
// Values are typed by the caller: a value that is not of the asked type (a hand-edited or
// damaged file) reads as absent rather than as a wrong value. The token names never go here:
// tokens belong to the credential store, so writing them is refused. Reading and removing them
// stays possible, so that a copy an earlier client left here can be moved to the protected store.

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

class PreferenceStore {
public:
    virtual ~PreferenceStore() = default;

    std::optional<QString> text(const QString& key) const;
    std::optional<QStringList> textList(const QString& key) const;
    // False (and nothing written) for a token name.
    bool setText(const QString& key, const QString& value);
    bool setTextList(const QString& key, const QStringList& value);
    void remove(const QString& key);

    // Reads again what is on disk (changes made by another process or window).
    virtual void reload() {}
    // Writes pending changes; false when the store could not be written.
    virtual bool flush() { return true; }

    // The names the credential store keeps the session under (SessionEntry).
    static bool isTokenKey(const QString& key);

protected:
    // Stored values are a QString for texts and a JSON array of strings (in a QString) for lists:
    // list encodings of the file format lose the difference between a one-element list and a
    // text, and between an empty list and nothing.
    virtual QVariant rawValue(const QString& key) const = 0;
    virtual void setRawValue(const QString& key, const QString& value) = 0;
    virtual void removeRaw(const QString& key) = 0;
};

// In memory only: the fake for tests.
class MemoryPreferenceStore : public PreferenceStore {
public:
    // Tests: puts any value (of any type) under a key, as a damaged file would.
    void setRaw(const QString& key, const QVariant& value) { m_values.insert(key, value); }
    QVariant raw(const QString& key) const { return m_values.value(key); }
    const QHash<QString, QVariant>& rawValues() const { return m_values; }

protected:
    QVariant rawValue(const QString& key) const override { return m_values.value(key); }
    void setRawValue(const QString& key, const QString& value) override { m_values.insert(key, value); }
    void removeRaw(const QString& key) override { m_values.remove(key); }

private:
    QHash<QString, QVariant> m_values;
};
