#include "services/keychain_credential_store.h"

#include "services/one_shot.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QLoggingCategory>
#include <memory>
#include <qcoro/qcorodbuspendingcall.h>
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
    // No time-out here: the store may be showing an unlock prompt, and the person decides how long
    // that takes (a caller that must not wait on a store that hangs awaits it patiently()). The
    // job runs on the event loop, so the window stays usable meanwhile.
    const auto result = co_await outcome->wait(std::chrono::milliseconds(-1));
    co_return result.value_or(JobOutcome{});
}

// How the platform answered. "Not found" is an answer; a locked store whose unlock was cancelled
// or could not be shown, or a store that denied access, refused; anything else (no backend, no
// bus: "The given address is empty") means no store answered.
StoreAnswer answerOf(QKeychain::Error error)
{
    switch (error) {
    case QKeychain::NoError:
    case QKeychain::EntryNotFound: return StoreAnswer::Done;
    case QKeychain::AccessDenied:
    case QKeychain::AccessDeniedByUser: return StoreAnswer::Refused;
    case QKeychain::CouldNotDeleteEntry:
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
    case QKeychain::OtherError: return StoreAnswer::Missing;
    }
    return StoreAnswer::Missing;
}

// How long the Secret Service may take to say which entries it holds (no prompt is involved).
constexpr int kSearchTimeoutMs = 5'000;
}  // namespace

KeychainCredentialStore::KeychainCredentialStore(QString service) : m_service(std::move(service)) {}

void KeychainCredentialStore::noteFailure(StoreAnswer answer, const QString& name, const QString& error)
{
    if (answer == StoreAnswer::Done) {
        m_lastAnswer = answer;
        m_lastError.clear();
        return;
    }
    if (m_lastAnswer != answer || m_lastError != error)
        qCWarning(lcCredentials, "credential store %s (%s): %s",
                  answer == StoreAnswer::Refused ? "refused" : "unavailable", qPrintable(name), qPrintable(error));
    m_lastAnswer = answer;
    m_lastError = error;
}

QCoro::Task<bool> KeychainCredentialStore::lockedEntryStays(QString name)
{
    // A Secret Service read of an entry in a locked collection asks to unlock it; when that prompt
    // is cancelled (or no prompter can show it) the read ends as "not found", exactly as for an
    // entry that is not there. The service tells the two apart without prompting: it lists the
    // entries that match, unlocked and locked apart.
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        co_return false;
    QDBusMessage search = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
        QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("SearchItems"));
    qDBusRegisterMetaType<QMap<QString, QString>>();
    // The attributes QtKeychain files an entry under.
    const QMap<QString, QString> attributes{{QStringLiteral("server"), m_service}, {QStringLiteral("user"), name}};
    search << QVariant::fromValue(attributes);
    // Only a service that runs already can hold our entry: never start one for this question.
    search.setAutoStartService(false);
    QDBusPendingCall pending = bus.asyncCall(search, kSearchTimeoutMs);
    const QDBusMessage reply = co_await pending;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2)
        co_return false;
    co_return !qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().at(1)).isEmpty();
}

QCoro::Task<bool> KeychainCredentialStore::serviceAnswers(std::chrono::milliseconds within)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        co_return false;
    // Served by the keyring's main loop, as the requests are, while an unlock prompt it shows
    // waits for the person: the list of its collections.
    QDBusMessage ask = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    ask << QStringLiteral("org.freedesktop.Secret.Service") << QStringLiteral("Collections");
    QDBusPendingCall pending = bus.asyncCall(ask, int(within.count()));
    const QDBusMessage reply = co_await pending;
    co_return reply.type() == QDBusMessage::ReplyMessage;
}

QCoro::Task<StoredValue> KeychainCredentialStore::readEntry(QString name)
{
    auto job = std::make_unique<QKeychain::ReadPasswordJob>(m_service);
    job->setKey(name);
    const std::weak_ptr<void> store = alive();
    const JobOutcome outcome = co_await run(std::move(job));
    if (store.expired())
        co_return StoredValue{StoreAnswer::Missing, std::nullopt};
    StoreAnswer answer = answerOf(outcome.error);
    QString error = outcome.errorString;
    if (outcome.error == QKeychain::EntryNotFound && co_await lockedEntryStays(name)) {
        answer = StoreAnswer::Refused;
        error = QStringLiteral("the entry is in a locked collection that was not unlocked");
    }
    if (!store.expired())  // the search above waited on the bus
        noteFailure(answer, name, error);
    if (outcome.error != QKeychain::NoError)
        co_return StoredValue{answer, std::nullopt};
    co_return StoredValue{answer, outcome.text};
}

QCoro::Task<StoreAnswer> KeychainCredentialStore::writeEntry(QString name, QString value)
{
    auto job = std::make_unique<QKeychain::WritePasswordJob>(m_service);
    job->setKey(name);
    job->setTextData(value);
    const std::weak_ptr<void> store = alive();
    const JobOutcome outcome = co_await run(std::move(job));
    if (store.expired())
        co_return StoreAnswer::Missing;
    // "Not found" cannot answer a write: it failed.
    const StoreAnswer answer =
        outcome.error == QKeychain::EntryNotFound ? StoreAnswer::Missing : answerOf(outcome.error);
    noteFailure(answer, name, outcome.errorString);
    co_return answer;
}

QCoro::Task<StoreAnswer> KeychainCredentialStore::removeEntry(QString name)
{
    auto job = std::make_unique<QKeychain::DeletePasswordJob>(m_service);
    job->setKey(name);
    const std::weak_ptr<void> store = alive();
    const JobOutcome outcome = co_await run(std::move(job));
    if (store.expired())
        co_return StoreAnswer::Missing;
    StoreAnswer answer = answerOf(outcome.error);  // nothing to remove is what was asked for
    QString error = outcome.errorString;
    // A removal whose unlock was cancelled reports success and leaves the entry where it was.
    if (answer == StoreAnswer::Done && co_await lockedEntryStays(name)) {
        answer = StoreAnswer::Refused;
        error = QStringLiteral("the entry is in a locked collection that was not unlocked");
    }
    if (!store.expired())  // the search above waited on the bus
        noteFailure(answer, name, error);
    co_return answer;
}
