#pragma once
// The protected store of the session's tokens ("lumaq.token", "lumaq.refresh").
//
// Tokens live only here and in memory. Every request says how the store answered: done (a read
// that finds nothing is an answer too), refused (the store is there but stayed locked, because
// its unlock prompt was cancelled or could not be shown, or it refused access), or missing (no
// store answered: no Secret Service, no session bus, or another failure). Without a store the
// session is kept in memory for this run only and the user is told why.
//
// A refusal is final for the run: once the store refused one request, every later one is refused
// at once without asking the platform again. A locked keyring asks the person to unlock it for
// each request, and a person who said no once must not be asked again for every stored secret
// and every token refresh. Requests run one at a time, in the order they were made, so one made
// while an unlock prompt is open learns that prompt's answer before it could ask again.
//
// A request waits for the store as long as the store is there to answer it: patiently() tells a
// keyring that waits for the person at its unlock prompt (its service still answers) from one
// whose process hangs (it answers nothing), and gives the latter up within seconds.

#include "api/async.h"
#include "api/timings.h"
#include "services/one_shot.h"

#include <QHash>
#include <QString>
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <type_traits>

enum class StoreAnswer {
    Done,
    Refused,
    Missing,
};

struct StoredValue {
    StoreAnswer answer = StoreAnswer::Missing;
    std::optional<QString> value;  // only when done and something is stored

    friend bool operator==(const StoredValue&, const StoredValue&) = default;
};

class CredentialStore {
public:
    virtual ~CredentialStore() = default;

    // The stored value; no value when nothing is stored or the store did not answer.
    QCoro::Task<StoredValue> read(QString name);
    // Done when the value is stored.
    QCoro::Task<StoreAnswer> write(QString name, QString value);
    // Done when nothing is stored under the name any more (also when nothing was).
    QCoro::Task<StoreAnswer> remove(QString name);

    // Whether the store refused a request in this run (every later request is refused unasked).
    bool refusedThisRun() const { return m_refused; }
    // Whether the store has done a request in this run: it was there at some time.
    bool answeredThisRun() const { return m_answered; }

    // Awaits `request` (one or more requests of this store) for as long as the store answers. A
    // request still waiting after Timings::credentialStoreCheckMs has the store ask its service
    // whether it answers at all, beside the requests and without prompting: a keyring that shows
    // its unlock prompt does, and the wait goes on for the person; one whose process hangs does
    // not within that time either, and the wait ends with none. The request itself runs on, and
    // `late` gets its outcome should it end after that (a hung keyring that goes on).
    template <typename T>
    QCoro::Task<std::optional<T>> patiently(QCoro::Task<T> request, std::type_identity_t<std::function<void(T)>> late);
    template <typename T>
    QCoro::Task<std::optional<T>> patiently(QCoro::Task<T> request)
    {
        return patiently(std::move(request), std::function<void(T)>());
    }
    // How often a wait had the store check its service (tests read it).
    int serviceChecks() const { return m_serviceChecks; }

protected:
    // A request may resume after the store is gone (the application ends while the request waits
    // for the one before it or for the platform): it checks this after each wait before it
    // touches the store.
    std::weak_ptr<void> alive() const { return m_alive; }

    // The platform's side of each request, asked only while the store has not refused.
    virtual QCoro::Task<StoredValue> readEntry(QString name) = 0;
    virtual QCoro::Task<StoreAnswer> writeEntry(QString name, QString value) = 0;
    virtual QCoro::Task<StoreAnswer> removeEntry(QString name) = 0;
    // Whether the platform's service answers a question that needs neither a prompt nor a turn,
    // within `within`.
    virtual QCoro::Task<bool> serviceAnswers(std::chrono::milliseconds within) = 0;

private:
    class Turn;
    StoreAnswer note(StoreAnswer answer);

    template <typename T>
    struct PatientWait {
        OneShot<bool> ended;  // true: `value` holds the outcome; false: the request failed
        std::optional<T> value;
        bool gaveUp = false;
        std::function<void(T)> late;
    };
    template <typename T>
    static QCoro::Task<> deliver(QCoro::Task<T> request, std::shared_ptr<PatientWait<T>> wait);

    bool m_refused = false;
    bool m_answered = false;
    int m_serviceChecks = 0;
    std::shared_ptr<void> m_alive = std::make_shared<bool>(true);
    std::shared_ptr<OneShot<bool>> m_last;  // ends when the latest request made has ended
};

// Keeps the values in memory for this run: the fallback when the platform has no store, and the
// fake for tests, which can make it behave like a missing store, a store that refuses, or a
// locked store whose unlock prompt stays open until the test answers it.
class MemoryCredentialStore : public CredentialStore {
public:
    enum class Behaviour { Answers, Refuses, Missing };

    // An open prompt goes with the store, as a keyring's does with its process: the requests
    // behind it end (with no answer) instead of waiting for ever.
    ~MemoryCredentialStore() override { m_prompt->finish(false); }

    // Tests: how the next requests are answered.
    void setBehaviour(Behaviour behaviour) { m_behaviour = behaviour; }
    // Tests: requests wait, as behind an open unlock prompt, until answerHeld().
    void holdAnswers(bool held) { m_held = held; }
    // Tests: answers the waiting requests with the behaviour set then.
    void answerHeld();
    // Tests: the store's process stops (requests wait and its service answers nothing, as a
    // keyring stopped with SIGSTOP), or goes on (the waiting requests get their answers).
    void hang(bool hung);
    // Tests: the store takes this many more writes, then goes away: every later request finds no
    // store.
    void dieAfterWrites(int writes) { m_writesLeft = writes; }
    int waiting() const { return m_waiting; }
    // Tests: how many requests reached the store (each would have shown a locked store's prompt).
    int asked() const { return m_asked; }
    // Tests: what is stored, without going through a task.
    std::optional<QString> peek(const QString& name) const;
    const QHash<QString, QString>& entries() const { return m_values; }

protected:
    QCoro::Task<StoredValue> readEntry(QString name) override;
    QCoro::Task<StoreAnswer> writeEntry(QString name, QString value) override;
    QCoro::Task<StoreAnswer> removeEntry(QString name) override;
    QCoro::Task<bool> serviceAnswers(std::chrono::milliseconds within) override;

private:
    // Counts the request and, while answers are held, waits for answerHeld(); gives the answer.
    QCoro::Task<StoreAnswer> answer(bool writing = false);

    QHash<QString, QString> m_values;
    Behaviour m_behaviour = Behaviour::Answers;
    bool m_held = false;
    bool m_serviceAnswers = true;
    int m_writesLeft = -1;  // -1: no end
    bool m_dead = false;
    int m_waiting = 0;
    int m_asked = 0;
    std::shared_ptr<OneShot<bool>> m_prompt = std::make_shared<OneShot<bool>>();  // the open prompt
};

// ---- template implementation

template <typename T>
QCoro::Task<> CredentialStore::deliver(QCoro::Task<T> request, std::shared_ptr<PatientWait<T>> wait)
{
    try {
        T outcome = co_await std::move(request);
        if (wait->gaveUp) {
            if (wait->late)
                wait->late(std::move(outcome));
            co_return;
        }
        wait->value.emplace(std::move(outcome));
        wait->ended.finish(true);
    } catch (...) {
        wait->ended.finish(false);
        throw;
    }
}

template <typename T>
QCoro::Task<std::optional<T>> CredentialStore::patiently(QCoro::Task<T> request,
                                                         std::type_identity_t<std::function<void(T)>> late)
{
    const std::weak_ptr<void> store = alive();
    auto wait = std::make_shared<PatientWait<T>>();
    wait->late = std::move(late);
    detach(deliver(std::move(request), wait), "a credential store request");
    const std::chrono::milliseconds period(std::max(1, Timings::current().credentialStoreCheckMs));
    for (;;) {
        if (const std::optional<bool> ended = co_await wait->ended.wait(period))
            co_return *ended ? std::move(wait->value) : std::nullopt;
        if (store.expired())
            break;  // nobody is left to ask
        ++m_serviceChecks;
        const bool answers = co_await serviceAnswers(period);
        if (wait->ended.finished())
            continue;
        if (store.expired() || !answers)
            break;
    }
    wait->gaveUp = true;
    co_return std::nullopt;
}
