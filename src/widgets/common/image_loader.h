#pragma once
// Every picture the client shows from an address comes through here: http and https only,
// never with a user name or password, fetched without the API's headers (no token ever leaves
// for an outside host), a size cap on the bytes, one request per address however many views wait
// for it, and a small memory cache with a byte budget.
//
// Addresses come from the server and from the agent, so a picture must not reach into this
// computer: loopback hosts are refused unless the back end itself is on loopback (the
// development back end), and a redirect is followed only to an address that passes the same
// rules. At most a few fetches run at a time; the others wait in line, and a fetch that no view
// waits for any more is dropped (a gallery of thousands of pictures starts a handful).

#include <QCache>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <deque>
#include <functional>
#include <vector>

class LumaqApi;
class QNetworkAccessManager;
class QNetworkReply;

class ImageLoader : public QObject {
    Q_OBJECT
public:
    static ImageLoader& instance();

    // Calls `done` with the decoded image (null when the address is refused, the fetch fails,
    // the body is over the cap or is not an image). It is called at once from the cache, else
    // later on the UI thread, and never after `receiver` is gone.
    void load(const QUrl& url, QObject* receiver, std::function<void(const QImage&)> done);

    // The cached image, or a null one.
    QImage cached(const QUrl& url) const;
    static bool acceptable(const QUrl& url);

    // The back end whose address decides whether loopback pictures may be fetched (read at each
    // request, so a changed base address counts at once). None: loopback is refused.
    void setBackend(const LumaqApi* api);

    qint64 maxBytes = 10 * 1024 * 1024;  // one image's body
    int maxInFlight = 6;                 // fetches running at once
    void setCacheBudget(qint64 bytes);   // all cached images, in decoded bytes
    qint64 cacheCost() const { return m_cache.totalCost(); }
    int fetches() const { return m_fetches; }  // requests sent so far (tests and benchmarks)
    int inFlight() const { return int(m_running.size()); }
    int queued() const { return int(m_queue.size()); }
    // Forgets every cached picture, and keeps none of those still on their way.
    void clear();

private:
    explicit ImageLoader(QObject* parent = nullptr);
    bool loopbackAllowed() const;
    void pump();
    void start(const QUrl& url);
    void finished(const QUrl& url, QNetworkReply* reply, bool keep);
    // Forgets the waiters whose view is gone; a fetch nobody waits for is dropped or aborted.
    void prune(const QUrl& url, const QObject* gone);

    struct Waiter {
        QPointer<QObject> receiver;
        const QObject* who = nullptr;  // compared only: the view may be half destroyed
        std::function<void(const QImage&)> done;
        QMetaObject::Connection gone;
    };
    QNetworkAccessManager* m_net;
    QPointer<const LumaqApi> m_backend;
    QCache<QUrl, QImage> m_cache;
    QHash<QUrl, std::vector<Waiter>> m_waiting;
    std::deque<QUrl> m_queue;
    QHash<QUrl, QPointer<QNetworkReply>> m_running;
    int m_fetches = 0;
    quint64 m_generation = 0;  // grows with every clear()
};
