// The development back end's shared state: one mutex guards everything below, one condition
// variable wakes whoever waits for a change (run workers sleeping through a delay, streams waiting
// for the next event of a run).
#pragma once

#include "network_state.h"
#include "scripts.h"

#include <boost/json.hpp>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace httplib {
class Server;
}

namespace devserver {

namespace json = boost::json;
using Clock = std::chrono::steady_clock;

struct Options {
    int port = 8787;
    std::filesystem::path dataDir;  // empty: uploaded bytes stay in memory
    std::filesystem::path scriptsDir;
    double delayScale = 1.0;
    // The seeded accounts offer the network page (tests meet them with "network" hidden).
    bool showNetwork = false;
};

struct Event {
    std::string type;
    json::object data;
};

struct Run {
    std::string id;
    std::string threadId;
    std::string userId;
    std::string status = "queued";  // queued | running | waiting_approval | done | error | cancelled
    std::vector<Event> events;
    std::shared_ptr<const Script> script;
    size_t nextStep = 0;   // the script event where execution goes on (after an approval pause)
    std::string decision;  // "approve" or "reject", set by a resume
    // What the user answered, as the history tells a reopened chat: "approved", "edited" or
    // "rejected", and the standing grant that came with it (empty: none).
    std::string decisionWord;
    std::string grant;
    std::string text;      // the answer so far, as the tokens built it
    bool stopped = false;  // cancelled or dropped: the worker must not emit anything more
    std::optional<json::object> feedback;

    bool active() const { return status == "queued" || status == "running"; }
};

struct Turn {
    json::object user;  // {"role":"user","content","attachments"}
    std::string runId;
};

struct Thread {
    std::string id;
    std::string userId;
    std::optional<std::string> title;
    std::string updatedAt;
    uint64_t order = 0;  // newest first: larger is newer
    std::vector<Turn> turns;
    std::map<std::string, std::shared_ptr<Run>> runs;
    // Archived chats leave the thread list and are listed by GET /api/threads/archived.
    bool archived = false;
    std::string archivedAt;
};

struct StoredFile {
    std::string id;
    std::string threadId;
    std::string userId;
    std::string name;
    std::string mime;
    size_t size = 0;
    std::string createdAt;
    std::string bytes;  // empty when kept under the data folder
};

struct Phone {
    std::optional<std::string> number;
    bool verified = false;
    bool whatsappEnabled = false;
};

struct Account {
    std::string userId;
    std::string email;
    std::string firstName;
    std::string lastName;
    std::string displayName;            // empty: none chosen
    std::string username;               // empty: none chosen
    std::optional<std::string> avatar;  // the photo as a "data:" address
    std::string password;               // empty: no password sign-in
    std::string code;
    bool twoStep = false;
    bool passwordFirst = false;  // /api/auth/start asks for the password instead of sending a code

    // Everything below is filled by App::seedAccount.
    std::optional<std::string> tz;
    json::array featuresHidden;
    json::array languages;
    // The settings document as GET /api/settings sends it: "settings", "catalogue", "locked".
    // A test control may store other shapes here, so readers check types.
    json::object settingsDoc;
    json::array notifications;  // newest first
    json::array announcements;
    json::array reminders;
    Phone phone;
    bool gmailConnected = false;
    json::value lastSyncedAt;  // null or text

    // Work feeds and connectors (seed.cpp, feeds_api.cpp, connectors_api.cpp). Lists hold what a
    // test control stored, so readers check types.
    json::array goals, watches, tasks, ideas, dashboards;
    // The dashboard documents by category (dashboards_api.cpp); values are stored as a test sent them.
    json::object dashboardDocs;
    bool dashboardRewriteStaysStale = false;  // a rewrite leaves the overview stale (test control)
    // The audit of the agent's tool calls (newest first) and its standing permissions
    // (activity_api.cpp).
    json::array activity, grants;
    // Learning (learning_api.cpp): proposals waiting for review, published skills ({name,
    // content}), the passes' insights and their state; a pass proposes each of `learnable` once.
    json::array proposals, skills, insights, learnable;
    json::object learningState;
    json::array categories;  // the connectors reply's categories, with each connector's accounts
    std::map<std::string, std::string> pendingSignIns;  // connector id -> "connector" | "integration"
    // The integrations catalogue: one object per app with its connected "accounts". An app that also
    // has a connector of the left panel (same slug) keeps its accounts on that connector instead.
    json::array apps;

    // The agent's workspace computer (computer_api.cpp): its switch, the receipts of past
    // commands (newest first), the files of its workspace by path (folders exist through the
    // files under them) and its saved tools ({name, description, language, uses, last_run_at,
    // last_exit_code, args, entry, script}). `computerRecord`, when not null, is sent as GET
    // computer's reply as it was stored (tests send wrong shapes).
    bool computerEnabled = true;
    bool computerIsolated = true;
    json::value computerRecord;
    json::array commands;
    std::map<std::string, std::string> workspace;
    json::array tools;

    // The agent's memory (memory_api.cpp): the facts it recalls and its notes file (none: absent).
    json::array memories;
    std::optional<std::string> notesFile;
    int nextMemoryId = 1;

    // The professional network: contacts, the LinkedIn link, campaigns, review and trips
    // (network_*.cpp).
    NetworkState network;

    // Bug reports and ideas sent with POST /api/feedback, oldest first.
    json::array feedback;

    // Security and account extras (security_api.cpp). Own model keys are kept by provider only:
    // the key itself is never stored or sent back.
    std::string createdAt;
    std::vector<std::string> modelKeyProviders;
    std::string totpSecret;  // base32; set by setup, kept while enabled
    bool totpEnabled = false;
    std::string pendingEmail;  // the address a change waits to verify
    std::optional<json::object> trustedContact;

    // Data, usage and plugins (data_api.cpp). The MCP servers keep their bearer token here only:
    // replies say "has_token" and never carry it.
    struct McpServer {
        std::string id, name, url, token;
    };
    std::vector<McpServer> mcpServers;
    bool zapierConnected = false;
    // The stored library besides chat uploads: {id, name, size, mime, created_at} each.
    json::array library;
    int64_t quotaBytes = 0;
    // Figures a test control may replace: null keeps the computed ones.
    json::value usage;
    json::value analytics;
};

// The code that verifies a new e-mail address; printed at start.
inline constexpr const char* kEmailChangeCode = "135790";

// A link between two accounts of one family: the inviter asked the invited address to take `role`.
// An invitation waits for whoever holds that address; once accepted, the link joins the two
// accounts by id, so that a change of address on either side keeps it.
struct FamilyLink {
    std::string id;
    std::string inviterUserId;
    std::string inviterName;   // as the invitation shows it
    std::string inviterEmail;  // as the invitation shows it
    std::string inviteeEmail;  // the address invited
    std::string inviteeName;
    std::string inviteeUserId;  // the account that accepted (empty while invited)
    std::string role;           // "teen" or "parent": the invited person's role
    bool linked = false;
    json::object controls;
};

// The code that verifies any phone number; printed at start.
inline constexpr const char* kPhoneCode = "246810";

struct RefreshToken {
    std::string userId;
    std::string access;  // the access token of the same session
    // The session the token belongs to; it keeps its id across refreshes.
    std::string sessionId;
    std::string device;  // the User-Agent last seen
    std::string ip;
    std::string lastUsedAt;
};

struct AccessToken {
    std::string userId;
    std::string refresh;  // the refresh token of the same session
    Clock::time_point expires;
    uint64_t serial = 0;
};

// One injected answer for the next request with a given method and raw path.
struct Injection {
    std::string method;
    std::string path;
    int status = 0;
    std::string body;
    std::string contentType;
    int ms = 0;
    std::string location;
};

// Where a run-stream reply is cut: after that many events, either dropped (no terminating
// chunk, as a lost connection looks) or ended properly (as a proxy that closes a reply early).
struct StreamCut {
    int after = 0;
    bool clean = false;
};

struct Controls {
    std::shared_ptr<const Script> nextScript;
    std::optional<int> breakAfter;
    bool breakClean = false;
    int breakStreams = 0;  // how many more run-stream replies breakAfter cuts
    bool refuseRefresh = false;
    uint64_t expiredBelow = 0;  // access tokens with a smaller serial answer 401
    std::deque<Injection> fail, delay, redirect;
    json::array requests;
    std::set<std::string> released;  // gates opened by /__dev/release (script "hold" events)
    // The reply of GET /api/public/app-update (set by /__dev/app-update).
    json::value appUpdate = json::object{{"update", false}};
    // True for an offer made from fields: it goes only to clients whose "build" is below its own,
    // as a real back end does (an offer made without a build is one newer than the client that
    // asks). A reply stored as given goes to every client.
    bool appUpdateByBuild = false;
    bool appUpdateBuildGiven = false;
    // Sign-in scripting (auth.cpp): the sign-up gate of new identifiers (none: replies carry no
    // gate), whether mobile numbers may sign in, and whether codes sent so far have expired.
    std::optional<std::string> signupGate = std::string("open");
    bool whatsapp = false;
    bool codesExpired = false;
    // Run streams write a comment line after this long without an event, so that the connection
    // never looks dead to a client or a proxy while a run thinks or waits (/__dev/keepalive). The
    // client learns the period from them, and takes a silence of three periods as a dead one.
    int keepAliveMs = 5'000;
    uint64_t keepAlivesSent = 0;
    uint64_t runsStarted = 0;  // runs made since the last reset (a repeated key makes none)
};

// What one Idempotency-Key started: the run, and where in its events that start's stream begins
// (0 for a new run, the first event after the pause for a resume).
struct KeyedStart {
    std::shared_ptr<Run> run;
    size_t from = 0;
};

struct Credentials {
    std::string demoEmail, demoCode, demoPassword;
    std::string twoStepEmail, twoStepCode, twoStepPassword;
    std::string passwordEmail;  // signs in with the demo password (or the demo code)
};

class App {
public:
    explicit App(Options options);

    Options options;
    int port = 0;
    Credentials creds;  // generated once at start; /__dev/reset keeps them

    std::mutex mu;
    std::condition_variable changed;
    bool stopping = false;
    int workers = 0;

    // Everything below is guarded by mu.
    ScriptSet scripts;
    std::map<std::string, Account> accounts;            // by normalised e-mail
    std::map<std::string, AccessToken> accessTokens;    // by token
    std::map<std::string, RefreshToken> refreshTokens;  // by token
    std::map<std::string, std::string> mfaTokens;       // token -> e-mail
    std::map<std::string, std::string> signupTokens;    // token -> e-mail
    std::map<std::string, Thread> threads;              // by id
    std::map<std::string, StoredFile> files;            // by id
    std::map<std::string, std::string> shares;          // share token -> thread id
    std::map<std::string, std::string> shareTimes;      // share token -> when it was made
    std::vector<FamilyLink> familyLinks;
    std::map<std::string, json::object> browserSessions;  // take-over sessions by id (browser_sessions.cpp)
    int screenshotWidth = 64, screenshotHeight = 40;      // their pictures' size (/__dev/screenshot-size)
    Controls controls;
    uint64_t serial = 0;
    // Run starts and resumes by user, thread and Idempotency-Key: a request sent again with the
    // same key gets the run the first one started instead of a second run.
    std::map<std::string, KeyedStart> keyedStarts;

    // Store (store.cpp); callers hold mu.
    void resetLocked();
    // Gives an account its seeded settings, feeds, reminders, phone and mail state (seed.cpp).
    void seedAccount(Account& account);
    std::string newId(const std::string& prefix, size_t length = 16);
    std::string nowIso() const;
    std::string isoFromNow(std::chrono::seconds offset) const;
    json::object issueSession(const Account& account);
    Account* accountByUser(const std::string& userId);
    Thread* threadFor(const std::string& userId, const std::string& threadId);
    std::shared_ptr<Run> runFor(Thread& thread, const std::string& runId);
    json::object threadJson(const Thread& thread) const;
    void touch(Thread& thread);
    std::string baseUrl() const;

    // Runs (runs.cpp); callers hold mu.
    std::shared_ptr<Run> createRun(Thread& thread, const json::object& body, const std::string& userId);
    void launchWorker(const std::shared_ptr<Run>& run);
    void cancelRun(Run& run);
    void append(Run& run, std::string type, json::object data);

    // Stops run workers and waiting streams; returns once every worker has left.
    void shutdown();

    std::mt19937_64 rng;

private:
    void worker(std::shared_ptr<Run> run);
};

// Gives an account its seeded workspace computer (computer_api.cpp); the caller holds mu.
void seedComputer(Account& account, const App& app);

}  // namespace devserver
