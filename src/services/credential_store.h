#pragma once
// The protected store of the session's tokens ("lumaq.token", "lumaq.refresh").
//
// Tokens live only here and in memory. A read that finds nothing is told apart from a store that
// cannot be used (no Secret Service, no session bus, access refused) through available(): in the
// second case the session is kept in memory for this run only and the user is told that the
// sign-in cannot be remembered.

#include <QHash>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

class CredentialStore {
public:
    virtual ~CredentialStore() = default;

    // The stored value; none when nothing is stored or the store is unavailable (see available()).
    virtual QCoro::Task<std::optional<QString>> read(QString name) = 0;
    // True when the value is stored.
    virtual QCoro::Task<bool> write(QString name, QString value) = 0;
    // True when nothing is stored under the name any more (also when nothing was).
    virtual QCoro::Task<bool> remove(QString name) = 0;

    // Whether the store answered the last operation: false after "no store / no bus / access
    // refused", true again once it answers (an entry that is not found is an answer). True before
    // the first use.
    virtual bool available() const = 0;
};

// Keeps the values in memory for this run: the fallback when the platform has no store, and the
// fake for tests (which can make it behave like a missing store).
class MemoryCredentialStore : public CredentialStore {
public:
    QCoro::Task<std::optional<QString>> read(QString name) override;
    QCoro::Task<bool> write(QString name, QString value) override;
    QCoro::Task<bool> remove(QString name) override;
    bool available() const override { return m_available; }

    // Tests: false makes every operation fail as a missing store does, changing nothing.
    void setAvailable(bool available) { m_available = available; }
    // Tests: what is stored, without going through a task.
    std::optional<QString> peek(const QString& name) const;

private:
    QHash<QString, QString> m_values;
    bool m_available = true;
};
