/*
 * Turns picture addresses into decoded images for whoever asked. load() answers at once from the
 * cache or for a refused address; otherwise it records a waiter and queues the address, and pump()
 * hands queued addresses to start() while there is room. finished() decodes the body, caches it
 * and answers the waiters, while prune() handles receivers destroyed before that. Both end in
 * pump(), so a freed slot goes to the next address in line.
 */
#include "widgets/common/image_loader.h"

#include "api/lumaq_api.h"
#include "api/web_address.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <algorithm>

ImageLoader& ImageLoader::instance()
{
    // Allocated once and never deleted, so no destructor runs during static teardown.
    static ImageLoader* loader = new ImageLoader;
    return *loader;
}

ImageLoader::ImageLoader(QObject* parent) : QObject(parent), m_net(new QNetworkAccessManager(this))
{
    m_cache.setMaxCost(64 * 1024 * 1024);
    // Each redirect is checked against the same rules as the first address (see start()).
    m_net->setRedirectPolicy(QNetworkRequest::UserVerifiedRedirectPolicy);
    m_net->setTransferTimeout(30'000);
}

void ImageLoader::setBackend(const LumaqApi* api)
{
    m_backend = api;
}

bool ImageLoader::loopbackAllowed() const
{
    return m_backend && WebAddress::isLoopbackHost(QUrl(m_backend->baseUrl).host());
}

bool ImageLoader::acceptable(const QUrl& url)
{
    if (!WebAddress::acceptable(url))
        return false;
    // The back end is consulted only for loopback hosts; other hosts pass on the first check
    // alone.
    return !WebAddress::isLoopbackHost(url.host()) || instance().loopbackAllowed();
}

void ImageLoader::setCacheBudget(qint64 bytes)
{
    m_cache.setMaxCost(bytes);
}

void ImageLoader::clear()
{
    m_cache.clear();
    // Pictures on their way were asked for before: they reach who waits for them, but are not kept.
    ++m_generation;
}

QImage ImageLoader::cached(const QUrl& url) const
{
    if (const QImage* image = m_cache.object(url))
        return *image;
    return {};
}

void ImageLoader::load(const QUrl& url, QObject* receiver, std::function<void(const QImage&)> done)
{
    if (!acceptable(url)) {
        done(QImage());
        return;
    }
    if (const QImage* image = m_cache.object(url)) {
        done(*image);
        return;
    }
    auto& waiters = m_waiting[url];
    Waiter waiter{receiver, receiver, std::move(done), {}};
    if (receiver)
        waiter.gone = connect(receiver, &QObject::destroyed, this, [this, url, receiver] { prune(url, receiver); });
    waiters.push_back(std::move(waiter));
    if (waiters.size() > 1)
        return;  // already in line or on its way
    m_queue.push_back(url);
    pump();
}

void ImageLoader::pump()
{
    // With maxInFlight at 6 and ten new addresses, six start and four stay queued until finished()
    // or prune() calls this again.
    while (int(m_running.size()) < maxInFlight && !m_queue.empty()) {
        const QUrl url = m_queue.front();
        m_queue.pop_front();
        if (m_waiting.contains(url))
            start(url);
    }
}

void ImageLoader::start(const QUrl& url)
{
    QNetworkRequest request(url);
    request.setMaximumRedirectsAllowed(5);
    ++m_fetches;
    QNetworkReply* reply = m_net->get(request);
    m_running.insert(url, reply);
    connect(reply, &QNetworkReply::redirected, reply, [reply](const QUrl& target) {
        // A picture on an outside host must not lead into this computer either.
        if (acceptable(target))
            emit reply->redirectAllowed();
        else
            reply->abort();
    });
    connect(reply, &QNetworkReply::downloadProgress, reply, [this, reply](qint64 received, qint64 total) {
        // The total is -1 while the length is unknown, so the bytes received are checked as well.
        if (received > maxBytes || total > maxBytes)
            reply->abort();
    });
    // The value at the start of the fetch: if clear() raises it from 0 to 1 meanwhile, the
    // comparison fails and the picture is delivered but not cached.
    const quint64 generation = m_generation;
    connect(reply, &QNetworkReply::finished, this,
            [this, url, reply, generation] { finished(url, reply, generation == m_generation); });
}

void ImageLoader::finished(const QUrl& url, QNetworkReply* reply, bool keep)
{
    reply->deleteLater();
    if (m_running.value(url) == reply)
        m_running.remove(url);
    QImage image;
    if (reply->error() == QNetworkReply::NoError && acceptable(reply->url())) {
        const QByteArray body = reply->readAll();
        if (body.size() <= maxBytes)
            image.loadFromData(body);
    }
    if (!image.isNull() && keep) {
        // The cost is in decoded bytes: a 1000 x 1000 picture at 32 bits a pixel costs 4,000,000,
        // however small its file was.
        const qint64 cost = qMax<qint64>(1, image.sizeInBytes());
        if (cost <= m_cache.maxCost())
            m_cache.insert(url, new QImage(image), cost);
    }
    // Taken out of the map before any callback runs, so a callback may call load() for the same
    // address without disturbing this loop.
    const auto waiters = m_waiting.take(url);
    for (const auto& w : waiters) {
        disconnect(w.gone);
        if (!w.who || w.receiver)
            w.done(image);
    }
    pump();
}

void ImageLoader::prune(const QUrl& url, const QObject* gone)
{
    const auto it = m_waiting.find(url);
    if (it == m_waiting.end())
        return;
    auto& waiters = it.value();
    // The QPointer is already null when destroyed() is emitted, so the raw address identifies the
    // receiver. Waiters without a receiver stay.
    waiters.erase(std::remove_if(waiters.begin(), waiters.end(),
                                 [gone](const Waiter& w) { return w.who && (w.who == gone || !w.receiver); }),
                  waiters.end());
    if (!waiters.empty())
        return;
    m_waiting.erase(it);
    m_queue.erase(std::remove(m_queue.begin(), m_queue.end(), url), m_queue.end());
    // abort() emits finished(), so the connection is cut first; the reply must then be released
    // here.
    if (const QPointer<QNetworkReply> reply = m_running.take(url)) {
        disconnect(reply, &QNetworkReply::finished, this, nullptr);
        reply->abort();
        reply->deleteLater();
    }
    pump();
}
