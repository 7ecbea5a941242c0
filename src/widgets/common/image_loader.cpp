#include "widgets/common/image_loader.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

ImageLoader& ImageLoader::instance()
{
    static ImageLoader* loader = new ImageLoader;
    return *loader;
}

ImageLoader::ImageLoader(QObject* parent) : QObject(parent), m_net(new QNetworkAccessManager(this))
{
    m_cache.setMaxCost(64 * 1024 * 1024);
    m_net->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    m_net->setTransferTimeout(30'000);
}

bool ImageLoader::acceptable(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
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
    waiters.push_back({receiver, std::move(done)});
    if (waiters.size() > 1)
        return;  // already on its way
    QNetworkRequest request(url);
    request.setMaximumRedirectsAllowed(5);
    ++m_fetches;
    QNetworkReply* reply = m_net->get(request);
    connect(reply, &QNetworkReply::downloadProgress, reply, [this, reply](qint64 received, qint64 total) {
        if (received > maxBytes || total > maxBytes)
            reply->abort();
    });
    const quint64 generation = m_generation;
    connect(reply, &QNetworkReply::finished, this,
            [this, url, reply, generation] { finished(url, reply, generation == m_generation); });
}

void ImageLoader::finished(const QUrl& url, QNetworkReply* reply, bool keep)
{
    reply->deleteLater();
    QImage image;
    if (reply->error() == QNetworkReply::NoError && acceptable(reply->url())) {
        const QByteArray body = reply->readAll();
        if (body.size() <= maxBytes)
            image.loadFromData(body);
    }
    if (!image.isNull() && keep) {
        const qint64 cost = qMax<qint64>(1, image.sizeInBytes());
        if (cost <= m_cache.maxCost())
            m_cache.insert(url, new QImage(image), cost);
    }
    const auto waiters = m_waiting.take(url);
    for (const auto& w : waiters)
        if (w.receiver)
            w.done(image);
}
