#pragma once
// The logo tile of an app or connector. The address comes from the back end: a full address, or
// a path that is appended to the back end's base address. The picture is tried as SVG first,
// then as a raster image (fitted without cropping); until one of them has arrived, and when
// neither works, the tile shows the given icon in the accent colour or the name's initial.
// Pictures are fetched without the API's headers (see SvgSource and ImageLoader).

#include <QHash>
#include <QIcon>
#include <QImage>
#include <QUrl>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QSvgRenderer;

class BrandLogo : public QWidget {
    Q_OBJECT
public:
    BrandLogo(const QString& baseUrl, const QString& name, const std::optional<QString>& logo, qreal size, qreal radius,
              const QIcon& icon = {}, QWidget* parent = nullptr);
    ~BrandLogo() override;

    // Where the picture is loaded from: none without a logo; the logo itself when it begins
    // with "http"; otherwise the base address followed directly by the logo.
    static std::optional<QUrl> address(const std::optional<QString>& logo, const QString& baseUrl);

    enum class Shows { Fallback, Svg, Raster };
    Shows shows() const { return m_shows; }
    // The letter of the fallback tile: the name's first character upper-cased, "?" without one.
    QString initial() const;
    std::optional<QUrl> url() const { return m_url; }

    QSize sizeHint() const override;

signals:
    // The picture settled: an SVG or raster image arrived, or both attempts failed.
    void settled();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void tryRaster();
    void paintFallback(QPainter& p, const QRectF& box) const;

    QString m_name;
    std::optional<QUrl> m_url;
    qreal m_size;
    qreal m_radius;
    QIcon m_icon;
    Shows m_shows = Shows::Fallback;
    std::unique_ptr<QSvgRenderer> m_svg;
    QImage m_image;
};

// Fetches and keeps SVG documents by address for BrandLogo: http and https only, no API headers,
// the image loader's size cap, one request per address however many logos wait for it. A body
// that does not read as SVG is remembered as such, so the raster attempt follows at once.
class SvgSource : public QObject {
    Q_OBJECT
public:
    static SvgSource& instance();
    // Calls `done` with the SVG bytes, or empty bytes when the address gives no SVG; at once
    // from the cache, else later, and never after `receiver` is gone.
    void load(const QUrl& url, QObject* receiver, std::function<void(const QByteArray&)> done);
    int fetches() const { return m_fetches; }
    void clear();

private:
    explicit SvgSource(QObject* parent = nullptr);
    struct Waiter {
        QPointer<QObject> receiver;
        std::function<void(const QByteArray&)> done;
    };
    class QNetworkAccessManager* m_net;
    QHash<QUrl, QByteArray> m_done;  // empty bytes: not an SVG
    QHash<QUrl, std::vector<Waiter>> m_waiting;
    int m_fetches = 0;
};
