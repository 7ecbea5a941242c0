#pragma once
// The platform's protected credential store through QtKeychain (the Secret Service on Linux).
// There is deliberately no plain-file fallback: without a store the caller keeps the tokens in
// memory (MemoryCredentialStore) and tells the user.

#include "services/credential_store.h"

#include <QString>

class KeychainCredentialStore : public CredentialStore {
public:
    // service: the name the entries are filed under in the store.
    explicit KeychainCredentialStore(QString service = QStringLiteral("Orivel AI"));

    QCoro::Task<std::optional<QString>> read(QString name) override;
    QCoro::Task<bool> write(QString name, QString value) override;
    QCoro::Task<bool> remove(QString name) override;
    bool available() const override { return m_available; }

    // Why the store was last unavailable, in the platform's words (never holds a value).
    QString lastError() const { return m_lastError; }

private:
    void noteAnswer(bool answered, const QString& name, const QString& error);

    QString m_service;
    bool m_available = true;
    QString m_lastError;
};
