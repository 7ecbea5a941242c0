#include "cutting_proxy.h"

#include <QTcpSocket>
#include <QTimer>

struct CuttingProxy::Link {
    QTcpSocket* client = nullptr;
    QTcpSocket* server = nullptr;
    QByteArray pending;       // client bytes held until the back end's connection is up
    QByteArray line;          // the client's current, incomplete line
    int reply = -1;           // index into m_replies of the reply this link carries now
    bool watched = false;     // the reply it carries now is the one to cut
    qint64 watchedBytes = 0;  // ... and how much of it went through
    int watchedEvents = 0;
    int headerEnd = 0;       // how much of "\r\n\r\n", the end of the reply's header, came last
    bool lastWasLf = false;  // the reply's last byte so far was LF (a blank line may straddle reads)
    bool silenced = false;   // nothing more of the back end's goes through
    bool closed = false;
};

namespace {
// "METHOD target" from a request line at the end of `line`. A request's body carries no line end,
// so the next request line can follow it on the same "line".
QString requestOf(const QByteArray& line)
{
    static const QRegularExpression re(QStringLiteral("([A-Z]+) (/\\S*) HTTP/1\\.[01]$"));
    const auto m = re.match(QString::fromLatin1(line));
    return m.hasMatch() ? m.captured(1) + QLatin1Char(' ') + m.captured(2) : QString();
}
}  // namespace

CuttingProxy::CuttingProxy(quint16 upstreamPort, QObject* parent) : QObject(parent), m_upstream(upstreamPort)
{
    connect(&m_server, &QTcpServer::newConnection, this, &CuttingProxy::onNewConnection);
}

CuttingProxy::~CuttingProxy()
{
    for (auto& link : m_links)
        closeLink(*link);
}

bool CuttingProxy::listen()
{
    return m_server.listen(QHostAddress::LocalHost, 0);
}

QString CuttingProxy::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort());
}

void CuttingProxy::arm(Mode mode, const QRegularExpression& request, qint64 limit)
{
    m_mode = mode;
    m_match = request;
    m_limit = limit;
    m_cutDone = false;
    m_lined.clear();
}

void CuttingProxy::lineUp(Mode mode, const QRegularExpression& request, qint64 limit)
{
    if (m_mode == Mode::None || m_cutDone)
        arm(mode, request, limit);
    else
        m_lined.push_back({mode, request, limit});
}

void CuttingProxy::cutHappened()
{
    if (m_lined.empty()) {
        m_cutDone = true;
        return;
    }
    const Cut next = m_lined.front();
    m_lined.pop_front();
    m_mode = next.mode;
    m_match = next.match;
    m_limit = next.limit;
}

void CuttingProxy::thenCutReplyAfterBytes(const QRegularExpression& request, qint64 bytes)
{
    lineUp(Mode::Bytes, request, bytes);
}

void CuttingProxy::thenCutReplyAfterEvents(const QRegularExpression& request, int events)
{
    lineUp(Mode::Events, request, events);
}

void CuttingProxy::cutReplyAfterBytes(const QRegularExpression& request, qint64 bytes)
{
    arm(Mode::Bytes, request, bytes);
}

void CuttingProxy::cutReplyAfterEvents(const QRegularExpression& request, int events)
{
    arm(Mode::Events, request, events);
}

void CuttingProxy::silenceReplyAfterEvents(const QRegularExpression& request, int events)
{
    arm(Mode::SilenceAfterEvents, request, events);
}

void CuttingProxy::thenSilenceReplyAfterEvents(const QRegularExpression& request, int events)
{
    lineUp(Mode::SilenceAfterEvents, request, events);
}

void CuttingProxy::dropRequest(const QRegularExpression& request)
{
    arm(Mode::DropRequest, request, 0);
}

void CuttingProxy::disarm()
{
    m_mode = Mode::None;
    m_lined.clear();
}

int CuttingProxy::seen(const QRegularExpression& request) const
{
    int n = 0;
    for (const QString& r : m_requests)
        n += request.match(r).hasMatch();
    return n;
}

qint64 CuttingProxy::replyBytes(const QRegularExpression& request) const
{
    for (auto it = m_replies.rbegin(); it != m_replies.rend(); ++it)
        if (request.match(it->request).hasMatch())
            return it->bytes;
    return 0;
}

void CuttingProxy::onNewConnection()
{
    while (QTcpSocket* client = m_server.nextPendingConnection()) {
        auto link = std::make_unique<Link>();
        Link* l = link.get();
        l->client = client;
        l->server = new QTcpSocket(this);
        m_links.push_back(std::move(link));
        connect(client, &QTcpSocket::readyRead, this, [this, l] { fromClient(*l); });
        connect(client, &QTcpSocket::disconnected, this, [this, l] { closeLink(*l); });
        connect(l->server, &QTcpSocket::connected, this, [l] {
            l->server->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            if (!l->pending.isEmpty())
                l->server->write(std::exchange(l->pending, {}));
        });
        connect(l->server, &QTcpSocket::readyRead, this, [this, l] { fromServer(*l); });
        connect(l->server, &QTcpSocket::disconnected, this, [this, l] { closeLink(*l); });
        connect(l->server, &QTcpSocket::errorOccurred, this, [this, l] { closeLink(*l); });
        // Bytes go on at once, as they came: no coalescing delay of the proxy's own.
        client->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        l->server->connectToHost(QHostAddress::LocalHost, m_upstream);
        if (client->bytesAvailable() > 0)
            fromClient(*l);
    }
}

void CuttingProxy::fromClient(Link& link)
{
    if (link.closed)
        return;
    const QByteArray data = link.client->readAll();
    qsizetype start = 0;
    for (qsizetype i = 0; i < data.size(); ++i) {
        if (data[i] != '\n')
            continue;
        link.line += data.mid(start, i + 1 - start);
        start = i + 1;
        const QByteArray line = link.line.endsWith("\r\n") ? link.line.chopped(2) : link.line.chopped(1);
        link.line.clear();
        const QString request = requestOf(line);
        if (request.isEmpty())
            continue;
        m_requests.push_back(request);
        m_replies.push_back({request, 0});
        link.reply = int(m_replies.size()) - 1;
        link.watched = false;
        if (m_mode != Mode::None && !m_cutDone && m_match.match(request).hasMatch()) {
            if (m_mode == Mode::DropRequest) {
                cutHappened();
                cutLink(link);
                return;
            }
            link.watched = true;
            link.watchedBytes = 0;
            link.watchedEvents = 0;
            link.headerEnd = 0;
            link.lastWasLf = false;
        }
    }
    link.line += data.mid(start);
    if (link.server->state() == QAbstractSocket::ConnectedState)
        link.server->write(data);
    else
        link.pending += data;
}

void CuttingProxy::fromServer(Link& link)
{
    if (link.closed)
        return;
    QByteArray data = link.server->readAll();
    if (link.silenced)
        return;
    bool cutNow = false;
    if (link.watched && !m_cutDone) {
        qsizetype allowed = data.size();
        if (m_mode == Mode::Bytes) {
            allowed = qsizetype(std::min<qint64>(data.size(), std::max<qint64>(0, m_limit - link.watchedBytes)));
            cutNow = link.watchedBytes + data.size() >= m_limit;
        } else if (m_mode == Mode::Events || m_mode == Mode::SilenceAfterEvents) {
            // The header passes whole; then the events are counted by the blank lines that end them.
            for (qsizetype i = 0; i < data.size() && !cutNow; ++i) {
                const char c = data[i];
                if (link.headerEnd < 4) {
                    link.headerEnd = c == "\r\n\r\n"[link.headerEnd] ? link.headerEnd + 1 : (c == '\r' ? 1 : 0);
                    if (link.headerEnd == 4 && m_limit == 0) {
                        allowed = i + 1;
                        cutNow = true;
                    }
                    continue;
                }
                const bool lf = c == '\n';
                if (lf && link.lastWasLf && ++link.watchedEvents >= m_limit) {
                    allowed = i + 1;
                    cutNow = true;
                }
                link.lastWasLf = lf;
            }
        }
        data.truncate(allowed);
        link.watchedBytes += data.size();
    }
    if (link.reply >= 0)
        m_replies[size_t(link.reply)].bytes += data.size();
    if (!data.isEmpty())
        link.client->write(data);
    if (cutNow) {
        link.watched = false;
        const bool silence = m_mode == Mode::SilenceAfterEvents;
        cutHappened();
        if (silence)
            link.silenced = true;
        else
            cutLink(link);
    }
}

void CuttingProxy::cutLink(Link& link)
{
    // What was let through still reaches the client; then both connections end, the client's
    // without the reply's proper ending, the back end's as a peer that went away.
    link.server->abort();
    link.client->disconnectFromHost();
    closeLink(link);
}

void CuttingProxy::closeLink(Link& link)
{
    if (link.closed)
        return;
    link.closed = true;
    link.client->disconnect(this);
    link.server->disconnect(this);
    // The other side learns of the end once what it still has to receive was written; each
    // socket goes only then, since deleting it would throw unwritten bytes away.
    auto finish = [](QTcpSocket* socket) {
        socket->flush();
        if (socket->state() == QAbstractSocket::UnconnectedState) {
            socket->deleteLater();
            return;
        }
        QObject::connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
        socket->disconnectFromHost();
    };
    if (link.server->state() == QAbstractSocket::ConnectedState && !link.silenced)
        link.client->write(link.server->readAll());
    if (link.client->state() == QAbstractSocket::ConnectedState &&
        link.server->state() == QAbstractSocket::ConnectedState)
        link.server->write(link.client->readAll());
    finish(link.client);
    finish(link.server);
    // The record goes once no handler can run for it any more.
    QTimer::singleShot(0, this, [this, l = &link] {
        std::erase_if(m_links, [l](const std::unique_ptr<Link>& p) { return p.get() == l; });
    });
}
