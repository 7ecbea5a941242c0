#pragma once
// A loopback TCP proxy between the client and the development back end that cuts the connection
// of one chosen request: after a number of bytes of its reply, after its header and a number of
// complete events, or before the request reaches the back end at all; or leaves it open and
// silent after a number of events, as a connection that died without either end noticing.
// Further cuts can be lined up behind it, each armed once the one before has happened (a replay
// cut in its turn). Every other byte passes through untouched, and every connection after the
// last cut passes whole. It runs on the test's own event loop, so the tests drive it without
// threads or sleeps.
//
// Requests are recognised by their request line ("POST /api/threads/t_1/runs/stream HTTP/1.1"):
// the client sends one request at a time on a connection, so every byte the back end sends after
// a request line, until the next one, is that request's reply.

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QRegularExpression>
#include <QTcpServer>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

class QTcpSocket;

class CuttingProxy : public QObject {
    Q_OBJECT
public:
    explicit CuttingProxy(quint16 upstreamPort, QObject* parent = nullptr);
    ~CuttingProxy() override;

    bool listen();
    QString baseUrl() const;

    // The next request whose "METHOD target" matches `request` (for example
    // "^POST /api/threads/[^/]+/runs/stream$") is cut as asked; later ones pass.
    void cutReplyAfterBytes(const QRegularExpression& request, qint64 bytes);
    void cutReplyAfterEvents(const QRegularExpression& request, int events);
    void dropRequest(const QRegularExpression& request);
    // Passes the reply's header and `events` complete events, then nothing more: the connection
    // stays open and the rest of the reply is thrown away.
    void silenceReplyAfterEvents(const QRegularExpression& request, int events);
    // Lines up one more cut behind those armed: once they have happened, the next request that
    // matches is cut in its turn.
    void thenCutReplyAfterBytes(const QRegularExpression& request, qint64 bytes);
    void thenCutReplyAfterEvents(const QRegularExpression& request, int events);
    void thenSilenceReplyAfterEvents(const QRegularExpression& request, int events);
    // Forgets the cuts that have not happened.
    void disarm();
    // True once every cut armed or lined up has happened.
    bool cut() const { return m_cutDone; }

    // Requests seen so far whose "METHOD target" matches.
    int seen(const QRegularExpression& request) const;
    // Bytes of the reply to the latest request that matched `request`, so far.
    qint64 replyBytes(const QRegularExpression& request) const;

private:
    enum class Mode { None, Bytes, Events, DropRequest, SilenceAfterEvents };
    struct Link;

    void onNewConnection();
    void fromClient(Link& link);
    void fromServer(Link& link);
    void cutLink(Link& link);
    void closeLink(Link& link);
    void arm(Mode mode, const QRegularExpression& request, qint64 limit);
    void lineUp(Mode mode, const QRegularExpression& request, qint64 limit);
    // The armed cut has happened: the next one lined up is armed, if any.
    void cutHappened();

    quint16 m_upstream;
    QTcpServer m_server;
    std::vector<std::unique_ptr<Link>> m_links;
    std::vector<QString> m_requests;  // "METHOD target" of every request seen, in order
    struct Reply {
        QString request;
        qint64 bytes = 0;
    };
    std::vector<Reply> m_replies;  // one per request seen, in order

    struct Cut {
        Mode mode = Mode::None;
        QRegularExpression match;
        qint64 limit = 0;
    };
    Mode m_mode = Mode::None;
    QRegularExpression m_match;
    qint64 m_limit = 0;
    bool m_cutDone = false;
    std::deque<Cut> m_lined;  // the cuts after the armed one, in order
};
