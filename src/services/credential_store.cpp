/*
 * Puts read, write and remove requests in one queue and remembers a refusal for the rest of the
 * run. Each request takes a Turn, waits for the one before it, checks that the store still exists
 * and has not refused, and only then calls the platform's entry method, whose answer goes through
 * note(). The memory store implements those entry methods over a hash and simulates open prompts
 * and failures in answer().
 */
#include "services/credential_store.h"

// Each request waits for the one before it to end, then looks whether the store has refused: a
// request made while an unlock prompt was open (a sign-in storing its tokens while the start's
// read waits for the person) must not bring a prompt of its own after that one was cancelled.
class CredentialStore::Turn {
public:
    // The exchange makes this turn the new tail and takes the old one to wait for: with requests
    // A, B and C, B waits for A and C for B. This needs m_mine declared before m_before, so that
    // it is initialised first.
    explicit Turn(CredentialStore& store)
        : m_mine(std::make_shared<OneShot<bool>>()), m_before(std::exchange(store.m_last, m_mine))
    {
    }
    // Runs on early returns and exceptions too, so the next request is released even then.
    ~Turn() { m_mine->finish(true); }
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;

    QCoro::Task<> wait()
    {
        if (m_before)
            co_await m_before->wait(std::chrono::milliseconds(-1));
    }

private:
    std::shared_ptr<OneShot<bool>> m_mine;
    std::shared_ptr<OneShot<bool>> m_before;
};

QCoro::Task<StoredValue> CredentialStore::read(QString name)
{
    // Taken while the store still exists; after each wait it must be checked before any member,
    // m_refused included, is touched.
    const std::weak_ptr<void> store = alive();
    Turn turn(*this);
    co_await turn.wait();
    if (store.expired())
        co_return StoredValue{StoreAnswer::Missing, std::nullopt};
    if (m_refused)
        co_return StoredValue{StoreAnswer::Refused, std::nullopt};
    StoredValue stored = co_await readEntry(std::move(name));
    // The store may have gone during the platform call; the answer is still returned, just not
    // recorded.
    if (!store.expired())
        note(stored.answer);
    co_return stored;
}

QCoro::Task<StoreAnswer> CredentialStore::write(QString name, QString value)
{
    const std::weak_ptr<void> store = alive();
    Turn turn(*this);
    co_await turn.wait();
    if (store.expired())
        co_return StoreAnswer::Missing;
    if (m_refused)
        co_return StoreAnswer::Refused;
    const StoreAnswer answer = co_await writeEntry(std::move(name), std::move(value));
    co_return store.expired() ? answer : note(answer);
}

QCoro::Task<StoreAnswer> CredentialStore::remove(QString name)
{
    const std::weak_ptr<void> store = alive();
    Turn turn(*this);
    co_await turn.wait();
    if (store.expired())
        co_return StoreAnswer::Missing;
    if (m_refused)
        co_return StoreAnswer::Refused;
    const StoreAnswer answer = co_await removeEntry(std::move(name));
    co_return store.expired() ? answer : note(answer);
}

StoreAnswer CredentialStore::note(StoreAnswer answer)
{
    // Missing changes neither flag, so a later request asks the platform again.
    if (answer == StoreAnswer::Refused)
        m_refused = true;
    if (answer == StoreAnswer::Done)
        m_answered = true;
    return answer;
}

QCoro::Task<StoreAnswer> MemoryCredentialStore::answer(bool writing)
{
    ++m_asked;
    if (m_held) {
        // Hold the prompt itself: answerHeld() replaces the member for later requests.
        const std::shared_ptr<OneShot<bool>> prompt = m_prompt;
        const std::weak_ptr<void> store = alive();
        ++m_waiting;
        co_await prompt->wait(std::chrono::milliseconds(-1));
        if (store.expired())
            co_return StoreAnswer::Missing;
        --m_waiting;
    }
    if (m_dead)
        co_return StoreAnswer::Missing;
    // After dieAfterWrites(2) the first write leaves 1 and the second reaches 0, yet the second
    // still gets its normal answer; -1 fails the first test and never counts down.
    if (writing && m_writesLeft > 0 && --m_writesLeft == 0)
        m_dead = true;  // after this one
    switch (m_behaviour) {
    case Behaviour::Answers: co_return StoreAnswer::Done;
    case Behaviour::Refuses: co_return StoreAnswer::Refused;
    case Behaviour::Missing: co_return StoreAnswer::Missing;
    }
    co_return StoreAnswer::Missing;
}

void MemoryCredentialStore::answerHeld()
{
    // The new prompt is in place before the old one ends, so a request held from then on waits for
    // the next answer.
    const std::shared_ptr<OneShot<bool>> prompt = std::exchange(m_prompt, std::make_shared<OneShot<bool>>());
    prompt->finish(true);
}

void MemoryCredentialStore::hang(bool hung)
{
    m_serviceAnswers = !hung;
    m_held = hung;
    if (!hung)
        answerHeld();
}

QCoro::Task<bool> MemoryCredentialStore::serviceAnswers(std::chrono::milliseconds)
{
    co_return m_serviceAnswers;
}

QCoro::Task<StoredValue> MemoryCredentialStore::readEntry(QString name)
{
    const StoreAnswer answered = co_await answer();
    if (answered != StoreAnswer::Done)
        co_return StoredValue{answered, std::nullopt};
    co_return StoredValue{answered, peek(name)};
}

QCoro::Task<StoreAnswer> MemoryCredentialStore::writeEntry(QString name, QString value)
{
    const StoreAnswer answered = co_await answer(true);
    // The hash changes only after Done, so a refused write leaves the old value.
    if (answered == StoreAnswer::Done)
        m_values.insert(name, value);
    co_return answered;
}

QCoro::Task<StoreAnswer> MemoryCredentialStore::removeEntry(QString name)
{
    const StoreAnswer answered = co_await answer();
    if (answered == StoreAnswer::Done)
        m_values.remove(name);
    co_return answered;
}

std::optional<QString> MemoryCredentialStore::peek(const QString& name) const
{
    const auto it = m_values.constFind(name);
    if (it == m_values.constEnd())
        return std::nullopt;
    return *it;
}
