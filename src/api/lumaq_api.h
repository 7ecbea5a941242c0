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
#include <QString>
#include <QStringList>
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
    std::function<TokenPair()> readStoredTokens;
    std::optional<QString> clientHeader;

    // Shared JSON calls: the decoded reply, std::nullopt for an empty body.
    QCoro::Task<std::optional<Json>> get(QString path, std::optional<Query> query = std::nullopt);
    QCoro::Task<std::optional<Json>> post(QString path, std::optional<Json> body = std::nullopt);
    QCoro::Task<std::optional<Json>> put(QString path, Json body);
    QCoro::Task<std::optional<Json>> patch(QString path, Json body);
    QCoro::Task<std::optional<Json>> del(QString path);  // DELETE
    QCoro::Task<std::optional<Json>> deleteWithBody(QString path, Json body);

    QCoro::Task<QString> getText(QString path);
    QCoro::Task<boost::json::object> uploadFile(QString threadId, QString fileName, QByteArray bytes,
                                                std::optional<QString> mimeType = std::nullopt);
    QCoro::Task<boost::json::object> uploadTo(QString path, QString fileName, QByteArray bytes, QString mimeType);

    // Run streams: the caller connects to the stream's signals, then calls start().
    std::unique_ptr<RunStream> streamRun(const QString& threadId, const QString& input, const QStringList& attachmentIds,
                                         const boost::json::object& context, const QString& mind,
                                         const std::optional<QString>& tz, bool regenerate = false, bool edited = false);
    std::unique_ptr<RunStream> replayRun(const QString& threadId, const QString& runId, qint64 after);
    std::unique_ptr<RunStream> resumeRun(const QString& threadId, const QString& runId,
                                         const boost::json::array& decisions);

    QCoro::Task<std::optional<Json>> cancelRun(QString threadId, QString runId);
    QCoro::Task<std::optional<Json>> sendFeedback(QString threadId, QString runId, QString rating, QString comment);
    QCoro::Task<boost::json::object> shareThread(QString threadId);
    QCoro::Task<std::vector<boost::json::object>> commands();
    QCoro::Task<boost::json::object> authMethods();
    QCoro::Task<boost::json::object> mfaVerify(QString mfaToken, QString code);
    QCoro::Task<> logout();
    QCoro::Task<bool> tryRefresh();

    static boost::json::object runBody(const QString& input, const boost::json::object& context, const QString& mind,
                                       const std::optional<QString>& tz, const QStringList& attachments = {},
                                       bool regenerate = false, bool edited = false);

    // The client tools every run body announces, in order.
    static const QStringList& clientTools();

    QNetworkAccessManager& network() { return m_network; }

private:
    friend class RunStream;
    QUrl url(const QString& path, const std::optional<Query>& query = std::nullopt) const;
    QNetworkRequest jsonRequest(const QString& path, const std::optional<Query>& query = std::nullopt) const;
    QCoro::Task<std::optional<Json>> json(QByteArray method, QString path, std::optional<Query> query,
                                          std::optional<Json> body);

    QNetworkAccessManager m_network;
    SingleFlight<bool> m_refreshing;
};
