#include "services/keychain_credential_store.h"

#include "services/one_shot.h"

#include <QLoggingCategory>
#include <memory>
#include <qt6keychain/keychain.h>

Q_LOGGING_CATEGORY(lcCredentials, "orivel.credentials")

namespace {
struct JobOutcome {
    QKeychain::Error error = QKeychain::OtherError;
    QString errorString;
    QString text;  // the value, for a read job that found one
};

// Runs one job to its end. The job is ours to delete (auto-delete is off), so its outcome can be
// read however the callbacks are ordered.
QCoro::Task<JobOutcome> run(std::unique_ptr<QKeychain::Job> job)
{
    auto outcome = std::make_shared<OneShot<JobOutcome>>();
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    QObject::connect(job.get(), &QKeychain::Job::finished, job.get(), [outcome](QKeychain::Job* done) {
        JobOutcome o{done->error(), done->errorString(), {}};
        if (auto* readJob = qobject_cast<QKeychain::ReadPasswordJob*>(done); readJob && o.error == QKeychain::NoError)
            o.text = readJob->textData();
        outcome->finish(std::move(o));
    });
    job->start();
    // No time-out: the store may be showing an unlock prompt, and the user decides how long that takes.
    const auto result = co_await outcome->wait(std::chrono::milliseconds(-1));
    co_return result.value_or(JobOutcome{});
}

// Every error but "not found" means the store cannot keep the session: no backend, no bus
// ("The given address is empty"), access refused, or anything else.
bool answered(QKeychain::Error error)
{
    return error == QKeychain::NoError || error == QKeychain::EntryNotFound;
}
}  // namespace

KeychainCredentialStore::KeychainCredentialStore(QString service) : m_service(std::move(service)) {}

void KeychainCredentialStore::noteAnswer(bool ok, const QString& name, const QString& error)
{
    if (ok) {
        m_available = true;
        m_lastError.clear();
        return;
    }
    if (m_available || m_lastError != error)
        qCWarning(lcCredentials, "credential store unavailable (%s): %s", qPrintable(name), qPrintable(error));
    m_available = false;
    m_lastError = error;
}

QCoro::Task<std::optional<QString>> KeychainCredentialStore::read(QString name)
{
    auto job = std::make_unique<QKeychain::ReadPasswordJob>(m_service);
    job->setKey(name);
    const JobOutcome outcome = co_await run(std::move(job));
    noteAnswer(answered(outcome.error), name, outcome.errorString);
    if (outcome.error != QKeychain::NoError)
        co_return std::nullopt;
    co_return outcome.text;
}

QCoro::Task<bool> KeychainCredentialStore::write(QString name, QString value)
{
    auto job = std::make_unique<QKeychain::WritePasswordJob>(m_service);
    job->setKey(name);
    job->setTextData(value);
    const JobOutcome outcome = co_await run(std::move(job));
    const bool ok = outcome.error == QKeychain::NoError;
    noteAnswer(answered(outcome.error), name, outcome.errorString);
    co_return ok;
}

QCoro::Task<bool> KeychainCredentialStore::remove(QString name)
{
    auto job = std::make_unique<QKeychain::DeletePasswordJob>(m_service);
    job->setKey(name);
    const JobOutcome outcome = co_await run(std::move(job));
    const bool ok = answered(outcome.error);  // nothing to remove is what was asked for
    noteAnswer(ok, name, outcome.errorString);
    co_return ok;
}
