#include "widgets/brand/orivel_lockup.h"

#include "widgets/theme/theme.h"

#include <QFile>
#include <QPainter>
#include <QtEndian>
#include <png.h>

namespace {
// Both pictures come in two sizes: 832×240 and a quarter of it. A lockup whose height in device
// pixels is at most the small one's (the panel's at any scale, the sign-in page's at 1×) uses the
// small one, which decodes sixteen times faster; it was a tenth of the start-up before.
constexpr int kSmallHeight = 60;

// Decodes a packaged PNG with libpng directly: Qt's image reader loads every image-format plugin
// (and libjpeg) the first time it is used, which the first frame does not need.
QImage decodePng(const QString& resource)
{
    QFile file(resource);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, bytes.constData(), size_t(bytes.size())))
        return {};
    png.format = PNG_FORMAT_RGBA;
    QImage image(int(png.width), int(png.height), QImage::Format_RGBA8888);
    if (image.isNull() ||
        !png_image_finish_read(&png, nullptr, image.bits(), png_int_32(image.bytesPerLine()), nullptr)) {
        png_image_free(&png);
        return {};
    }
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// Each picture is decoded the first time it is shown: a start in one theme never decodes the
// other.
const QImage& picture(bool dark, bool small)
{
    static QImage decoded[2][2];
    static bool tried[2][2] = {};
    if (!tried[dark][small]) {
        tried[dark][small] = true;
        decoded[dark][small] = decodePng(OrivelLockup::resourceFor(dark, small));
    }
    return decoded[dark][small];
}

// The pictures' shape, from the PNG header (width and height are big-endian at bytes 16 and 20).
qreal aspect()
{
    static const qreal ratio = [] {
        QFile file(OrivelLockup::resourceFor(false));
        const QByteArray head = file.open(QIODevice::ReadOnly) ? file.read(24) : QByteArray();
        if (head.size() < 24 || !head.startsWith("\x89PNG"))
            return 4.0;
        const auto width = qFromBigEndian<quint32>(head.constData() + 16);
        const auto height = qFromBigEndian<quint32>(head.constData() + 20);
        return height > 0 ? qreal(width) / height : 4.0;
    }();
    return ratio;
}
}  // namespace

OrivelLockup::OrivelLockup(qreal height, QWidget* parent) : QWidget(parent), m_height(height)
{
    Q_INIT_RESOURCE(assets);
    setAccessibleName(QStringLiteral("Orivel AI"));
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFixedHeight(qCeil(height));
    if (auto* manager = ThemeManager::instance())
        connect(manager, &ThemeManager::changed, this, qOverload<>(&QWidget::update));
}

QString OrivelLockup::resourceFor(bool darkTheme, bool small)
{
    // The "-light" picture has light ink and is the one for dark themes.
    if (small)
        return darkTheme ? QStringLiteral(":/assets/orivel-ai-lockup-light-small.png")
                         : QStringLiteral(":/assets/orivel-ai-lockup-small.png");
    return darkTheme ? QStringLiteral(":/assets/orivel-ai-lockup-light.png")
                     : QStringLiteral(":/assets/orivel-ai-lockup.png");
}

bool OrivelLockup::showsDarkVariant() const
{
    const auto* manager = ThemeManager::instance();
    return manager && manager->current().brightness == Brightness::Dark;
}

QSize OrivelLockup::sizeHint() const
{
    return {qCeil(m_height * aspect()), qCeil(m_height)};
}

void OrivelLockup::paintEvent(QPaintEvent*)
{
    // The picture is scaled once per size, scale and theme; a repaint only copies it.
    const qreal ratio = devicePixelRatioF();
    const bool dark = showsDarkVariant();
    const QSize deviceSize = (QSizeF(size()) * ratio).toSize();
    if (m_scaled.isNull() || m_scaledSize != deviceSize || m_scaledDark != dark) {
        const QImage& image = picture(dark, deviceSize.height() <= kSmallHeight);
        if (image.isNull())
            return;
        const QSize fitted = image.size().scaled(deviceSize, Qt::KeepAspectRatio);
        m_scaled = QPixmap::fromImage(image.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        m_scaled.setDevicePixelRatio(ratio);
        m_scaledSize = deviceSize;
        m_scaledDark = dark;
    }
    QPainter p(this);
    const QSizeF shown = QSizeF(m_scaled.size()) / ratio;
    p.drawPixmap(QPointF((width() - shown.width()) / 2, (height() - shown.height()) / 2), m_scaled);
}
