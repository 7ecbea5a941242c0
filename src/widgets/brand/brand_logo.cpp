/*
 * Shows a brand's logo, trying its address first as an SVG document and then as a raster image,
 * with an icon or initial painted for as long as neither has arrived. SvgSource is shared by the
 * widgets: it joins simultaneous requests for one address into a single fetch and remembers the
 * outcome. Empty bytes are its one signal for failure of any kind, and they are what sends
 * BrandLogo on to ImageLoader. The load callbacks set m_shows, which decides what paintEvent()
 * draws.
 */
#include "widgets/brand/brand_logo.h"

#include "widgets/common/image_loader.h"
#include "widgets/theme/theme.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>

namespace {
// The largest SVG document kept; well above any logo.
constexpr qint64 kSvgCacheBytes = 16 * 1024 * 1024;

// Decides by parsing the content, so a PNG served at a logo address counts as a failed SVG and
// goes on to the raster attempt.
bool readsAsSvg(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return false;
    QSvgRenderer renderer(bytes);
    return renderer.isValid();
}
}  // namespace

// ---- SvgSource

SvgSource& SvgSource::instance()
{
    // Allocated once and never deleted, so its network manager is not torn down during static
    // destruction at exit.
    static SvgSource* source = new SvgSource;
    return *source;
}

SvgSource::SvgSource(QObject* parent) : QObject(parent), m_net(new QNetworkAccessManager(this))
{
    // Each redirect must pass the same rules as the first address (see load()).
    m_net->setRedirectPolicy(QNetworkRequest::UserVerifiedRedirectPolicy);
    m_net->setTransferTimeout(30'000);
}

void SvgSource::clear()
{
    // Forgets finished results only; a fetch under way still completes, answers its waiters and
    // stores its bytes.
    m_done.clear();
}

// Hands the document's bytes to done, or empty bytes on failure. For a refused or remembered
// address done runs before load() returns, so callers must be ready for it at once.
void SvgSource::load(const QUrl& url, QObject* receiver, std::function<void(const QByteArray&)> done)
{
    if (!ImageLoader::acceptable(url)) {
        done({});
        return;
    }
    if (const auto it = m_done.constFind(url); it != m_done.constEnd()) {
        done(*it);
        return;
    }
    auto& waiters = m_waiting[url];
    waiters.push_back({receiver, std::move(done)});
    // Only the first waiter starts a request; later ones for the same address are answered when it
    // finishes.
    if (waiters.size() > 1)
        return;
    QNetworkRequest request(url);
    request.setMaximumRedirectsAllowed(5);
    ++m_fetches;
    QNetworkReply* reply = m_net->get(request);
    const qint64 cap = ImageLoader::instance().maxBytes;
    // Under the user-verified policy a redirect waits for redirectAllowed(). Aborting instead ends
    // in finished with an error, so the waiters still get their answer.
    connect(reply, &QNetworkReply::redirected, reply, [reply](const QUrl& target) {
        if (ImageLoader::acceptable(target))
            emit reply->redirectAllowed();
        else
            reply->abort();
    });
    // Stops an oversized download early, by the announced total or by what has arrived. An unknown
    // total is reported as -1 and never trips the check, which leaves the received count to do it.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply, cap](qint64 received, qint64 total) {
        if (received > cap || total > cap)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, url, reply, cap] {
        reply->deleteLater();
        QByteArray bytes;
        if (reply->error() == QNetworkReply::NoError && ImageLoader::acceptable(reply->url())) {
            bytes = reply->readAll();
            if (bytes.size() > cap || !readsAsSvg(bytes))
                bytes.clear();
        }
        // Keep the cache bounded: drop everything once it grows past its budget.
        qint64 total = bytes.size();
        // With 10 MiB kept, a new 7 MiB document makes 17, over the 16 MiB budget: the old entries
        // go and only the new one is stored.
        for (const auto& kept : std::as_const(m_done))
            total += kept.size();
        if (total > kSvgCacheBytes)
            m_done.clear();
        // Failures are stored too, as empty bytes, so a later load() of that address is answered
        // without a new request.
        m_done.insert(url, bytes);
        // The list is taken out before the callbacks run, so a callback that calls load() again
        // cannot change the list being walked.
        const auto waiters = m_waiting.take(url);
        for (const auto& w : waiters)
            if (w.receiver)
                w.done(bytes);
    });
}

// ---- BrandLogo

BrandLogo::BrandLogo(const QString& baseUrl, const QString& name, const std::optional<QString>& logo, qreal size,
                     qreal radius, const QIcon& icon, QWidget* parent)
    : QWidget(parent), m_name(name), m_url(address(logo, baseUrl)), m_size(size), m_radius(radius), m_icon(icon)
{
    setFixedSize(sizeHint());
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(name);
    if (auto* manager = ThemeManager::instance())
        connect(manager, &ThemeManager::changed, this, qOverload<>(&QWidget::update));
    // Without an address nothing is loaded: the fallback stays and settled() is not emitted.
    if (!m_url)
        return;
    SvgSource::instance().load(*m_url, this, [this](const QByteArray& bytes) {
        if (bytes.isEmpty()) {
            tryRaster();
            return;
        }
        m_svg = std::make_unique<QSvgRenderer>(bytes);
        m_shows = Shows::Svg;
        update();
        emit settled();
    });
}

// Defined here, where QSvgRenderer is a complete type, as deleting it through m_svg requires.
BrandLogo::~BrandLogo() = default;

std::optional<QUrl> BrandLogo::address(const std::optional<QString>& logo, const QString& baseUrl)
{
    if (!logo || logo->isEmpty())
        return std::nullopt;
    // The prefix matches "https" as well. Anything else is appended to baseUrl as it stands, with
    // no slash added between them.
    if (logo->startsWith(QLatin1String("http")))
        return QUrl(*logo);
    return QUrl(baseUrl + *logo);
}

QString BrandLogo::initial() const
{
    if (m_name.isEmpty())
        return QStringLiteral("?");
    // One user-perceived character: a surrogate pair stays whole.
    const int length = m_name.at(0).isHighSurrogate() && m_name.size() > 1 ? 2 : 1;
    return m_name.left(length).toUpper();
}

QSize BrandLogo::sizeHint() const
{
    // Rounded up so that a fractional size is not cut off: 27.5 gives a 28 pixel side.
    const int side = qCeil(m_size);
    return {side, side};
}

// Dereferences m_url unchecked, so call it only once an address is known to exist. A null image
// leaves m_shows alone, and settled() is emitted either way.
void BrandLogo::tryRaster()
{
    ImageLoader::instance().load(*m_url, this, [this](const QImage& image) {
        if (!image.isNull()) {
            m_image = image;
            m_shows = Shows::Raster;
            update();
        }
        emit settled();
    });
}

void BrandLogo::paintFallback(QPainter& p, const QRectF& box) const
{
    const LumaqTokens& t = tokens();
    p.setPen(Qt::NoPen);
    p.setBrush(t.secondSurface);
    p.drawRoundedRect(box, m_radius, m_radius);
    if (!m_icon.isNull()) {
        // The icon is read as a shape and filled with the accent colour.
        const qreal side = 0.55 * m_size;
        const qreal dpr = devicePixelRatioF();
        // Rendered in device pixels to stay sharp: size 40 gives a side of 22, hence 44 pixels at
        // a ratio of 2, drawn back into 22 logical units.
        const QSize pixels(qCeil(side * dpr), qCeil(side * dpr));
        QImage shape = m_icon.pixmap(pixels).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        if (!shape.isNull()) {
            QPainter tint(&shape);
            // SourceIn keeps the alpha of the icon and replaces its colours, so only the
            // silhouette takes the accent.
            tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
            tint.fillRect(shape.rect(), t.accent);
            tint.end();
            const QRectF target(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
            p.drawImage(target, shape);
        }
        return;
    }
    QFont font = this->font();
    font.setPixelSize(qMax(1, qRound(0.42 * m_size)));
    font.setBold(true);
    p.setFont(font);
    p.setPen(t.mutedText);
    p.drawText(box, Qt::AlignCenter, initial());
}

void BrandLogo::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const QRectF box(0, 0, m_size, m_size);
    if (m_shows == Shows::Fallback) {
        paintFallback(p, box);
        return;
    }
    QPainterPath clip;
    clip.addRoundedRect(box, m_radius, m_radius);
    p.setClipPath(clip);
    QSizeF natural = m_shows == Shows::Svg ? QSizeF(m_svg->defaultSize()) : QSizeF(m_image.size());
    // An image or document without a usable size has no aspect ratio to keep, so it fills the box.
    if (natural.isEmpty())
        natural = box.size();
    // Fitted inside, unlike a cover crop: 200 by 100 in a box of 40 becomes 40 by 20, placed 10
    // down from the top.
    const QSizeF fitted = natural.scaled(box.size(), Qt::KeepAspectRatio);
    const QRectF target(box.center().x() - fitted.width() / 2, box.center().y() - fitted.height() / 2, fitted.width(),
                        fitted.height());
    if (m_shows == Shows::Svg)
        m_svg->render(&p, target);
    else
        p.drawImage(target, m_image);
}
