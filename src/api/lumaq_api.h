#pragma once
// The client's only road to the back end: JSON requests under one base address, multipart
// uploads, plain-text downloads and the event streams of agent runs. It puts the session
// headers on every request, refreshes the access token once (for all callers together) when the
// back end answers 401, and turns every failed reply into an ApiException.

#include "api/api_exception.h"
#include "api/async.h"
#include "api/run_stream.h"

#include <QMap>
#include <QNetworkAccessManager>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <boost/json.hpp>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <utility>
#include <vector>

class QNetworkReply;
class QNetworkRequest;

class LumaqApi : public QObject {
    Q_OBJECT
public:
    using Json = boost::json::value;
    using Query = QMap<QString, QString>;
    using TokenPair = std::pair<std::optional<QString>, std::optional<QString>>;

    explicit LumaqApi(QString baseUrl, QObject* parent = nullptr);
    ~LumaqApi() override;

    QString baseUrl;
    std::optional<QString> accessToken;
    std::optional<QString> refreshToken;
    std::function<void(const QString& access, const QString& refresh)> onTokens;
    std::function<void()> onAuthLost;
    // Rereads the pair from the credential store, which answers asynchronously.
    std::function<QCoro::Task<TokenPair>()> readStoredTokens;
    std::optional<QString> clientHeader;

    // Shared JSON calls: the decoded reply, std::nullopt for an empty body.
    QCoro::Task<std::optional<Json>> get(QString path, std::optional<Query> query = std::nullopt);
    QCoro::Task<std::optional<Json>> post(QString path, std::optional<Json> body = std::nullopt);
    // A POST that makes something at the back end, sent once by the transport and named by
    // `idempotencyKey`: the back end answers the same key again with what the first one made, so
    // a caller that never saw the reply may ask again without making a second one.
    QCoro::Task<std::optional<Json>> postOnce(QString path, Json body, QByteArray idempotencyKey);
    QCoro::Task<std::optional<Json>> put(QString path, Json body);
    QCoro::Task<std::optional<Json>> patch(QString path, Json body);
    QCoro::Task<std::optional<Json>> del(QString path, std::optional<Query> query = std::nullopt);  // DELETE
    QCoro::Task<std::optional<Json>> deleteWithBody(QString path, Json body);

    QCoro::Task<QString> getText(QString path);
    QCoro::Task<boost::json::object> uploadFile(QString threadId, QString fileName, QByteArray bytes,
                                                std::optional<QString> mimeType = std::nullopt);
    QCoro::Task<boost::json::object> uploadTo(QString path, QString fileName, QByteArray bytes, QString mimeType);
    // The same upload with the bytes read from a file on disk while they are sent, so a large
    // file is never held whole in memory. A file that cannot be opened fails with FileReadError.
    QCoro::Task<boost::json::object> uploadFileFrom(QString threadId, QString filePath, QString fileName,
                                                    std::optional<QString> mimeType = std::nullopt);
    // uploadTo() with the bytes streamed from a file on disk (FileReadError when it cannot be opened).
    QCoro::Task<boost::json::object> uploadToFrom(QString path, QString filePath, QString fileName, QString mimeType);

    // Run streams: the caller connects to the stream's signals, then calls start(). Ids that
    // cannot be a path segment throw InvalidPathId here, before anything is sent.
    std::unique_ptr<RunStream> streamRun(const QString& threadId, const QString& input,
                                         const QStringList& attachmentIds, const boost::json::object& context,
                                         const QString& mind, const std::optional<QString>& tz, bool regenerate = false,
                                         bool edited = false);
    std::unique_ptr<RunStream> replayRun(const QString& threadId, const QString& runId, qint64 after);
    std::unique_ptr<RunStream> resumeRun(const QString& threadId, const QString& runId,
                                         const boost::json::array& decisions);
    // Starts a run without streaming it: POST /api/threads/<threadId>/runs with the run body.
    // `idempotencyKey` names this one start: the back end answers a start sent again with the same
    // key with the run the first one made, so a start whose answer was lost can be asked again.
    QCoro::Task<std::optional<Json>> startRun(QString threadId, QByteArray body, QByteArray idempotencyKey);
    // A new key for one start (a send, a resumed approval).
    static QByteArray newIdempotencyKey();
    // The same request as `stream` once more, under the same key: a start or a resume whose first
    // sending may never have reached the back end.
    std::unique_ptr<RunStream> sendAgain(const RunStream& stream);

    QCoro::Task<std::optional<Json>> cancelRun(QString threadId, QString runId);
    QCoro::Task<std::optional<Json>> sendFeedback(QString threadId, QString runId, QString rating, QString comment);
    QCoro::Task<boost::json::object> shareThread(QString threadId);
    QCoro::Task<std::vector<boost::json::object>> commands();
    QCoro::Task<boost::json::object> authMethods();
    QCoro::Task<boost::json::object> mfaVerify(QString mfaToken, QString code);
    QCoro::Task<> logout();
    // True when fresh tokens are held afterwards; false when none could be had, for whatever
    // reason (only a refusal by the back end calls onAuthLost).
    QCoro::Task<bool> tryRefresh();

    static boost::json::object runBody(const QString& input, const boost::json::object& context, const QString& mind,
                                       const std::optional<QString>& tz, const QStringList& attachments = {},
                                       bool regenerate = false, bool edited = false);

    // The client tools every run body announces, in order.
    static const QStringList& clientTools();

    QNetworkAccessManager& network() { return m_network; }

    // Ends every call still waiting for its reply: each caller resumes at once, with a
    // NetworkError of kind OperationCanceledError, and every call made afterwards fails the same
    // way without being sent. The destructor does it as well, because the manager deletes its
    // replies without finishing them, which would leave their callers suspended for good. An owner
    // whose callers come back to it when they resume calls this while it is still whole.
    // Run streams are left to their owners, who cancel them.
    void shutDown();
    bool isShutDown() const { return m_shutDown; }

private:
    friend class RunStream;

    // Which headers a request carries.
    enum class Kind {
        Json,     // the common headers (JSON calls and getText)
        Stream,   // the common headers and Accept: text/event-stream; no transfer time-out
        Upload,   // only Authorization; the multipart body brings its own content type
        Session,  // only Content-Type (token refresh and sign-out never carry the bearer token)
    };
    struct FilePart {
        QString fileName;
        QByteArray bytes;
        QByteArray mimeType;
        QString sourcePath;  // when set, the body is read from this file instead of `bytes`
    };
    struct Outgoing {
        QByteArray method;
        QString path;
        std::optional<Query> query;
        std::optional<QByteArray> body;  // JSON text; none: no body
        Kind kind = Kind::Json;
        std::shared_ptr<const FilePart> file;  // uploads only
        std::optional<QUrl> target;            // set while following a redirect
        // Sent as "Idempotency-Key" when not empty.
        QByteArray idempotencyKey;
        // The request starts something at the back end: the transport must not send it a second
        // time by itself (see OneShotBody in the .cpp).
        bool sendOnce = false;
    };
    struct Received {
        int status = 0;
        QByteArray body;
        QByteArray contentType;
        std::optional<QString> tokenUsed;  // the access token the request carried
    };

    QUrl url(const QString& path, const std::optional<Query>& query = std::nullopt) const;
    QNetworkRequest buildRequest(const Outgoing& out, std::optional<QString>* tokenUsed) const;
    // Sends one request; the caller owns the reply.
    QNetworkReply* send(const Outgoing& out, std::optional<QString>* tokenUsed);
    // Sends one request and reads the whole reply; throws NetworkError below HTTP.
    QCoro::Task<Received> exchange(Outgoing out);
    // exchange(), sent once more after a 401 when the session could be renewed.
    QCoro::Task<Received> exchangeRenewing(Outgoing out, bool neverForAuthPaths);
    // After a 401: true when a newer access token is held (renewed now or since the request left),
    // false when the back end refused the session. Throws when the renewal could not be done for
    // another reason (no connection, a server error, a throttle): the caller fails with that.
    QCoro::Task<bool> renewAfter401(std::optional<QString> tokenUsed);
    // One shared refresh for every caller; throws as renewAfter401 does.
    QCoro::Task<bool> renewSession();
    QCoro::Task<bool> refreshOnce();
    QCoro::Task<std::optional<Json>> json(QByteArray method, QString path, std::optional<Query> query,
                                          std::optional<Json> body);
    // The shared JSON call: the reply decoded, ApiException for a status of 300 or more.
    QCoro::Task<std::optional<Json>> jsonCall(Outgoing out);
    QCoro::Task<boost::json::object> upload(QString path, std::shared_ptr<const FilePart> file, bool utf8Reply);

    static bool held(const std::optional<QString>& token) { return token && !token->isEmpty(); }
    // The reply's text: its declared charset, else UTF-8 for JSON and Latin-1 for the rest.
    static QString decodeText(const QByteArray& bytes, const QByteArray& contentType, bool alwaysUtf8);
    // An error reply's detail: its JSON "detail" in text form, else the whole text.
    static QString detailOf(const QString& text);
    // True when the reply failed below HTTP (or carries no status at all).
    static bool failedBelowHttp(const QNetworkReply& reply);
    static NetworkError networkError(const QNetworkReply& reply);
    // What a call ended by shutDown() (or made after it) fails with.
    static NetworkError cancelled();

    // Where a same-origin redirect leads, and whether it turns the request into a GET; none when
    // the reply is not a redirect to follow. Throws NetworkError for a redirect that leaves the
    // origin or one too many.
    struct RedirectStep {
        QUrl target;
        bool toGet = false;
    };
    static constexpr int kMaxRedirects = 5;
    static std::optional<RedirectStep> redirectStep(const QNetworkReply& reply, int status, const QByteArray& method,
                                                    int hopsSoFar);

    QNetworkAccessManager m_network;
    SingleFlight<bool> m_refreshing;
    // The replies callers are waiting for right now (exchange()), so shutDown() can end them.
    QSet<QNetworkReply*> m_awaited;
    bool m_shutDown = false;
};
