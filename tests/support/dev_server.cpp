/*
 * Runs the back end as a child process and talks to it over HTTP on loopback. start() reads the
 * child's standard output until a line gives the port, and the base URL built from it goes in
 * front of the path in request(). The controls pack their arguments into a small JSON object and
 * block in request() until the reply ends. They drop that reply, so a control the server refuses
 * goes unnoticed; requestLog() and signInDemo() read the decoded body instead. start() must have
 * succeeded before the rest is of use.
 */
#include "dev_server.h"
#include "build_paths.h"
#include "end_with_parent.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTimer>

namespace {
QString field(const QString& line, const QString& key)
{
    // The word boundary keeps "code" from matching inside "passcode=", and the value ends at the
    // first white space: for "port", the line "READY port=4100" gives "4100". The key goes into
    // the pattern unescaped, so it must hold no regex characters.
    const QRegularExpression re(QStringLiteral("\\b%1=(\\S+)").arg(key));
    const auto m = re.match(line);
    return m.hasMatch() ? m.captured(1) : QString();
}
}  // namespace

DevServer::~DevServer()
{
    stop();
}

// False when the process does not start or a wait for output fails; the 10 s limit applies to each
// wait, not to the whole start.
bool DevServer::start(const QStringList& extraArgs)
{
    // Also sets m_port back to 0, without which a second start would skip the reading loop and
    // report the old port.
    stop();
    m_process = std::make_unique<QProcess>();
    // Keeps standard error out of the lines parsed below.
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    m_process->setReadChannel(QProcess::StandardOutput);
    // Must come before start(), as the modifier runs in the child between fork and exec.
    endWithParent(*m_process);
    QStringList args{QStringLiteral("--port"),        QStringLiteral("0"),
                     QStringLiteral("--delay-scale"), QStringLiteral("0"),
                     QStringLiteral("--scripts"),     QStringLiteral(ORIVEL_SOURCE_DIR "/tools/devserver/scripts")};
    args += extraArgs;
    m_process->start(QStringLiteral(ORIVEL_DEVSERVER_BIN), args);
    if (!m_process->waitForStarted(10'000))
        return false;
    QByteArray pending;
    while (m_port == 0) {
        // Lines already buffered are taken first, since waitForReadyRead() waits for new data.
        // Half a line leaves the inner loop idle and leads to another wait.
        if (!m_process->canReadLine() && !m_process->waitForReadyRead(10'000))
            return false;
        while (m_process->canReadLine()) {
            const QString line = QString::fromUtf8(m_process->readLine()).trimmed();
            if (line.startsWith(QLatin1String("demo account:"))) {
                demoIdentifier = field(line, QStringLiteral("identifier"));
                demoCode = field(line, QStringLiteral("code"));
                demoPassword = field(line, QStringLiteral("password"));
            } else if (line.startsWith(QLatin1String("two-step account:"))) {
                mfaIdentifier = field(line, QStringLiteral("identifier"));
                mfaPassword = field(line, QStringLiteral("password"));
                mfaCode = field(line, QStringLiteral("code"));
            } else if (line.startsWith(QLatin1String("READY"))) {
                // A missing or unreadable port converts to 0, which keeps the outer loop waiting.
                m_port = quint16(field(line, QStringLiteral("port")).toUInt());
                m_baseUrl = QStringLiteral("http://127.0.0.1:%1").arg(m_port);
            }
        }
    }
    return m_port != 0;
}

// Can be called repeatedly. The base URL and account fields keep their old values; only the port
// tells that nothing runs.
void DevServer::stop()
{
    if (m_process) {
        m_process->kill();
        m_process->waitForFinished(5'000);
        m_process.reset();
    }
    m_port = 0;
}

DevServer::Reply DevServer::request(const QByteArray& method, const QString& path, const boost::json::value& body,
                                    const QByteArray& bearer)
{
    if (!m_network)
        m_network = std::make_unique<QNetworkAccessManager>();
    QNetworkRequest req(QUrl(m_baseUrl + path));
    req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    if (!bearer.isEmpty())
        req.setRawHeader("Authorization", "Bearer " + bearer);
    // A stalled reply is aborted, which also emits finished() and so ends the loop below.
    req.setTransferTimeout(10'000);
    QByteArray payload;
    if (!body.is_null())
        payload = QByteArray::fromStdString(boost::json::serialize(body));
    QNetworkReply* reply = m_network->sendCustomRequest(req, method, payload);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Other events of the test, such as timers and the client's own traffic, are delivered while
    // this waits.
    loop.exec();
    Reply out;
    // Stays 0 when no HTTP answer came, as after a refused connection or the timeout.
    out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    out.raw = reply->readAll();
    reply->deleteLater();
    boost::system::error_code ec;
    // With an error code given, parse() reports bad JSON there instead of throwing; the text stays
    // readable in `raw`.
    if (!out.raw.isEmpty())
        out.body = boost::json::parse(std::string_view(out.raw.constData(), size_t(out.raw.size())), ec);
    if (ec)
        out.body = nullptr;
    return out;
}

void DevServer::reset()
{
    request("POST", QStringLiteral("/__dev/reset"));
}

void DevServer::offerNetwork()
{
    request("POST", QStringLiteral("/__dev/network/shown"), boost::json::object{{"shown", true}});
}

void DevServer::seedNetwork()
{
    request("POST", QStringLiteral("/__dev/network"), boost::json::object{{"sample", true}});
}

void DevServer::nextScript(const QString& name)
{
    request("POST", QStringLiteral("/__dev/next-script"), boost::json::object{{"script", name.toStdString()}});
}

void DevServer::nextEvents(const boost::json::array& events, bool withMetadata)
{
    request("POST", QStringLiteral("/__dev/next-script"),
            boost::json::object{{"events", events}, {"metadata", withMetadata}});
}

void DevServer::breakAfter(int events, int streams)
{
    request("POST", QStringLiteral("/__dev/break-after"),
            boost::json::object{{"events", events}, {"streams", streams}});
}

void DevServer::endEarly(int events, int streams)
{
    request("POST", QStringLiteral("/__dev/break-after"),
            boost::json::object{{"events", events}, {"streams", streams}, {"clean", true}});
}

void DevServer::expireTokens()
{
    request("POST", QStringLiteral("/__dev/expire-tokens"));
}

void DevServer::refuseRefresh(bool refuse)
{
    request("POST", QStringLiteral("/__dev/refuse-refresh"), boost::json::object{{"refuse", refuse}});
}

void DevServer::failNext(const QString& method, const QString& path, int status, const QString& body)
{
    boost::json::object o{{"method", method.toStdString()}, {"path", path.toStdString()}, {"status", status}};
    // A null string leaves the key out, while an empty but non-null one sends an empty body text.
    if (!body.isNull())
        o["body"] = body.toStdString();
    request("POST", QStringLiteral("/__dev/fail-next"), o);
}

void DevServer::delayNext(const QString& method, const QString& path, int ms)
{
    request("POST", QStringLiteral("/__dev/delay-next"),
            boost::json::object{{"method", method.toStdString()}, {"path", path.toStdString()}, {"ms", ms}});
}

void DevServer::redirectNext(const QString& method, const QString& path, const QString& location, int status)
{
    request("POST", QStringLiteral("/__dev/redirect-next"),
            boost::json::object{{"method", method.toStdString()},
                                {"path", path.toStdString()},
                                {"location", location.toStdString()},
                                {"status", status}});
}

void DevServer::clearLog()
{
    request("DELETE", QStringLiteral("/__dev/requests"));
}

boost::json::array DevServer::requestLog()
{
    const Reply r = request("GET", QStringLiteral("/__dev/requests"));
    // A failed request also gives an empty array, so an empty log alone does not prove that the
    // server was reached.
    return r.body.is_array() ? r.body.get_array() : boost::json::array{};
}

boost::json::object DevServer::signInDemo()
{
    // The code is asked for before it is verified, and both steps use the account read in start().
    // An error reply that is a JSON object is returned like a token reply, as the status is not
    // checked.
    request("POST", QStringLiteral("/api/auth/start"),
            boost::json::object{{"identifier", demoIdentifier.toStdString()}});
    const Reply r =
        request("POST", QStringLiteral("/api/auth/verify"),
                boost::json::object{{"identifier", demoIdentifier.toStdString()}, {"code", demoCode.toStdString()}});
    return r.body.is_object() ? r.body.get_object() : boost::json::object{};
}
