#pragma once
// Every picture the client shows from an address comes through here: http and https only,
// fetched without the API's headers (no token ever leaves for an outside host), a size cap on
// the bytes, one request per address however many views wait for it, and a small memory cache
// with a byte budget.

#include <QCache>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <functional>
#include <vector>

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

    qint64 maxBytes = 10 * 1024 * 1024;     // one image's body
    void setCacheBudget(qint64 bytes);      // all cached images, in decoded bytes
    qint64 cacheCost() const { return m_cache.totalCost(); }
    int fetches() const { return m_fetches; }  // requests sent so far (tests and benchmarks)
    // Forgets every cached picture, and keeps none of those still on their way.
    void clear();

private:
    explicit ImageLoader(QObject* parent = nullptr);
    void finished(const QUrl& url, QNetworkReply* reply, bool keep);

    struct Waiter {
        QPointer<QObject> receiver;
        std::function<void(const QImage&)> done;
    };
    QNetworkAccessManager* m_net;
    QCache<QUrl, QImage> m_cache;
    QHash<QUrl, std::vector<Waiter>> m_waiting;
    int m_fetches = 0;
    quint64 m_generation = 0;  // grows with every clear()
};
