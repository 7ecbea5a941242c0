#pragma once
// A loopback TCP proxy between the client and the development back end that cuts the connection
// of one chosen request: after a number of bytes of its reply, after a number of complete events
// of its reply, or before the request reaches the back end at all. Every other byte passes through
// untouched, and every connection after the cut passes whole. It runs on the test's own event
// loop, so the tests drive it without threads or sleeps.
//
// Requests are recognised by their request line ("POST /api/threads/t_1/runs/stream HTTP/1.1"):
// the client sends one request at a time on a connection, so every byte the back end sends after
// a request line, until the next one, is that request's reply.

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QRegularExpression>
#include <QTcpServer>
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
    // Forgets an armed cut that has not happened.
    void disarm();
    // True once the armed cut has happened.
    bool cut() const { return m_cutDone; }

    // Requests seen so far whose "METHOD target" matches.
    int seen(const QRegularExpression& request) const;
    // Bytes of the reply to the latest request that matched `request`, so far.
    qint64 replyBytes(const QRegularExpression& request) const;

private:
    enum class Mode { None, Bytes, Events, DropRequest };
    struct Link;

    void onNewConnection();
    void fromClient(Link& link);
    void fromServer(Link& link);
    void cutLink(Link& link);
    void closeLink(Link& link);
    void arm(Mode mode, const QRegularExpression& request, qint64 limit);

    quint16 m_upstream;
    QTcpServer m_server;
    std::vector<std::unique_ptr<Link>> m_links;
    std::vector<QString> m_requests;  // "METHOD target" of every request seen, in order
    struct Reply {
        QString request;
        qint64 bytes = 0;
    };
    std::vector<Reply> m_replies;  // one per request seen, in order

    Mode m_mode = Mode::None;
    QRegularExpression m_match;
    qint64 m_limit = 0;
    bool m_cutDone = false;
};
