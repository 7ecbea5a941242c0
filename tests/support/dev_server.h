#pragma once
// Starts the development back end on a free loopback port for one test class and drives its
// /__dev/ controls. Runs use no script delays unless a test asks for them.

#include <QNetworkAccessManager>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <boost/json.hpp>
#include <memory>

class DevServer {
public:
    DevServer() = default;
    ~DevServer();
    DevServer(const DevServer&) = delete;
    DevServer& operator=(const DevServer&) = delete;

    // Starts the server and waits until it listens. Extra arguments go to the server.
    bool start(const QStringList& extraArgs = {});
    void stop();

    QString baseUrl() const { return m_baseUrl; }
    quint16 port() const { return m_port; }

    // Seeded accounts, as the server printed them at start.
    QString demoIdentifier, demoCode, demoPassword;
    QString mfaIdentifier, mfaPassword, mfaCode;

    // One request to the server, waited for with a local event loop (tests only). Gives the
    // status and the decoded JSON body (null when the body is empty or not JSON).
    struct Reply {
        int status = 0;
        boost::json::value body;
        QByteArray raw;
    };
    Reply request(const QByteArray& method, const QString& path, const boost::json::value& body = nullptr,
                  const QByteArray& bearer = {});

    // The /__dev/ controls.
    void reset();
    // The seeded account hides the network page until it is offered.
    void offerNetwork();
    // Fills the network with the shipped sample export.
    void seedNetwork();
    void nextScript(const QString& name);
    // The next run plays these events. Without `withMetadata` the server sends no "metadata" of
    // its own first: the run is named only by what the events say (or by its "result").
    void nextEvents(const boost::json::array& events, bool withMetadata = true);
    // The next `streams` run-stream replies (a replay included) are each cut after `events` events.
    void breakAfter(int events, int streams = 1);
    // The same, but each reply ends properly there, as when a proxy closes it early.
    void endEarly(int events, int streams = 1);
    void expireTokens();
    void refuseRefresh(bool refuse);
    void failNext(const QString& method, const QString& path, int status, const QString& body = {});
    // Holds the next request to method + path (raw, percent-encoded) for ms before answering it.
    void delayNext(const QString& method, const QString& path, int ms);
    // Answers the next request to method + path with a redirect to location.
    void redirectNext(const QString& method, const QString& path, const QString& location, int status = 307);
    // Empties the request log.
    void clearLog();
    boost::json::array requestLog();
    // Signs in the demo account with its one-time code and gives the token reply.
    boost::json::object signInDemo();

private:
    std::unique_ptr<QProcess> m_process;
    // The server's own, not a process-wide one: a manager outliving the application keeps its
    // connection thread running while the application is torn down.
    std::unique_ptr<QNetworkAccessManager> m_network;
    QString m_baseUrl;
    quint16 m_port = 0;
};
