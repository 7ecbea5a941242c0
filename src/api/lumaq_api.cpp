#include "api/lumaq_api.h"

#include "api/api_path.h"
#include "api/json_read.h"
#include "api/timings.h"

#include <QFile>
#include <QHttpMultiPart>
#include <QLoggingCategory>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrlQuery>
#include <QUuid>
#include <cstring>
#include <qcoro/qcoronetworkreply.h>

Q_LOGGING_CATEGORY(lcApi, "orivel.api")

namespace {

using boost::json::array;
using boost::json::object;

const QString kAuthPrefix = QStringLiteral("/api/auth/");

// The bearer token is the whole session: no cookie may ride along with it, nor outlive a
// sign-out in the manager.
class NoCookies : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl&) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
};

// A header value that cannot end the header early: printable ASCII only. Anything else (a token
// holding CR LF, say) is not sent at all rather than sent broken.
std::optional<QByteArray> headerValue(const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7E)
            return std::nullopt;
    }
    return text.toLatin1();
}

// A request body that Qt can read only once. Qt's HTTP layer sends a request again by itself when
// its connection closes before the reply's status line arrives (a kept-alive connection that the
// server or the network dropped meanwhile), whatever the method. For a request that starts a run
// the first copy may well have reached the back end, so a second copy would start a second run.
// Qt rewinds the body before any such re-send; refusing to rewind once a byte was read turns it
// into a failed reply (ContentReSendError), which the caller treats as a broken stream.
class OneShotBody : public QIODevice {
public:
    OneShotBody(QByteArray bytes, QObject* parent) : QIODevice(parent), m_bytes(std::move(bytes))
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return false; }
    qint64 size() const override { return m_bytes.size(); }
    bool seek(qint64 pos) override
    {
        if (m_read && pos != m_offset)
            return false;
        if (!QIODevice::seek(pos))
            return false;
        m_offset = pos;
        return true;
    }
    bool reset() override { return seek(0); }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        const qint64 n = std::min<qint64>(maxSize, m_bytes.size() - m_offset);
        if (n <= 0)
            return 0;
        std::memcpy(data, m_bytes.constData() + m_offset, size_t(n));
        m_offset += n;
        m_read = true;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray m_bytes;
    qint64 m_offset = 0;
    bool m_read = false;
};

// The file name as a quoted multipart parameter, escaped the way browsers do so that it cannot
// end the part's header.
QByteArray quotedFileName(const QString& name)
{
    QByteArray out;
    for (const char c : name.toUtf8()) {
        switch (c) {
        case '"': out += "%22"; break;
        case '\r': out += "%0D"; break;
        case '\n': out += "%0A"; break;
        default: out += c;
        }
    }
    return out;
}

// type/subtype with optional parameters, as a Content-Type header allows.
std::optional<QByteArray> validMimeType(const QString& mime)
{
    static const QRegularExpression re(
        QStringLiteral(R"(^[A-Za-z0-9!#$&^_.+-]+/[A-Za-z0-9!#$&^_.+-]+)"
                       R"((\s*;\s*[A-Za-z0-9!#$&^_.+-]+=([A-Za-z0-9!#$&^_.+-]+|"[^"\\\x00-\x1f]*"))*$)"));
    if (!re.match(mime).hasMatch())
        return std::nullopt;
    return mime.toLatin1();
}

object requireObject(std::optional<boost::json::value> v)
{
    if (!v || !v->is_object())
        throw std::runtime_error("Reply is not a JSON object");
    return std::move(v->get_object());
}

// Cuts "type/subtype; charset=x" into the lower-case media type and the charset (may be empty).
std::pair<QByteArray, QByteArray> splitContentType(const QByteArray& contentType)
{
    const QList<QByteArray> parts = contentType.split(';');
    QByteArray media = parts.value(0).trimmed().toLower();
    QByteArray charset;
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray p = parts.at(i).trimmed();
        const qsizetype eq = p.indexOf('=');
        if (eq < 0 || p.left(eq).trimmed().toLower() != "charset")
            continue;
        charset = p.mid(eq + 1).trimmed();
        if (charset.size() >= 2 && charset.startsWith('"') && charset.endsWith('"'))
            charset = charset.mid(1, charset.size() - 2);
    }
    return {media, charset};
}

bool isJsonMedia(const QByteArray& media)
{
    // application/problem+json and the like are JSON too, and JSON is UTF-8 unless told otherwise.
    return media == "application/json" || (media.startsWith("application/") && media.endsWith("+json"));
}

}  // namespace

LumaqApi::LumaqApi(QString baseUrl, QObject* parent) : QObject(parent), baseUrl(std::move(baseUrl))
{
    // Redirects are followed by this client itself, and only on the same origin (a redirect
    // elsewhere would carry the bearer token there). Qt's own following is off: in Qt 6.4 a
    // followed redirect whose target reply is compressed crashes in the decompressor.
    m_network.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    m_network.setCookieJar(new NoCookies(&m_network));
}

LumaqApi::~LumaqApi()
{
    shutDown();
}

void LumaqApi::shutDown()
{
    m_shutDown = true;
    // abort() finishes a reply at once, and its caller resumes inside the call and forgets it:
    // work on a copy. A caller that catches the failure and asks again is refused by exchange().
    const QList<QNetworkReply*> waiting = m_awaited.values();
    for (QNetworkReply* reply : waiting) {
        if (m_awaited.contains(reply))
            reply->abort();
    }
}

NetworkError LumaqApi::cancelled()
{
    return NetworkError(QStringLiteral("Request cancelled"), QNetworkReply::OperationCanceledError);
}

// --- requests ---------------------------------------------------------------------------------

QUrl LumaqApi::url(const QString& path, const std::optional<Query>& query) const
{
    QString base = baseUrl;
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    QUrl u(base + path);
    if (query) {
        // Fully encoded items, so that "&", "=", "+" and "#" inside a key or value stay data.
        QUrlQuery q;
        for (auto it = query->cbegin(); it != query->cend(); ++it)
            q.addQueryItem(QString::fromLatin1(QUrl::toPercentEncoding(it.key())),
                           QString::fromLatin1(QUrl::toPercentEncoding(it.value())));
        u.setQuery(q);
    }
    return u;
}

QNetworkRequest LumaqApi::buildRequest(const Outgoing& out, std::optional<QString>* tokenUsed) const
{
    QNetworkRequest req(out.target ? *out.target : url(out.path, out.query));
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // Run streams stay open as long as the run goes on; the run watchdog owns their liveness.
    req.setTransferTimeout(out.kind == Kind::Stream ? 0 : std::max(1, Timings::current().requestTimeoutMs));

    const bool contentType = out.kind != Kind::Upload;
    const bool bearer = out.kind != Kind::Session;
    const bool client = out.kind == Kind::Json || out.kind == Kind::Stream;
    if (contentType)
        req.setRawHeader("Content-Type", "application/json");
    if (bearer && held(accessToken)) {
        if (const auto v = headerValue(*accessToken))
            req.setRawHeader("Authorization", "Bearer " + *v);
        if (tokenUsed)
            *tokenUsed = accessToken;
    }
    if (client && clientHeader && !clientHeader->isEmpty()) {
        if (const auto v = headerValue(*clientHeader))
            req.setRawHeader("X-Lumaq-Client", *v);
    }
    if (out.kind == Kind::Stream)
        req.setRawHeader("Accept", "text/event-stream");
    if (!out.idempotencyKey.isEmpty())
        req.setRawHeader("Idempotency-Key", out.idempotencyKey);
    // Callers that met a 401 wait for the refresh: it goes ahead of requests queued for the host.
    if (out.kind == Kind::Session)
        req.setPriority(QNetworkRequest::HighPriority);
    return req;
}

QNetworkReply* LumaqApi::send(const Outgoing& out, std::optional<QString>* tokenUsed)
{
    if (tokenUsed)
        tokenUsed->reset();
    QNetworkRequest req = buildRequest(out, tokenUsed);
    if (out.file) {
        auto* multi = new QHttpMultiPart(QHttpMultiPart::FormDataType);
        QHttpPart part;
        part.setRawHeader("Content-Disposition",
                          "form-data; name=\"file\"; filename=\"" + quotedFileName(out.file->fileName) + '"');
        part.setRawHeader("Content-Type", out.file->mimeType);
        if (out.file->sourcePath.isEmpty()) {
            part.setBody(out.file->bytes);
        } else {
            // Opened again for every send (a retry after a 401 reads it from the start).
            auto* file = new QFile(out.file->sourcePath, multi);
            if (!file->open(QIODevice::ReadOnly)) {
                delete multi;
                throw FileReadError(QStringLiteral("Can't read ") + out.file->fileName);
            }
            part.setBodyDevice(file);
        }
        multi->append(part);
        QNetworkReply* reply = m_network.sendCustomRequest(req, out.method, multi);
        multi->setParent(reply);
        return reply;
    }
    if (out.body && out.sendOnce) {
        req.setHeader(QNetworkRequest::ContentLengthHeader, out.body->size());
        auto* body = new OneShotBody(*out.body, nullptr);
        QNetworkReply* reply = m_network.sendCustomRequest(req, out.method, body);
        body->setParent(reply);
        return reply;
    }
    if (out.body)
        return m_network.sendCustomRequest(req, out.method, *out.body);
    if (out.method == "GET")
        return m_network.get(req);
    if (out.method == "DELETE")
        return m_network.deleteResource(req);
    return m_network.sendCustomRequest(req, out.method, QByteArray());
}

bool LumaqApi::failedBelowHttp(const QNetworkReply& reply)
{
    const auto err = reply.error();
    // Codes below the content range are the connection's own (refused, reset, host, TLS,
    // time-out, proxy); they win over any status already read, since the body is then incomplete.
    if (err != QNetworkReply::NoError && err < QNetworkReply::ContentAccessDenied)
        return true;
    return !reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
}

NetworkError LumaqApi::networkError(const QNetworkReply& reply)
{
    auto code = reply.error();
    // Calls are never aborted by this client: a cancelled one ran out of its transfer time.
    if (code == QNetworkReply::OperationCanceledError)
        code = QNetworkReply::TimeoutError;
    if (code == QNetworkReply::NoError)
        return NetworkError(QStringLiteral("The reply carries no HTTP status"), QNetworkReply::ProtocolFailure);
    return NetworkError(reply.errorString(), code);
}

std::optional<LumaqApi::RedirectStep> LumaqApi::redirectStep(const QNetworkReply& reply, int status,
                                                             const QByteArray& method, int hopsSoFar)
{
    if (status != 301 && status != 302 && status != 303 && status != 307 && status != 308)
        return std::nullopt;
    const QByteArray location = reply.rawHeader("Location");
    if (location.isEmpty())
        return std::nullopt;  // nothing to follow: the 3xx is the answer
    const QUrl from = reply.url();
    const QUrl to = from.resolved(QUrl::fromEncoded(location));
    auto port = [](const QUrl& u) { return u.port(u.scheme() == QLatin1String("https") ? 443 : 80); };
    if (!to.isValid() || to.scheme() != from.scheme() || to.host() != from.host() || port(to) != port(from))
        throw NetworkError(QStringLiteral("Redirect to another address refused"), QNetworkReply::InsecureRedirectError);
    if (hopsSoFar >= kMaxRedirects)
        throw NetworkError(QStringLiteral("Too many redirects"), QNetworkReply::TooManyRedirectsError);
    // As browsers do: 303 turns any request into a GET, 301 and 302 turn a POST into one.
    const bool toGet = status == 303 || ((status == 301 || status == 302) && method == "POST");
    return RedirectStep{to.adjusted(QUrl::RemoveFragment), toGet};
}

QCoro::Task<LumaqApi::Received> LumaqApi::exchange(Outgoing out)
{
    for (int hops = 0;; ++hops) {
        if (m_shutDown)
            throw cancelled();
        Received r;
        QPointer<QNetworkReply> reply = send(out, &r.tokenUsed);
        QNetworkReply* const awaited = reply.data();
        m_awaited.insert(awaited);
        co_await awaited;
        m_awaited.remove(awaited);
        if (!reply || m_shutDown) {
            if (reply)
                reply->deleteLater();
            throw cancelled();
        }
        // The reply is released however this ends (a throw included).
        const std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owner(
            reply.data(), [](QNetworkReply* p) { p->deleteLater(); });
        if (failedBelowHttp(*reply))
            throw networkError(*reply);
        r.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (const auto step = redirectStep(*reply, r.status, out.method, hops)) {
            out.target = step->target;
            if (step->toGet) {
                out.method = "GET";
                out.body.reset();
                out.file.reset();
            }
            continue;
        }
        r.body = reply->readAll();
        r.contentType = reply->rawHeader("Content-Type");
        co_return r;
    }
}

QCoro::Task<LumaqApi::Received> LumaqApi::exchangeRenewing(Outgoing out, bool neverForAuthPaths)
{
    Received r = co_await exchange(out);
    // A refused sign-in must reach the sign-in flow as it is: paths under /api/auth/ are never
    // renewed (for JSON calls).
    if (r.status == 401 && held(refreshToken) && !(neverForAuthPaths && out.path.startsWith(kAuthPrefix))) {
        if (co_await renewAfter401(r.tokenUsed))
            r = co_await exchange(out);  // built again: it carries the new token
    }
    co_return r;
}

QCoro::Task<bool> LumaqApi::renewAfter401(std::optional<QString> tokenUsed)
{
    // When the token changed since this request left (a refresh for other callers ended while
    // it was out), the new token is tried as it is: refreshing again would spend the rotated
    // refresh token a second time for nothing.
    if (held(accessToken) && accessToken != tokenUsed)
        co_return true;
    co_return co_await renewSession();
}

QCoro::Task<bool> LumaqApi::tryRefresh()
{
    try {
        co_return co_await renewSession();
    } catch (const std::exception&) {
        co_return false;  // logged where it failed
    }
}

QCoro::Task<bool> LumaqApi::renewSession()
{
    if (!held(refreshToken))
        co_return false;
    std::function<QCoro::Task<bool>()> start = [this] { return refreshOnce(); };
    auto flight = m_refreshing.run(std::move(start));
    co_return co_await std::move(flight);
}

QCoro::Task<bool> LumaqApi::refreshOnce()
{
    const QString sent = *refreshToken;
    if (readStoredTokens) {
        // Another window of the application may have refreshed already: its pair is in the store.
        const auto [storedAccess, storedRefresh] = co_await readStoredTokens();
        if (refreshToken != sent)
            co_return held(accessToken);
        if (held(storedAccess) && held(storedRefresh) && *storedRefresh != sent) {
            accessToken = storedAccess;
            refreshToken = storedRefresh;
            co_return true;
        }
    }

    Outgoing out;
    out.method = "POST";
    out.path = QStringLiteral("/api/auth/refresh");
    out.kind = Kind::Session;
    out.body =
        QByteArray::fromStdString(boost::json::serialize(object{{"refresh_token", JsonRead::toJsonString(sent)}}));
    Received r;
    try {
        r = co_await exchange(std::move(out));
    } catch (const std::exception& e) {
        // No answer (no connection, a time-out): the session is kept and the caller is told why.
        qCWarning(lcApi, "Session renewal failed: %s", e.what());
        throw;
    }
    // Signed out, or signed in again, while the refresh was out: its answer belongs to a session
    // that is gone and must neither restore nor drop anything.
    if (refreshToken != sent)
        co_return held(accessToken);
    if (r.status > 299) {
        qCWarning(lcApi, "Session renewal answered HTTP %d", r.status);
        // Only the back end's refusal of the token ends the session. A server in trouble (5xx),
        // a throttle (429) or anything else it could not do keeps it: the call fails with that
        // reason instead of its 401, so nobody signs out, and the next call tries again.
        if (r.status == 401 || r.status == 403) {
            if (onAuthLost)
                onAuthLost();
            co_return false;
        }
        throw ApiException(r.status, detailOf(decodeText(r.body, r.contentType, false)));
    }
    std::optional<QString> access, refresh;
    try {
        const boost::json::value v = JsonRead::parse(decodeText(r.body, r.contentType, false));
        if (v.is_object()) {
            access = JsonRead::optText(v.get_object(), "access_token");
            refresh = JsonRead::optText(v.get_object(), "refresh_token");
        }
    } catch (const std::exception&) {
    }
    if (!held(access) || !held(refresh))
        throw std::runtime_error("Your sign-in could not be renewed: the server's answer was not understood");
    accessToken = access;
    refreshToken = refresh;
    if (onTokens)
        onTokens(*access, *refresh);
    co_return true;
}

// --- replies ----------------------------------------------------------------------------------

QString LumaqApi::decodeText(const QByteArray& bytes, const QByteArray& contentType, bool alwaysUtf8)
{
    if (alwaysUtf8)
        return QStringDecoder(QStringConverter::Utf8).decode(bytes);
    const auto [media, charset] = splitContentType(contentType);
    if (!charset.isEmpty()) {
        QStringDecoder decoder(charset.constData());
        if (decoder.isValid())
            return decoder.decode(bytes);
        return QString::fromLatin1(bytes);
    }
    if (isJsonMedia(media))
        return QStringDecoder(QStringConverter::Utf8).decode(bytes);
    return QString::fromLatin1(bytes);
}

QString LumaqApi::detailOf(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    boost::system::error_code ec;
    const boost::json::value v =
        boost::json::parse(std::string_view(utf8.constData(), size_t(utf8.size())), ec, {}, JsonRead::parseOptions());
    if (!ec && v.is_object()) {
        if (const boost::json::value* detail = JsonRead::present(v.get_object(), "detail"))
            return JsonRead::asText(*detail);
    }
    return text;
}

QCoro::Task<std::optional<LumaqApi::Json>> LumaqApi::json(QByteArray method, QString path, std::optional<Query> query,
                                                          std::optional<Json> body)
{
    // Not a coroutine: the request is built here and handed on.
    Outgoing out;
    out.method = std::move(method);
    out.path = std::move(path);
    out.query = std::move(query);
    if (body)
        out.body = QByteArray::fromStdString(boost::json::serialize(*body));
    return jsonCall(std::move(out));
}

QCoro::Task<std::optional<LumaqApi::Json>> LumaqApi::jsonCall(Outgoing out)
{
    const Received r = co_await exchangeRenewing(std::move(out), true);
    const QString text = decodeText(r.body, r.contentType, false);
    if (r.status >= 300)
        throw ApiException(r.status, detailOf(text));
    if (text.isEmpty())
        co_return std::nullopt;
    co_return JsonRead::parse(text);
}

// --- JSON calls -------------------------------------------------------------------------------

QCoro::Task<std::optional<LumaqApi::Json>> LumaqApi::get(QString path, std::optional<Query> query)
{
    return json("GET", std::move(path), std::move(query), std::nullopt);
}

QCoro::Task<std::optional<LumaqApi::Json>> LumaqApi::post(QString path, std::optional<Json> body)
{
    return json("POST", std::move(path), std::nullopt, std::move(body));
}

QCoro::Task<std::optional<LumaqApi::Json>> LumaqApi::put(QString path, Json body)
{
    return json("PUT", std::move(path), std::nullopt, std::move(body));
}

QCoro::Task<std::optional<LumaqApi::Json>> LumaqApi::patch(QString path, Json body)
{
    return json("PATCH", std::move(path), std::nullopt, std::move(body));
}

QCoro::Task<std::optional<LumaqApi::Json>> LumaqApi::del(QString path, std::optional<Query> query)
{
    return json("DELETE", std::move(path), std::move(query), std::nullopt);
}

QCoro::Task<std::optional<LumaqApi::Json>> LumaqApi::deleteWithBody(QString path, Json body)
{
    return json("DELETE", std::move(path), std::nullopt, std::move(body));
}

QCoro::Task<QString> LumaqApi::getText(QString path)
{
    Outgoing out;
    out.method = "GET";
    out.path = std::move(path);
    const Received r = co_await exchangeRenewing(std::move(out), false);
    if (r.status >= 300)
        throw ApiException(r.status, detailOf(decodeText(r.body, r.contentType, false)));
    co_return decodeText(r.body, r.contentType, true);
}

// --- uploads ----------------------------------------------------------------------------------

namespace {
// The thread's upload path and the part's MIME type (octet-stream when none is given).
std::pair<QString, QByteArray> threadUpload(const QString& threadId, const std::optional<QString>& mimeType)
{
    const QString path = QStringLiteral("/api/threads/") + pathSegment(threadId) + QStringLiteral("/files");
    if (!mimeType)
        return {path, QByteArrayLiteral("application/octet-stream")};
    const auto valid = validMimeType(*mimeType);
    if (!valid)
        throw std::invalid_argument("Invalid MIME type for upload");
    return {path, *valid};
}
}  // namespace

QCoro::Task<boost::json::object> LumaqApi::uploadFile(QString threadId, QString fileName, QByteArray bytes,
                                                      std::optional<QString> mimeType)
{
    const auto target = threadUpload(threadId, mimeType);
    // Built before the co_await: GCC 12 mishandles braced temporaries inside a co_await's operands.
    auto part = std::make_shared<FilePart>();
    part->fileName = std::move(fileName);
    part->bytes = std::move(bytes);
    part->mimeType = target.second;
    co_return co_await upload(target.first, std::move(part), true);
}

QCoro::Task<boost::json::object> LumaqApi::uploadFileFrom(QString threadId, QString filePath, QString fileName,
                                                          std::optional<QString> mimeType)
{
    const auto target = threadUpload(threadId, mimeType);
    auto part = std::make_shared<FilePart>();
    part->fileName = std::move(fileName);
    part->mimeType = target.second;
    part->sourcePath = filePath;
    co_return co_await upload(target.first, std::move(part), true);
}

QCoro::Task<boost::json::object> LumaqApi::uploadTo(QString path, QString fileName, QByteArray bytes, QString mimeType)
{
    const auto valid = validMimeType(mimeType);
    if (!valid)
        throw std::invalid_argument("Invalid MIME type for upload");
    auto part = std::make_shared<FilePart>();
    part->fileName = std::move(fileName);
    part->bytes = std::move(bytes);
    part->mimeType = *valid;
    co_return co_await upload(std::move(path), std::move(part), false);
}

QCoro::Task<boost::json::object> LumaqApi::uploadToFrom(QString path, QString filePath, QString fileName,
                                                        QString mimeType)
{
    const auto valid = validMimeType(mimeType);
    if (!valid)
        throw std::invalid_argument("Invalid MIME type for upload");
    auto part = std::make_shared<FilePart>();
    part->fileName = std::move(fileName);
    part->mimeType = *valid;
    part->sourcePath = std::move(filePath);
    co_return co_await upload(std::move(path), std::move(part), false);
}

QCoro::Task<boost::json::object> LumaqApi::upload(QString path, std::shared_ptr<const FilePart> file, bool utf8Reply)
{
    Outgoing out;
    out.method = "POST";
    out.path = std::move(path);
    out.kind = Kind::Upload;
    out.file = std::move(file);
    const Received r = co_await exchangeRenewing(std::move(out), false);
    if (r.status >= 300)
        throw ApiException(r.status, detailOf(decodeText(r.body, r.contentType, false)));
    const QString text = decodeText(r.body, r.contentType, utf8Reply);
    co_return requireObject(text.isEmpty() ? std::nullopt : std::optional<Json>(JsonRead::parse(text)));
}

// --- run streams ------------------------------------------------------------------------------

std::unique_ptr<RunStream> LumaqApi::streamRun(const QString& threadId, const QString& input,
                                               const QStringList& attachmentIds, const boost::json::object& context,
                                               const QString& mind, const std::optional<QString>& tz, bool regenerate,
                                               bool edited)
{
    const QString path = QStringLiteral("/api/threads/") + pathSegment(threadId) + QStringLiteral("/runs/stream");
    const object body = runBody(input, context, mind, tz, attachmentIds, regenerate, edited);
    return std::unique_ptr<RunStream>(
        new RunStream(this, {"POST", path, QByteArray::fromStdString(boost::json::serialize(body)), newIdempotencyKey(),
                             RunStream::Purpose::Start}));
}

std::unique_ptr<RunStream> LumaqApi::replayRun(const QString& threadId, const QString& runId, qint64 after)
{
    const QString path = QStringLiteral("/api/threads/") + pathSegment(threadId) + QStringLiteral("/runs/") +
                         pathSegment(runId) + QStringLiteral("/events?after=") +
                         QString::number(std::max<qint64>(0, after));
    return std::unique_ptr<RunStream>(new RunStream(this, {"GET", path, {}, {}, RunStream::Purpose::Replay}));
}

std::unique_ptr<RunStream> LumaqApi::resumeRun(const QString& threadId, const QString& runId,
                                               const boost::json::array& decisions)
{
    const QString path = QStringLiteral("/api/threads/") + pathSegment(threadId) + QStringLiteral("/runs/") +
                         pathSegment(runId) + QStringLiteral("/resume");
    const object body{{"decisions", decisions}};
    return std::unique_ptr<RunStream>(
        new RunStream(this, {"POST", path, QByteArray::fromStdString(boost::json::serialize(body)), newIdempotencyKey(),
                             RunStream::Purpose::Resume}));
}

QCoro::Task<std::optional<LumaqApi::Json>> LumaqApi::startRun(QString threadId, QByteArray body,
                                                              QByteArray idempotencyKey)
{
    Outgoing out;
    out.method = "POST";
    out.path = QStringLiteral("/api/threads/") + pathSegment(threadId) + QStringLiteral("/runs");
    out.body = std::move(body);
    out.idempotencyKey = std::move(idempotencyKey);
    out.sendOnce = true;
    co_return co_await jsonCall(std::move(out));
}

QCoro::Task<std::optional<LumaqApi::Json>> LumaqApi::postOnce(QString path, Json body, QByteArray idempotencyKey)
{
    Outgoing out;
    out.method = "POST";
    out.path = std::move(path);
    out.body = QByteArray::fromStdString(boost::json::serialize(body));
    out.idempotencyKey = std::move(idempotencyKey);
    out.sendOnce = true;
    co_return co_await jsonCall(std::move(out));
}

std::unique_ptr<RunStream> LumaqApi::sendAgain(const RunStream& stream)
{
    return std::unique_ptr<RunStream>(new RunStream(this, stream.m_request));
}

QByteArray LumaqApi::newIdempotencyKey()
{
    return QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
}

// --- smaller calls ----------------------------------------------------------------------------

QCoro::Task<std::optional<LumaqApi::Json>> LumaqApi::cancelRun(QString threadId, QString runId)
{
    const QString path = QStringLiteral("/api/threads/") + pathSegment(threadId) + QStringLiteral("/runs/") +
                         pathSegment(runId) + QStringLiteral("/cancel");
    // A stop is the same request however often it goes. One whose connection closed before any
    // answer (a kept-alive connection that was being closed just then, as happens when a stream
    // of the same run breaks at that moment) goes once more, on a fresh connection, before the
    // stop counts as failed.
    try {
        co_return co_await post(path);
    } catch (const NetworkError& e) {
        if (e.code() != QNetworkReply::RemoteHostClosedError)
            throw;
    }
    co_return co_await post(path);
}

QCoro::Task<std::optional<LumaqApi::Json>> LumaqApi::sendFeedback(QString threadId, QString runId, QString rating,
                                                                  QString comment)
{
    const QString path = QStringLiteral("/api/threads/") + pathSegment(threadId) + QStringLiteral("/runs/") +
                         pathSegment(runId) + QStringLiteral("/feedback");
    object body{{"rating", JsonRead::toJsonString(rating)}};
    const QString trimmed = comment.trimmed();
    if (!trimmed.isEmpty())
        body["comment"] = JsonRead::toJsonString(trimmed);
    co_return co_await post(path, Json(std::move(body)));
}

QCoro::Task<boost::json::object> LumaqApi::shareThread(QString threadId)
{
    const QString path = QStringLiteral("/api/threads/") + pathSegment(threadId) + QStringLiteral("/share");
    co_return requireObject(co_await post(path));
}

QCoro::Task<std::vector<boost::json::object>> LumaqApi::commands()
{
    const std::optional<Json> reply = co_await get(QStringLiteral("/api/commands"));
    const array* list = nullptr;
    if (reply && reply->is_object())
        list = JsonRead::optList(reply->get_object(), "commands");  // a value that is not a list fails
    else if (reply && reply->is_array())
        list = &reply->get_array();
    std::vector<object> out;
    if (list) {
        for (const auto& item : *list) {
            if (item.is_object())
                out.push_back(item.get_object());
        }
    }
    co_return out;
}

QCoro::Task<boost::json::object> LumaqApi::authMethods()
{
    co_return requireObject(co_await get(QStringLiteral("/api/auth/methods")));
}

QCoro::Task<boost::json::object> LumaqApi::mfaVerify(QString mfaToken, QString code)
{
    const object body{{"mfa_token", JsonRead::toJsonString(mfaToken)}, {"code", JsonRead::toJsonString(code)}};
    co_return requireObject(co_await post(QStringLiteral("/api/auth/mfa"), Json(body)));
}

QCoro::Task<> LumaqApi::logout()
{
    if (!held(refreshToken))
        co_return;
    Outgoing out;
    out.method = "POST";
    out.path = QStringLiteral("/api/auth/logout");
    out.kind = Kind::Session;
    out.body = QByteArray::fromStdString(
        boost::json::serialize(object{{"refresh_token", JsonRead::toJsonString(*refreshToken)}}));
    try {
        co_await exchange(std::move(out));
    } catch (const std::exception&) {
        // Signing out never depends on the back end.
    }
}

// --- run body ---------------------------------------------------------------------------------

const QStringList& LumaqApi::clientTools()
{
    static const QStringList tools{
        QStringLiteral("open_url"),   QStringLiteral("navigate"),      QStringLiteral("set_appearance"),
        QStringLiteral("copy_text"),  QStringLiteral("download_text"), QStringLiteral("highlight_category"),
        QStringLiteral("read_aloud"), QStringLiteral("scroll_to"),     QStringLiteral("show_toast"),
    };
    return tools;
}

boost::json::object LumaqApi::runBody(const QString& input, const boost::json::object& context, const QString& mind,
                                      const std::optional<QString>& tz, const QStringList& attachments, bool regenerate,
                                      bool edited)
{
    object body;
    body["input"] = JsonRead::toJsonString(input);
    body["mind"] = JsonRead::toJsonString(mind);
    if (!attachments.isEmpty()) {
        array ids;
        ids.reserve(size_t(attachments.size()));
        for (const QString& id : attachments)
            ids.push_back(JsonRead::toJsonString(id));
        body["attachments"] = std::move(ids);
    }
    if (tz && !tz->isEmpty())
        body["tz"] = JsonRead::toJsonString(*tz);
    body["context"] = context;
    array tools;
    for (const QString& t : clientTools())
        tools.push_back(JsonRead::toJsonString(t));
    body["client_tools"] = std::move(tools);
    if (regenerate)
        body["regenerate"] = true;
    if (edited)
        body["edited"] = true;
    return body;
}
