#pragma once
// One run's event stream (a run started, replayed or resumed). It does nothing until start();
// then it delivers each event in order through eventReceived, and finishes with exactly one
// ended() — preceded by failed() when the stream could not start or broke while reading.
// cancel() releases the connection; no signal follows it. It is safe to cancel, or to drop the
// last reference (deleteLater), from inside a handler of any of its signals.

#include "api/sse_parser.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <exception>
#include <functional>

class LumaqApi;
class QNetworkReply;

class RunStream : public QObject {
    Q_OBJECT
public:
    ~RunStream() override;

    void start();
    void cancel();
    bool isRunning() const { return m_started && !m_finished; }

signals:
    void eventReceived(const SseEvent& event);
    // Carries ApiException (status 300 or more before any event), NetworkError, MalformedJson
    // or another std::exception; ended() follows.
    void failed(std::exception_ptr error);
    void ended();

private:
    friend class LumaqApi;
    struct Request {
        QByteArray method;
        QString path;
        QByteArray body;  // empty: no body
    };
    RunStream(LumaqApi* api, Request request);

    void send(bool retried);
    void onReadyRead();
    void onFinished();
    void deliver(std::vector<SseEvent>& events);
    void fail(std::exception_ptr error);
    void finish();
    void release();

    QPointer<LumaqApi> m_api;
    Request m_request;
    QPointer<QNetworkReply> m_reply;
    SseParser m_parser;
    QByteArray m_utf8Tail;  // bytes of a character split between two chunks
    bool m_started = false;
    bool m_finished = false;
    bool m_retried = false;
    bool m_statusChecked = false;
};
