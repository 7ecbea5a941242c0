#pragma once
// The platform's protected credential store through QtKeychain (the Secret Service on Linux).
// There is deliberately no plain-file fallback: without a store the caller keeps the tokens in
// memory and tells the user.

#include "services/credential_store.h"

#include <QString>

class KeychainCredentialStore : public CredentialStore {
public:
    // service: the name the entries are filed under in the store.
    explicit KeychainCredentialStore(QString service = QStringLiteral("Orivel AI"));

    // Why the store last failed, in the platform's words (never holds a value).
    QString lastError() const { return m_lastError; }

protected:
    QCoro::Task<StoredValue> readEntry(QString name) override;
    QCoro::Task<StoreAnswer> writeEntry(QString name, QString value) override;
    QCoro::Task<StoreAnswer> removeEntry(QString name) override;
    QCoro::Task<bool> serviceAnswers(std::chrono::milliseconds within) override;

private:
    void noteFailure(StoreAnswer answer, const QString& name, const QString& error);
    // Whether the Secret Service holds an entry of ours under the name in a locked collection.
    QCoro::Task<bool> lockedEntryStays(QString name);

    QString m_service;
    StoreAnswer m_lastAnswer = StoreAnswer::Done;
    QString m_lastError;
};
