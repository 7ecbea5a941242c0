#include "api/run_stream.h"

#include "api/api_exception.h"
#include "api/async.h"
#include "api/lumaq_api.h"
#include "api/timings.h"

#include <QLoggingCategory>
#include <QNetworkReply>

Q_LOGGING_CATEGORY(lcRunStream, "orivel.api.stream")

namespace {
const QLatin1String kEnd("end");
// A stream whose back end writes a keep-alive comment after every so long without an event has
// broken when this many of them are missed in a row...
constexpr qint64 kKeepAlivesMissed = 3;
// ...but never sooner than this: a window busy for a moment must not look like a dead connection.
constexpr qint64 kLearnedIdleFloorMs = 1'000;
}

RunStream::RunStream(LumaqApi* api, Request request) : m_api(api), m_request(std::move(request))
{
    m_idle.setSingleShot(true);
    connect(&m_idle, &QTimer::timeout, this, &RunStream::onIdle);
}

RunStream::~RunStream()
{
    release();
}

void RunStream::start()
{
    if (m_started || m_finished)
        return;
    m_started = true;
    send();
}

void RunStream::cancel()
{
    m_finished = true;
    release();
}

void RunStream::send()
{
    if (!m_api || m_api->isShutDown()) {
        fail(std::make_exception_ptr(
            NetworkError(QStringLiteral("The back-end client is gone"), QNetworkReply::OperationCanceledError)));
        return;
    }
    LumaqApi::Outgoing out;
    out.method = m_request.method;
    out.path = m_request.path;
    out.kind = LumaqApi::Kind::Stream;
    out.target = m_target;
    if (!m_request.body.isEmpty())
        out.body = m_request.body;
    out.idempotencyKey = m_request.idempotencyKey;
    out.sendOnce = m_request.purpose != Purpose::Replay;
    m_streaming = m_errorBody = false;
    m_reply = m_api->send(out, &m_tokenUsed);
    connect(m_reply, &QNetworkReply::readyRead, this, &RunStream::onReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &RunStream::onFinished);
    // Any sign of life (the header, a byte of the body, a keep-alive comment) rearms it.
    connect(m_reply, &QNetworkReply::metaDataChanged, this, &RunStream::sawLife);
    m_keepAliveMs = 0;
    m_eventsAtComment = -1;
    m_sinceComment.invalidate();
    m_idle.setInterval(std::max(1, Timings::current().runStreamIdleMs));
    sawLife();
}

void RunStream::sawLife()
{
    m_idle.start();
}

void RunStream::learnKeepAlive(qint64 intervalMs)
{
    // Two comments with nothing between them are one keep-alive period apart (plus the way here),
    // whether the back end writes them after a silence of that period or on a fixed beat. The
    // longest one seen is kept.
    m_keepAliveMs = std::max(m_keepAliveMs, intervalMs);
    const qint64 known = std::max(1, Timings::current().runStreamIdleMs);
    const qint64 limit = std::min(known, std::max(kLearnedIdleFloorMs, kKeepAlivesMissed * m_keepAliveMs));
    m_idle.setInterval(int(limit));
}

void RunStream::onIdle()
{
    if (m_finished || !m_reply)
        return;
    qCInfo(lcRunStream, "Run stream silent for %d ms: treated as broken", m_idle.interval());
    fail(std::make_exception_ptr(NetworkError(
        QStringLiteral("The connection went silent before the reply was complete"), QNetworkReply::TimeoutError)));
}

bool RunStream::checkStatus()
{
    if (m_streaming || m_errorBody)
        return true;
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        return false;
    if (status.toInt() < 300)
        m_streaming = true;
    else
        m_errorBody = true;  // read whole when the reply ends: no event comes from it
    return true;
}

void RunStream::onReadyRead()
{
    QPointer<RunStream> self(this);
    try {
        if (m_finished || !m_reply)
            return;
        sawLife();
        if (!checkStatus() || !m_streaming)
            return;
        const QByteArray bytes = m_reply->readAll();
        // A comment can only begin a block: a read that starts with one right after a complete
        // block is the back end's keep-alive.
        if (!bytes.isEmpty() && bytes.front() == ':' && m_parser.pendingBytes() == 0) {
            if (m_sinceComment.isValid() && m_eventsAtComment == m_events)
                learnKeepAlive(m_sinceComment.elapsed());
            m_sinceComment.start();
            m_eventsAtComment = m_events;
        }
        consume(bytes);
    } catch (const std::exception& e) {
        // Only a listener's handler can throw here; the stream cannot go on sanely after it.
        qCWarning(lcRunStream, "Run stream listener failed: %s", e.what());
        if (self)
            cancel();
    }
}

void RunStream::onFinished()
{
    QPointer<RunStream> self(this);
    try {
        if (m_finished || !m_reply)
            return;
        QNetworkReply* reply = m_reply;
        if (LumaqApi::failedBelowHttp(*reply)) {
            // Events that came before the connection broke are still delivered, then the break.
            checkStatus();
            if (m_streaming && !consume(reply->readAll()))
                return;
            fail(std::make_exception_ptr(LumaqApi::networkError(*reply)));
            return;
        }
        checkStatus();
        if (m_streaming) {
            if (!consume(reply->readAll()))
                return;
            finish();  // text after the last blank line never makes an event
            return;
        }
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        std::optional<LumaqApi::RedirectStep> step;
        try {
            step = LumaqApi::redirectStep(*reply, status, m_request.method, m_redirects);
        } catch (const NetworkError&) {
            fail(std::current_exception());
            return;
        }
        if (step) {
            ++m_redirects;
            m_target = step->target;
            if (step->toGet) {
                m_request.method = "GET";
                m_request.body.clear();
            }
            release();
            send();
            return;
        }
        const QByteArray body = reply->readAll();
        const QByteArray contentType = reply->rawHeader("Content-Type");
        release();
        if (status == 401 && !m_retried && m_api && LumaqApi::held(m_api->refreshToken)) {
            m_retried = true;
            detach(renewAndResend(m_tokenUsed, status, body, contentType), "run stream token renewal");
            return;
        }
        failWithStatus(status, body, contentType);
    } catch (const std::exception& e) {
        qCWarning(lcRunStream, "Run stream listener failed: %s", e.what());
        if (self)
            cancel();
    }
}

QCoro::Task<> RunStream::renewAndResend(std::optional<QString> tokenUsed, int status, QByteArray body,
                                        QByteArray contentType)
{
    QPointer<RunStream> self(this);
    QPointer<LumaqApi> api = m_api;
    bool renewed = false;
    std::exception_ptr unrenewed;  // why the session could not be renewed, when not refused
    if (api) {
        try {
            renewed = co_await api->renewAfter401(std::move(tokenUsed));
        } catch (...) {
            unrenewed = std::current_exception();
        }
    }
    if (!self || m_finished)
        co_return;
    try {
        if (renewed && m_api)
            send();  // built again: it carries the new token
        else if (unrenewed)
            fail(unrenewed);  // the server's trouble, not a refused session
        else
            failWithStatus(status, body, contentType);
    } catch (const std::exception& e) {
        qCWarning(lcRunStream, "Run stream listener failed: %s", e.what());
        if (self)
            cancel();
    }
}

void RunStream::failWithStatus(int status, const QByteArray& body, const QByteArray& contentType)
{
    const QString detail = LumaqApi::detailOf(LumaqApi::decodeText(body, contentType, true));
    fail(std::make_exception_ptr(ApiException(status, detail)));
}

bool RunStream::consume(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return true;
    std::exception_ptr error;
    QByteArrayView good = bytes;
    const Utf8Validator before = m_utf8;
    if (!m_utf8.feed(bytes)) {
        // The events completed before the first bad byte are still delivered.
        Utf8Validator probe = before;
        qsizetype n = 0;
        while (n < bytes.size() && probe.feed(bytes.sliced(n, 1)))
            ++n;
        good = bytes.first(n);
        error = std::make_exception_ptr(MalformedUtf8());
    }
    // Each event is handed on as soon as it is cut, while its bytes are still in cache. A
    // listener may delete the stream or end it during any emit, so nothing of this object is
    // touched once that happens.
    QPointer<RunStream> self(this);
    m_parser.feed(good);
    for (;;) {
        std::optional<SseEvent> event;
        try {
            event = m_parser.next();
        } catch (...) {
            error = std::current_exception();  // it comes before any bad byte
        }
        if (!event)
            break;
        if (!deliver(*event, self))
            return false;
    }
    if (error) {
        fail(error);
        return false;
    }
    return true;
}

bool RunStream::deliver(const SseEvent& event, const QPointer<RunStream>& self)
{
    const bool isEnd = event.type == kEnd;
    ++m_events;
    emit eventReceived(event);
    if (!self || m_finished)
        return false;
    if (isEnd) {
        // The run is over even when the server keeps the connection open.
        finish();
        return false;
    }
    return true;
}

void RunStream::fail(std::exception_ptr error)
{
    if (m_finished)
        return;
    release();
    QPointer<RunStream> self(this);
    emit failed(error);
    if (!self || m_finished)
        return;  // cancelled or dropped by the listener
    finish();
}

void RunStream::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    release();
    emit ended();
}

void RunStream::release()
{
    m_idle.stop();
    if (QNetworkReply* reply = m_reply.data()) {
        m_reply.clear();
        reply->disconnect(this);
        if (reply->isRunning())
            reply->abort();
        reply->deleteLater();
    }
}
