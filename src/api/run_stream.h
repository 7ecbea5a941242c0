#pragma once
// One run's event stream (a run started, replayed or resumed). It does nothing until start();
// then it delivers each event in order through eventReceived, and finishes with exactly one
// ended() — preceded by failed() when the stream could not start or broke while reading. A stream
// that brings no byte at all for Timings::runStreamIdleMs (the back end's keep-alive comments
// count) has broken too: it fails with a NetworkError of kind TimeoutError. Once the stream has
// brought two keep-alive comments with no event between them, it knows how often the back end
// writes into a quiet stream, and a silence of three such intervals is a break, when that is
// shorter.
//
// A request that starts something (a run, the continuation of an approved run) is sent at most
// once by the transport, and carries an Idempotency-Key: a caller that lost the answer may ask
// again with the same key and gets the same run.
// cancel() releases the connection; no signal follows it. It is safe to cancel, or to drop the
// last reference (deleteLater), from inside a handler of any of its signals.

#include "api/sse_parser.h"
#include "api/utf8_validator.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <exception>
#include <optional>
#include <qcoro/qcorotask.h>

class LumaqApi;
class QNetworkReply;

// Replays in a row that bring nothing before the engine gives a reply up as incomplete. A silence
// does not count towards it while the back end says the run is still going.
inline constexpr int kReplaysInARow = 5;

class RunStream : public QObject {
    Q_OBJECT
public:
    ~RunStream() override;

    enum class Purpose {
        Start,   // POST runs/stream: starts a run
        Replay,  // GET runs/<r>/events?after=n
        Resume,  // POST runs/<r>/resume: continues a run paused for an approval
    };

    void start();
    void cancel();
    bool isRunning() const { return m_started && !m_finished; }
    Purpose purpose() const { return m_request.purpose; }
    // The request's JSON body (empty for a replay) and its Idempotency-Key (empty for a replay).
    const QByteArray& body() const { return m_request.body; }
    const QByteArray& idempotencyKey() const { return m_request.idempotencyKey; }

signals:
    void eventReceived(const SseEvent& event);
    // Carries ApiException (status 300 or more before any event), NetworkError, MalformedJson,
    // MalformedUtf8 or another std::exception; ended() follows.
    void failed(std::exception_ptr error);
    void ended();

private:
    friend class LumaqApi;
    struct Request {
        QByteArray method;
        QString path;
        QByteArray body;  // empty: no body
        QByteArray idempotencyKey;
        Purpose purpose = Purpose::Replay;
    };
    RunStream(LumaqApi* api, Request request);

    void send();
    void onReadyRead();
    void onFinished();
    // Reads the status once it is known; false while it is not.
    bool checkStatus();
    // Checks, cuts and delivers the bytes; false once the stream has stopped.
    bool consume(QByteArrayView bytes);
    // Delivers one event; false once the stream has stopped or this object is gone.
    bool deliver(const SseEvent& event, const QPointer<RunStream>& self);
    QCoro::Task<> renewAndResend(std::optional<QString> tokenUsed, int status, QByteArray body, QByteArray contentType);
    void failWithStatus(int status, const QByteArray& body, const QByteArray& contentType);
    // Emits failed() then ended(); this object may be gone afterwards.
    void fail(std::exception_ptr error);
    // Emits ended(); this object may be gone afterwards.
    void finish();
    void release();
    void onIdle();
    void sawLife();
    void learnKeepAlive(qint64 intervalMs);

    QPointer<LumaqApi> m_api;
    Request m_request;
    QPointer<QNetworkReply> m_reply;
    std::optional<QString> m_tokenUsed;
    std::optional<QUrl> m_target;  // set while following a redirect
    int m_redirects = 0;
    QTimer m_idle;
    QElapsedTimer m_sinceComment;   // since the last keep-alive comment
    qint64 m_eventsAtComment = -1;  // events delivered when it came
    qint64 m_events = 0;            // events delivered so far
    qint64 m_keepAliveMs = 0;       // the longest interval between two comments with no event between
    SseParser m_parser;
    Utf8Validator m_utf8;
    bool m_started = false;
    bool m_finished = false;
    bool m_retried = false;
    bool m_streaming = false;  // a status below 300 arrived: the body is the event stream
    bool m_errorBody = false;  // a status of 300 or more arrived: the body is read whole
};
