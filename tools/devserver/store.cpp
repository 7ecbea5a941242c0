// The in-memory store: seeding, ids and tokens, and lookups that keep each user to their own data.
#include "app.h"

#include <ctime>

namespace devserver {

namespace {

constexpr auto kAccessLifetime = std::chrono::hours(1);

}  // namespace

// The credentials must exist before resetLocked(), which copies them into the accounts it seeds.
// They are drawn once here, so a later reset brings back the same logins.
App::App(Options opts) : options(std::move(opts)), rng(std::random_device{}())
{
    // Drawn from 100000 to 999999, so a code has six digits and no leading zero.
    auto digits = [this] { return std::to_string(100000 + std::uniform_int_distribution<int>(0, 899999)(rng)); };
    creds.demoEmail = "demo@orivel.dev";
    creds.demoCode = digits();
    creds.demoPassword = newId("", 14);
    creds.twoStepEmail = "twostep@orivel.dev";
    creds.twoStepCode = digits();
    creds.twoStepPassword = newId("", 14);
    creds.passwordEmail = "password@orivel.dev";
    scripts.load(options.scriptsDir);
    resetLocked();
}

std::string App::newId(const std::string& prefix, size_t length)
{
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    // The array's size of 63 includes the terminating zero, and the bounds are inclusive, so the
    // last index is 61, the digit 9.
    std::uniform_int_distribution<size_t> pick(0, sizeof(kAlphabet) - 2);
    std::string id = prefix;
    for (size_t i = 0; i < length; ++i)
        id += kAlphabet[pick(rng)];
    return id;
}

std::string App::nowIso() const
{
    return isoFromNow(std::chrono::seconds(0));
}

// Formats UTC to the whole second: an offset of 60 at Unix time 0 gives 1970-01-01T00:01:00Z. Two
// calls within one second can return the same text.
std::string App::isoFromNow(std::chrono::seconds offset) const
{
    const std::time_t t = std::time(nullptr) + std::time_t(offset.count());
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

std::string App::baseUrl() const
{
    return "http://127.0.0.1:" + std::to_string(port);
}

// Expects the caller to hold mu once other threads are running. Streams keep their own reference
// to a run, so clearing the threads doesn't free a run still being followed; its stream wakes,
// sees the cancelled run and ends.
void App::resetLocked()
{
    // Runs still going belong to the state being thrown away: stop them so that nothing more is
    // emitted, and let every stream that follows one finish.
    for (auto& [id, thread] : threads)
        for (auto& [rid, run] : thread.runs)
            if (!run->stopped && (run->active() || run->status == "waiting_approval")) {
                run->stopped = true;
                run->status = "cancelled";
            }
    changed.notify_all();

    threads.clear();
    keyedStarts.clear();
    files.clear();
    shares.clear();
    shareTimes.clear();
    browserSessions.clear();
    screenshotWidth = 64;
    screenshotHeight = 40;
    accessTokens.clear();
    refreshTokens.clear();
    familyLinks.clear();
    mfaTokens.clear();
    signupTokens.clear();
    // Puts the controls back to their defaults, and the scripts are read from disk again below, so
    // edits to them take effect on a reset.
    controls = Controls{};
    controls.expiredBelow = 0;
    scripts.load(options.scriptsDir);

    accounts.clear();
    Account demo;
    demo.userId = "u_demo";
    demo.email = creds.demoEmail;
    demo.firstName = "Demo";
    demo.lastName = "User";
    demo.password = creds.demoPassword;
    demo.code = creds.demoCode;
    seedAccount(demo);
    accounts[demo.email] = demo;

    // Starts as a copy of the demo account, so a field not set below keeps the demo value.
    Account twoStep = demo;
    twoStep.userId = "u_twostep";
    twoStep.email = creds.twoStepEmail;
    twoStep.firstName = "Two";
    twoStep.lastName = "Step";
    twoStep.password = creds.twoStepPassword;
    twoStep.code = creds.twoStepCode;
    twoStep.twoStep = true;
    twoStep.passwordFirst = true;
    seedAccount(twoStep);
    accounts[twoStep.email] = twoStep;

    // Copied from demo rather than twoStep, so the second step isn't inherited. The password and
    // code stay those of the demo account.
    Account passwordFirst = demo;
    passwordFirst.userId = "u_password";
    passwordFirst.email = creds.passwordEmail;
    passwordFirst.firstName = "Pass";
    passwordFirst.lastName = "Word";
    passwordFirst.passwordFirst = true;
    seedAccount(passwordFirst);
    accounts[passwordFirst.email] = passwordFirst;
}

// Stores the two tokens so that each record names the other, which lets either one lead to its
// partner. The access token lapses an hour after issue, and the new serial records its place in
// the order of issue.
json::object App::issueSession(const Account& account)
{
    const std::string access = newId("at_", 40);
    const std::string refresh = newId("rt_", 40);
    accessTokens[access] = AccessToken{account.userId, refresh, Clock::now() + kAccessLifetime, ++serial};
    refreshTokens[refresh] = RefreshToken{account.userId, access, newId("s_", 12), "", "", nowIso()};
    return json::object{
        {"access_token", access}, {"refresh_token", refresh}, {"user_id", account.userId}, {"email", account.email}};
}

// Accounts are keyed by email, so finding one by user id takes a scan. The pointer leads into the
// map and is valid only until that account is erased.
Account* App::accountByUser(const std::string& userId)
{
    for (auto& [email, account] : accounts)
        if (account.userId == userId)
            return &account;
    return nullptr;
}

// Gives the same null for an unknown thread and for another user's, so callers can't tell them
// apart. The pointer is into the map: hold mu while using it, and drop it once the thread is
// erased.
Thread* App::threadFor(const std::string& userId, const std::string& threadId)
{
    const auto it = threads.find(threadId);
    if (it == threads.end() || it->second.userId != userId)
        return nullptr;
    return &it->second;
}

std::shared_ptr<Run> App::runFor(Thread& thread, const std::string& runId)
{
    const auto it = thread.runs.find(runId);
    return it == thread.runs.end() ? nullptr : it->second;
}

json::object App::threadJson(const Thread& thread) const
{
    json::object o;
    o["id"] = thread.id;
    o["title"] = thread.title ? json::value(*thread.title) : json::value(nullptr);
    o["updated_at"] = thread.updatedAt;
    o["kind"] = "chat";
    return o;
}

// Sets both the time shown to clients and the rank used for sorting. The serial separates threads
// touched within the same second, where the time text would be equal.
void App::touch(Thread& thread)
{
    thread.updatedAt = nowIso();
    thread.order = ++serial;
}

void App::shutdown()
{
    std::unique_lock lock(mu);
    stopping = true;
    changed.notify_all();
    // Waiting releases mu, so workers can take it to finish. Whoever brings the count to zero must
    // signal the condition variable, as this wait has no timeout.
    changed.wait(lock, [this] { return workers == 0; });
}

}  // namespace devserver
