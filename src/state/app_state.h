#pragma once
// The one observable state of the client. Views read its fields and call its operations; it
// talks to the back end through its LumaqApi and to the desktop through the service seams it is
// given at construction.
//
// Change notification: every change emits the signal of its topic at once (so a view updates
// only what its inputs touched) and one coalesced changed() per event-loop turn.
// Generations: sessionGeneration grows at every sign-in and sign-out; a request that returns
// into another session than the one that sent it is dropped.
//
// The operations are implemented by topic: app_state.cpp (life cycle), session.cpp,
// settings.cpp, notifications.cpp, feeds.cpp, connectors.cpp, threads.cpp, conversation.cpp,
// background.cpp, turns.cpp.

#include "api/lumaq_api.h"
#include "models/app_update.h"
#include "models/records.h"
#include "models/slash_command.h"
#include "state/app_services.h"
#include "state/pref_keys.h"
#include "state/category_use.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSize>
#include <QSizeF>
#include <QStringList>
#include <QTimer>
#include <boost/json.hpp>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

class ChatMessage;

struct NavRequest {
    QString to;
    std::optional<QString> id;
};

class AppState : public QObject {
    Q_OBJECT
public:
    explicit AppState(AppServices services, QObject* parent = nullptr);
    ~AppState() override;

    // ---- life cycle (app_state.cpp)
    QCoro::Task<> restore();
    QCoro::Task<> refreshAll();
    void dispose();
    QCoro::Task<> newThread();
    bool signedIn() const { return m_api->accessToken.has_value(); }
    bool notificationPollRunning() const;
    // The address asked for on this run (ORIVEL_BASE_URL, --base-url); it wins over the stored one.
    void setLaunchAddress(const QStringList& arguments, const QString& environment);
    // The value of the "X-Lumaq-Client" header: platform, version and build number.
    static QString clientTag();

    // ---- session (session.cpp)
    QCoro::Task<bool> adoptAuthResponse(boost::json::object reply, std::optional<QString> email);
    QCoro::Task<bool> mfaLogin(QString code);
    QCoro::Task<> logout(bool remote = true);
    // While the start reads the stored session (the keyring may be showing its unlock prompt):
    // the person would rather sign in another way. A stored session read after that is offered
    // (storedSessionOffered), never taken up by itself, so nothing typed meanwhile is lost.
    void signInAnotherWay();
    bool storedSessionOffered() const { return m_offeredSession.has_value(); }
    // Takes up the stored session offered; nothing when none is.
    QCoro::Task<> continueWithStoredSession();
    void clearBanner();
    static bool isNetworkError(const std::exception& error);
    static QString networkText();
    // Runs one request of the state under the error policy: 401 signs out silently, other
    // failures go to the banner; gives none on failure. Never throws.
    template <typename T>
    QCoro::Task<std::optional<T>> guard(QCoro::Task<T> call);

    // ---- settings, account record, theme cache (settings.cpp)
    QCoro::Task<> loadPrefs();
    QCoro::Task<bool> savePrefs(boost::json::object partial);
    std::optional<boost::json::value> pref(const QString& dottedKey) const;
    boost::json::object section(const QString& name) const;
    QString appearance() const;
    QString accent() const;
    QString contrast() const;
    QString resolvedAppearance() const;
    // The desktop prefers dark: its colour-scheme preference, else its palette at start.
    bool systemDark() const;
    enum class ThemeMode { Light, Dark, System };
    ThemeMode themeMode() const;
    bool highContrast() const;
    QCoro::Task<> setAppearance(QString value);
    boost::json::object shortcuts() const;
    boost::json::array notificationChannels() const;
    bool feature(const QString& name) const;
    QSet<QString> hiddenFeatures() const;
    QCoro::Task<> loadMe();
    std::optional<QString> deviceTz() const;
    bool autoRead() const;
    bool dictationEnabled() const;
    bool avatarsEnabled() const;
    bool avatars3dEnabled() const;
    QCoro::Task<> toggleAutoRead();
    QString voiceLanguage() const;
    QString voiceId() const;
    // A typed setting (state/pref_keys.h): its value, or its fallback while the key is absent
    // or holds another type.
    template <typename T>
    T prefValue(const PrefKey<T>& key) const;
    // Saves one typed setting through savePrefs: true once the server took it; the client's copy
    // changes only with the server's reply.
    template <typename T>
    QCoro::Task<bool> savePref(PrefKey<T> key, T value);

    // ---- notifications, alarms, reminders, announcements (notifications.cpp)
    QCoro::Task<> loadNotifications();
    int unread() const;
    QCoro::Task<> markAllRead();
    void stopRinging();
    QString desktopAlerts() const;
    QCoro::Task<QString> enableDesktopAlerts();
    QCoro::Task<std::optional<boost::json::object>> ackReminder(QString id);
    QCoro::Task<std::optional<boost::json::object>> snoozeReminder(QString id, int minutes);
    QCoro::Task<std::optional<boost::json::object>> setReminderChase(QString id, QString chase);
    QCoro::Task<> loadAnnouncement();

    // ---- work items, ideas, dashboards (feeds.cpp)
    QCoro::Task<> loadWork();
    int workCount() const;
    QCoro::Task<> loadWaitingTasks();
    QCoro::Task<> loadIdeas();
    int newIdeas() const;
    QCoro::Task<> loadDashboards();
    std::vector<boost::json::object> dashboardsWithData() const;
    std::optional<boost::json::object> dashboardFor(const QString& categoryId) const;
    // Takes up an idea (it leaves `ideas` whatever the outcome) and gives the text to show:
    // "Sent to the chat", "Task started — it runs in the background" or "Could not accept".
    QCoro::Task<QString> acceptIdea(QString id);
    // Dismisses an idea; it leaves `ideas` whatever the outcome.
    QCoro::Task<> dismissIdea(QString id);

    // ---- connectors, phone, mail sync (connectors.cpp)
    QCoro::Task<> loadConnectors();
    QCoro::Task<> loadPhone(bool force = false);
    QCoro::Task<> startMailSync();
    // The connector operations share their names with QObject's.
    using QObject::connect;
    using QObject::disconnect;
    // The number of connected accounts of the first connector with this slug; 0 when none has it.
    int activeCount(const QString& slug) const;
    // POST connectors/<id>/connect (with {"token"} when given). An object reply reloads the
    // connectors and is given back (its "authorize_url" is the sign-in page); anything else: none.
    QCoro::Task<std::optional<boost::json::object>> connect(QString id, std::optional<QString> token = std::nullopt);
    // Starts an integration's sign-in; gives the provider's sign-in address ("redirect_url") or none.
    QCoro::Task<std::optional<QString>> startIntegration(QString slug);
    // "composio:<slug>" removes that integration (one account when accountId is given); any other
    // id removes the connector. The connectors are reloaded whatever the outcome.
    QCoro::Task<> disconnect(QString id, std::optional<QString> accountId = std::nullopt);
    // Polls the integration's status (Timings::connectionWatchMs apart, at most
    // Timings::connectionWatchLimit times) until it has a new account; then reloads, posts
    // "<name> connected" and greets the account in the chat. One watch per slug.
    QCoro::Task<> watchConnection(QString slug, QString name);
    // The connector's integration slug: its slug, else its id without "composio:".
    static QString integrationSlug(const ConnectorInfo& connector);
    // The sign-in of an integration ("composio") connector, all but the dialogs: starts it, opens
    // the provider's page in the browser, tells the user on `notice` and watches the sign-in in the
    // background. False (after the notice "Could not start the <name> connection") when no page
    // address came back or the browser would not take it.
    QCoro::Task<bool> connectIntegration(ConnectorInfo connector);
    // Phone record. These three pass every failure to the caller (the phone dialog shows it).
    QCoro::Task<boost::json::object> sendPhoneCode(QString phone);
    QCoro::Task<> verifyPhone(QString code);
    QCoro::Task<> removePhone();

    // ---- location (location.cpp)
    // True once the settings are loaded and the location setting is not enabled.
    bool needsLocation() const;
    // The device position and its city into "data_controls.location"; false when no position.
    // Tells `hasLocationService` on the way.
    QCoro::Task<bool> useCurrentLocation();
    // Asks the computer whether it has a location service at all, into `hasLocationService`.
    QCoro::Task<> checkLocationService();
    // A typed city (trimmed; empty gives false) into "data_controls.location".
    QCoro::Task<bool> setLocationByName(QString name);
    // Degrees as a plain decimal number ("48.137", "-0.00001"), whatever the locale.
    static QString coordinateText(double degrees);

    // ---- updater (updater.cpp)
    // The offer of the back end for this build, or none. Failures reach the caller.
    static QCoro::Task<std::optional<AppUpdate>> fetchUpdate(LumaqApi& api);
    // The build number this client reports: the build's own (BuildInfo), "0" when it has none.
    static QString buildNumber();
    // Refreshes `update`; silent on every failure.
    QCoro::Task<> checkForUpdate();
    // Checks at once and then every Timings::updateCheckMs; restore() starts it outside the test mode.
    void startUpdateChecks();
    bool updateChecksRunning() const { return m_updateTimer.isActive(); }
    // The user put the optional offer off.
    void dismissUpdate();
    // Installs the offer through the installer seam, one install at a time; a failure lands in
    // `updateError` and the client keeps running.
    QCoro::Task<> installUpdate();
    std::optional<AppUpdate> update;
    bool updateDismissed = false;
    std::optional<double> updateProgress;  // 0..1 while an install runs
    std::optional<QString> updateError;

    // ---- client actions (actions.cpp)
    // Posts NavRequest(to, id); "dashboards" first starts a new, empty chat.
    void navigate(const QString& to, const std::optional<QString>& id = std::nullopt);
    void showToast(const QString& text);
    // Puts the text on the system clipboard (nothing without a GUI application).
    QCoro::Task<> copyText(QString text);
    // Asks where to save the text under that name; returns at once.
    void downloadText(const QString& filename, const QString& text);
    // The same, for callers that report the outcome (only a written file counts as saved);
    // `ownerOnly` writes a file that only this user may read (an account export).
    QCoro::Task<SaveOutcome> saveText(QString filename, QString text, bool ownerOnly = false);
    // "top" or "bottom" on the scroll stream.
    void scrollTo(const QString& target);
    void highlightCategory(const QString& id);
    // False when the text is not an http(s) address or the desktop could not open it; an
    // acceptable address that could not be opened is announced on pageNotOpened.
    bool openUrl(const QString& url);
    // Opens a file the client itself wrote into its private folder; false for any other path.
    bool openLocalFile(const QString& path);
    // Reads with the voice settings ("voice.language", "voice.voice").
    QCoro::Task<> readAloud(QString text);
    // Performs the action; a result text replaces the message's last action note.
    QCoro::Task<> runClientAction(std::shared_ptr<ChatMessage> message, struct ClientAction action);
    // The one runner of client actions, made at construction and kept for the state's life.
    std::shared_ptr<class ClientActions> actionRunner;

private:
    std::shared_ptr<ClientActions> makeActionRunner();

public:
    // ---- threads, history and re-runs (threads.cpp)
    QCoro::Task<> loadThreads();
    // Lets the live reply go, opens the thread with an empty list, then rebuilds its messages
    // from the stored history (and follows a run still active there). A reply that arrives after
    // another chat was opened is dropped.
    QCoro::Task<> openThread(Thread thread);
    // The thread leaves the list whatever the back end answers; the open one leaves a new chat.
    QCoro::Task<> deleteThread(Thread thread);
    QCoro::Task<> renameThread(Thread thread, QString title);
    // The link to show and copy, or none (the failure is in the banner).
    QCoro::Task<std::optional<QString>> shareThread(Thread thread);
    // Fetches the Markdown export and asks where to save it; the notice follows a written file.
    QCoro::Task<> downloadChat(Thread thread);
    // Creates an untitled thread when none is open (uploads need one).
    QCoro::Task<> ensureThread();
    // Uploads one file into the open thread (creating it first); the reply waits in
    // pendingAttachments for the next message.
    QCoro::Task<> attach(QString name, QByteArray bytes, std::optional<QString> mimeType = std::nullopt);
    // The same for a file on disk, read while it is sent. A failure (refused, unreadable,
    // unreachable) is told in the banner and gives false; nothing is thrown.
    QCoro::Task<bool> attachFile(QString path, QString name, std::optional<QString> mimeType = std::nullopt);
    void removePending(const QString& attachmentId);
    // Re-runs a user turn with a new text, replacing the answer after it. Refused while a reply
    // is live, with a blank text, or when the message is not in the open chat.
    QCoro::Task<> editAndResend(std::shared_ptr<ChatMessage> userMessage, QString text);
    // Re-runs the turn of this answer in its place. Refused while a reply is live.
    QCoro::Task<> regenerate(std::shared_ptr<ChatMessage> answer);
    // The user message before this one in the open chat, or null.
    std::shared_ptr<ChatMessage> promptFor(const std::shared_ptr<ChatMessage>& message) const;
    // A new chat whose first message is the question.
    void askFromDashboard(const QString& question);
    // The export's file name: the title with every run of other characters than A-Z, a-z, 0-9,
    // ".", "_", "-" as one "-" ("chat" when empty), "-", the id's last six characters, ".md".
    static QString exportFileName(const Thread& thread);
    // The messages a stored history's "messages" list gives. Malformed entries are skipped and
    // counted in *skipped.
    static std::vector<std::shared_ptr<ChatMessage>> messagesFromHistory(const boost::json::array& entries,
                                                                         int* skipped = nullptr);
    // Grows whenever the open chat changes (new chat, another thread, sign-out): a reply for the
    // chat that was open before is dropped.
    quint64 threadGeneration() const { return m_threadGeneration; }

    // ---- category inference (category.cpp)
    struct CategoryGuess {
        QString id;
        std::optional<QString> topic;
        bool operator==(const CategoryGuess&) const = default;
    };
    // Makes a category the active one and raises activeCategorySerial; a call that would change
    // nothing (same id, same or no topic, not forced) leaves the serial alone. Announced on
    // connectorsChanged(), the topic the left panel follows.
    void setActiveCategory(const std::optional<QString>& id, const std::optional<QString>& topic = std::nullopt,
                           bool force = false);
    // The category (and topic) a text sent by the user is about, or none when nothing fits well.
    std::optional<CategoryGuess> guessCategoryAndTopic(const QString& text) const;
    // The category of a tool by its name prefix (case matters), or none.
    static std::optional<QString> categoryForTool(const QString& tool);
    // A tool the agent starts while it works may make its category active.
    void categoryFromStep(const QString& tool, const QString& detail);
    // At most four categories for the top of the panel: the most used, then those with a
    // connected app.
    std::vector<CategoryInfo> pinnedCategories() const;
    // The significant word stems of a text, and the stem of one word.
    static QSet<QString> words(const QString& text);
    static QString stem(const QString& word);

private:
    struct CategoryWords;
    void countCategoryUse(const QString& id);
    const CategoryWords& categoryWords() const;
    mutable std::shared_ptr<CategoryWords> m_categoryWords;  // rebuilt when categories change

public:
    // ==== conversation engine (conversation.cpp) ==================================================
    // Every followed run stream belongs to one message: attaching a stream to a message replaces
    // only that message's earlier stream, so the live reply keeps streaming while an older message
    // (a reconnection, a background replay, a resumed approval) receives the rest of its run.
    //
    // Signals for views: messagesChanged() when the list itself changes (added, removed,
    // replaced); messageUpdated(message) when one message's content changed (its `revision` has
    // moved on) — a row redraws only on its own message; streamingChanged(bool) when a live reply
    // begins or ends; composerChanged() for queue, queuePaused, pendingAttachments and uploading;
    // unsentText(text) when a text the user typed could not be sent (the composer puts it back).

    // Sends a text (or the pending files alone) as a new turn of the open chat, creating the
    // thread first when none is open; queues it while a reply is live. Ends once the run has
    // started. True when the text was sent or queued; false otherwise (then a non-empty text
    // is also given back on unsentText()).
    QCoro::Task<bool> send(QString text);
    // True while a reply is live (or a send is still starting its run): texts are then queued.
    bool streaming() const;
    // The last message when it is an assistant reply that streams and is not in the background.
    std::shared_ptr<ChatMessage> liveReply() const;
    // Stops the live reply (else the last message's run) on the back end and pauses the queue when
    // texts wait; the run's own closing events end the reply.
    QCoro::Task<> cancel();
    void removeQueued(int index);
    void resumeQueue();
    // The "context" object of every run request.
    boost::json::object clientContext() const;
    // "2024-05-01T14:03:09+05:30": local time with its offset, no fractions.
    static QString isoWithOffset(const QDateTime& time);

    struct AttachOptions {
        bool backgroundAtOnce = false;    // a send with files: to the background at its first "metadata"
        bool reconnecting = false;        // made to recover: its start is not asked for again
        std::optional<QString> threadId;  // default: the open thread
        std::optional<QString> sentText;  // the text this run carries, given back when it cannot start
        bool fromQueue = false;           // ... to the front of the queue instead of the composer
        std::vector<boost::json::object> sentAttachments;  // pending again when the run cannot start
    };
    // Follows a run stream into an assistant message (replacing only that message's earlier
    // stream) and starts it.
    void attachRun(std::unique_ptr<RunStream> stream, std::shared_ptr<ChatMessage> message, AttachOptions options);
    // True while a stream is followed into this message.
    bool isFollowed(const ChatMessage* message) const;

    // ==== background runs (background.cpp) =========================================================
    struct BackgroundRun {
        QString runId;
        std::shared_ptr<ChatMessage> message;
        QString threadId;
    };
    // In the order the runs were moved; backgroundRunIds holds the same run ids.
    std::vector<BackgroundRun> backgroundRuns;
    int backgroundCount() const { return int(backgroundRuns.size()); }
    // Starts a run without streaming and follows it by replaying its events.
    QCoro::Task<> sendBackground(QString text);
    // Stops following the reply's stream and polls its run instead; a reply without a run id, or
    // one already in the background, stays as it is. An announced move posts the reason, else
    // "Reading your files…" for a reply to files (`readingFiles`) moved early, else "Taking a while…".
    void moveToBackground(std::shared_ptr<ChatMessage> message, const QString& threadId, bool announce = false,
                          const std::optional<QString>& reason = std::nullopt, bool readingFiles = false);
    // One pass of the background poll: the run states are asked together; each ended run is
    // finished once (replayed into the open chat or given its final status, then announced).
    // A pass never overlaps another.
    QCoro::Task<> pollBackground();
    bool backgroundPollRunning() const;
    // Releases the streams of the chat that is being left: a streaming reply with a run id goes
    // to the background without a notice, anything else is dropped.
    void letGo();

    // ==== turn operations (turns.cpp) ==============================================================
    // Records the decision on the message's approval and resumes its run into a new reply.
    // With a grant, "approve" and "edit" decisions carry it.
    QCoro::Task<> decide(std::shared_ptr<ChatMessage> message, boost::json::array decisions, QString decision,
                         std::optional<QString> grant = std::nullopt);
    // True when the back end took the answer: the task stops waiting and its input requests
    // are marked answered.
    QCoro::Task<bool> answerTask(QString taskId, QString answer);
    // Marks the message's take-over cleared and tells the agent to carry on.
    QCoro::Task<> takeoverDone(std::shared_ptr<ChatMessage> message);
    QCoro::Task<bool> takeoverInput(QString sessionId, boost::json::object input);
    QCoro::Task<std::optional<boost::json::object>> takeoverScreenshot(QString sessionId);
    // Shows the rating at once, then sends it (with the comment, or the earlier one).
    QCoro::Task<> sendFeedback(std::shared_ptr<ChatMessage> message, QString rating,
                               std::optional<QString> comment = std::nullopt);
    // The slash commands, loaded once (one request for all callers) and kept.
    QCoro::Task<std::vector<SlashCommand>> loadCommands();
    std::optional<std::vector<SlashCommand>> commands;
    void setScreen(const QString& name, const std::optional<QString>& dashboard = std::nullopt,
                   const std::optional<QString>& settingsSection = std::nullopt);
    void setMind(const QString& mode);
    bool thinking() const { return mind == u"deep"; }
    void toggleThinking();

private:
    struct Follower;
    std::shared_ptr<Follower> followerOf(const ChatMessage* message) const;
    bool isCurrent(const Follower& follower) const;
    void releaseFollower(const std::shared_ptr<Follower>& follower);
    void onRunEvent(const std::shared_ptr<Follower>& follower, const SseEvent& event);
    void onWatchdog(const std::shared_ptr<Follower>& follower);
    void onRunEnded(const std::shared_ptr<Follower>& follower);
    QCoro::Task<> decideAfterBreak(std::shared_ptr<Follower> follower);
    void finishFollowed(const std::shared_ptr<Follower>& follower);
    void afterResult(const std::shared_ptr<Follower>& follower);
    QCoro::Task<bool> sendText(QString text, bool fromQueue);
    // Makes the thread of a new chat (titled by the first text) and opens it; one request for
    // every send that starts meanwhile. False when none was made for the chat still open.
    QCoro::Task<bool> makeOpenThread(QString firstText);
    QCoro::Task<bool> createOpenThread(QString firstText);
    QCoro::Task<> startBackgroundRun(QString text);
    void giveBack(const QString& text, bool fromQueue);
    void flushQueue();
    void failReply(const std::shared_ptr<ChatMessage>& message, const QString& error);
    void announceMessage(const std::shared_ptr<ChatMessage>& message);
    void checkStreaming();
    void startBackgroundPoll();
    void stopConversation();
    QCoro::Task<> resend(std::shared_ptr<ChatMessage> userMessage, std::shared_ptr<ChatMessage> oldAnswer, bool edited);
    static QString runPath(const QString& threadId, const QString& runId);
    // One upload into the open thread (made first when none is open), kept as pending; an
    // ApiException goes to the banner, anything else to *other.
    QCoro::Task<bool> uploadPending(std::function<QCoro::Task<boost::json::object>(QString)> upload,
                                    std::exception_ptr* other);
    QCoro::Task<std::optional<LumaqApi::Json>> getPath(const std::function<QString()>& path);
    QCoro::Task<std::optional<LumaqApi::Json>> delPath(QString threadId);
    QCoro::Task<std::optional<LumaqApi::Json>> patchThread(QString threadId, boost::json::object body);
    QCoro::Task<QString> exportText(QString threadId);
    // POST prefix + the id as one path segment + suffix; a bad id fails the task.
    QCoro::Task<std::optional<LumaqApi::Json>> postPath(QString prefix, QString id, QString suffix,
                                                        LumaqApi::Json body);

    std::map<const ChatMessage*, std::shared_ptr<Follower>> m_followers;
    int m_sendsStarting = 0;
    bool m_stopWhenNamed = false;  // Stop came before the live run had an id
    bool m_lastStreaming = false;
    quint64 m_threadGeneration = 0;
    quint64 m_threadListEdits = 0;  // local changes of `threads`: an older list reply is dropped
    QTimer m_backgroundPoll;
    bool m_pollPassRunning = false;
    SingleFlight<std::vector<SlashCommand>> m_commandsLoading;
    SingleFlight<bool> m_threadCreation;
    quint64 m_threadCreationChat = 0;  // the chat (thread generation) m_threadCreation makes a thread for

public:
    // ---- fields read by views (change them only through the operations)
    LumaqApi& api() { return *m_api; }
    AppServices& services() { return m_services; }
    quint64 sessionGeneration() const { return m_sessionGeneration; }

    QString screen = QStringLiteral("chat");
    std::optional<QString> screenDashboard;
    std::optional<QString> screenSettingsSection;
    QSizeF viewport;
    std::optional<QString> selectedText;
    std::optional<QString> userId;
    std::optional<QString> email;
    // One line the sign-in page shows about the saved sign-in: why it could not be read at start
    // (the credential store stayed locked, refused access or did not answer), or that a sign-out
    // could not remove it from the store yet. The next sign-in clears it.
    std::optional<QString> savedSignInNote;
    // The start is reading the stored session from the credential store, which may wait for its
    // unlock prompt for as long as the person leaves it open.
    bool readingStoredSession = false;
    // The person chose to sign in another way while it was read (signInAnotherWay()).
    bool storedSessionPassedOver = false;
    std::vector<Thread> threads;
    std::optional<Thread> currentThread;
    std::vector<std::shared_ptr<ChatMessage>> messages;
    QString mind = QStringLiteral("auto");
    std::vector<boost::json::object> pendingAttachments;
    bool uploading = false;
    std::vector<CategoryInfo> categories;
    std::vector<AppNotification> notifications;
    std::optional<QSet<QString>> seenNotificationIds;
    std::optional<boost::json::object> me;
    std::optional<QStringList> featuresHiddenCache;
    std::optional<boost::json::array> languagesCache;
    std::optional<QString> banner;
    boost::json::object settings;
    boost::json::object catalogue;
    bool locked = false;
    QString appearanceCache = QStringLiteral("system");
    QString accentCache = QStringLiteral("default");
    QString contrastCache = QStringLiteral("system");
    std::optional<QString> activeCategory;
    qint64 activeCategorySerial = 0;
    std::optional<QString> activeTopic;
    CategoryUse categoryUse;
    bool locating = false;
    // Whether this computer has a location service; unknown until asked or a reading told.
    std::optional<bool> hasLocationService;
    std::optional<QString> mfaToken;
    std::optional<QString> lastAnnouncementId;
    bool mailSyncing = false;
    std::vector<boost::json::object> dashboards;
    bool dashboardsLoaded = false;
    // "goals", "reminders", "watches", "tasks", in this order.
    std::vector<std::pair<QString, std::vector<boost::json::object>>> work;
    std::optional<PhoneInfo> phone;
    bool phoneLoaded = false;
    bool settingsLoaded = false;
    QStringList queue;
    bool queuePaused = false;
    std::vector<boost::json::object> ideas;
    std::vector<boost::json::object> waitingTasks;
    QSet<QString> watchedSlugs;
    // Run ids followed in the background (the keys of backgroundRuns).
    QSet<QString> backgroundRunIds;

signals:
    void changed();
    // Topic signals.
    void sessionChanged();
    void bannerChanged();
    void settingsChanged();
    void meChanged();
    void threadsChanged();
    void messagesChanged();
    void notificationsChanged();
    void workChanged();
    void ideasChanged();
    void dashboardsChanged();
    void connectorsChanged();
    void phoneChanged();
    void locationChanged();  // `locating`, `hasLocationService`
    void updateChanged();    // `update`, `updateDismissed`, `updateProgress`, `updateError`
    void categoryChanged();
    // Conversation engine topics (see the conversation engine section).
    void messageUpdated(const std::shared_ptr<ChatMessage>& message);
    void streamingChanged(bool streaming);
    void composerChanged();
    void backgroundChanged();
    void mindChanged();
    void unsentText(const QString& text);
    // Broadcast streams: one-shot events, lost when nobody listens.
    void navRequested(const NavRequest& request);
    void toastRequested(const QString& text);
    void scrollRequested(const QString& target);
    void composerCommand(const QString& actionId);
    void alarm(const AppNotification& notification);
    void notice(const QString& text);
    // An http(s) address the desktop could not open (no browser): the window tells the user and
    // offers the address to copy.
    void pageNotOpened(const QString& url);

private:
    enum class Topic {
        Session,
        Banner,
        Settings,
        Me,
        Threads,
        Messages,
        Notifications,
        Work,
        Ideas,
        Dashboards,
        Connectors,
        Phone,
        Category,
        Location,
        Update
    };
    void notify(Topic topic);
    // One coalesced changed() for this event-loop turn.
    void scheduleChanged();
    void setBanner(std::optional<QString> text);

    // session.cpp
    QCoro::Task<> adoptSession(boost::json::object reply, std::optional<QString> fallbackEmail);
    QCoro::Task<> persistTokens(QString access, std::optional<QString> refresh);
    // Says once per run, in the banner, that the session cannot be kept for the next start (none:
    // the store did not answer in time).
    void tellSessionNotRemembered(std::optional<StoreAnswer> answer);
    struct StoredSession {
        std::optional<QString> access, refresh;
        bool refused = false;     // the store stayed locked or refused access
        bool missing = false;     // no store answered (none, or it failed)
        bool unanswered = false;  // the store did not answer in time
    };
    // The stored session, or `unanswered` when the store does not answer; `late` gets what a
    // store that did not answer gives after all.
    QCoro::Task<StoredSession> readStoredSession(std::function<void(StoredSession)> late);
    // The requests of one read: the pair, or the two entries of an earlier version (moved into
    // the pair on the way).
    QCoro::Task<StoredSession> readStoredEntries();
    // A stored session read after the start had given up on the store: offered on the sign-in
    // page while nothing has happened to the session since.
    void offerLateSession(const StoredSession& stored, quint64 generation);
    // Sign-out's part in the credential store: notes in the preference file that the stored
    // session is to be removed, then removes it whenever the store answers.
    void forgetStoredSession();
    // Removes the stored session (the pair and an earlier version's entries) patiently, and notes
    // how it went; the note in the preference file goes once it is removed.
    QCoro::Task<> removeStoredSession();
    QCoro::Task<StoreAnswer> removeStoredEntries();
    void storedSessionRemoved(std::optional<StoreAnswer> answer, quint64 removal);
    bool storedSessionRemovalPending() const;
    // Holds the stored pair and loads the account's data.
    QCoro::Task<> takeUpStoredSession(StoredSession stored);
    QCoro::Task<LumaqApi::TokenPair> readStoredTokens();
    void stopTimers();
    void forgetTokens();
    void clearAccount();
    void reportFailure(std::exception_ptr error, quint64 generation);

    // settings.cpp
    QCoro::Task<> cacheTheme();
    QCoro::Task<> syncTimeZone();
    void takeSettingsReply(const boost::json::object& reply, bool withCatalogue);

    // notifications.cpp
    void ring(const AppNotification& notification);
    QCoro::Task<std::optional<boost::json::object>> reminderCall(QCoro::Task<std::optional<boost::json::value>> call);

    // connectors.cpp
    QCoro::Task<> maybeFirstMailSync();
    // before + the id as one path segment + after; an id that cannot be one (empty, "." or "..")
    // is reported in the banner and gives none.
    std::optional<QString> pathWithId(const char* before, const QString& id, const char* after = "");
    QCoro::Task<> greetNewAccount(QString slug, QString name);

    // updater.cpp
    QTimer m_updateTimer;

    // app_state.cpp
    void readCategoryUse(const QStringList& items);
    QCoro::Task<> moveTokensOutOfPreferences();
    void startNotificationPoll();

    AppServices m_services;
    std::unique_ptr<LumaqApi> m_api;
    // Ideas taken up or dismissed here, numbered as they left: a list load asked for before one
    // of them left still holds it and must not bring it back.
    std::vector<std::pair<quint64, QString>> m_ideasLeft;
    quint64 m_ideaLeavings = 0;
    void ideaLeft(const QString& id);
    quint64 m_sessionGeneration = 0;
    // A stored session read after the person chose to sign in another way; a sign-in or a
    // sign-out drops it.
    std::optional<StoredSession> m_offeredSession;
    bool m_changePending = false;
    bool m_disposed = false;
    QTimer m_notificationPoll;
    SingleFlight<bool> m_phoneLoading;
    bool m_storeUnavailableTold = false;
    bool m_paletteDark = false;  // the desktop palette at start, for desktops without a colour-scheme preference
    QStringList m_launchArguments;
    std::optional<StoredSession> m_plainSession;  // tokens found in the clear while no store answers
    quint64 m_removals = 0;                       // removals of the stored session started in this run
    QString m_launchEnvironment;            // the platform's own brightness, read before any theme is applied
};

// ---- template implementation

template <typename T>
T AppState::prefValue(const PrefKey<T>& key) const
{
    const auto v = pref(QString::fromUtf8(key.key));
    if (!v)
        return key.fallback;
    return PrefValue::read(*v, static_cast<const T*>(nullptr)).value_or(key.fallback);
}

template <typename T>
QCoro::Task<bool> AppState::savePref(PrefKey<T> key, T value)
{
    boost::json::object change = PrefValue::partial(key.key, PrefValue::write(value));
    auto save = savePrefs(std::move(change));
    co_return co_await std::move(save);
}

template <typename T>
QCoro::Task<std::optional<T>> AppState::guard(QCoro::Task<T> call)
{
    const quint64 generation = m_sessionGeneration;
    std::exception_ptr failure;
    try {
        T value = co_await std::move(call);
        if (generation != m_sessionGeneration)
            co_return std::nullopt;
        if (banner && *banner == networkText())
            setBanner(std::nullopt);
        co_return std::optional<T>(std::move(value));
    } catch (...) {
        failure = std::current_exception();
    }
    reportFailure(failure, generation);
    bool unauthorized = false;
    try {
        std::rethrow_exception(failure);
    } catch (const ApiException& e) {
        unauthorized = e.statusCode() == 401;
    } catch (...) {
    }
    if (unauthorized && generation == m_sessionGeneration)
        co_await logout(false);
    co_return std::nullopt;
}
