/*
 * Shows one person as a filled circle with an initial, covered by a photo when one is available.
 * setPhoto() records the wanted address, drops the old picture and hands the request to
 * ImageLoader, whose callback stores a scaled copy and asks for a repaint. paintEvent() draws from
 * the stored state, reading the colours through member pointers at paint time, so a theme change
 * needs nothing but an update.
 */
#include "widgets/common/avatar.h"

#include "widgets/common/image_loader.h"
#include "widgets/common/labels.h"
#include "widgets/theme/theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>

Avatar::Avatar(const QString& name, int size, QWidget* parent) : QWidget(parent), m_name(name), m_size(size)
{
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (auto* theme = ThemeManager::instance())
        connect(theme, &ThemeManager::changed, this, qOverload<>(&QWidget::update));
}

void Avatar::setName(const QString& name)
{
    m_name = name;
    update();
}

void Avatar::setColors(QColor LumaqTokens::*fill, QColor LumaqTokens::*ink)
{
    m_fill = fill;
    m_ink = ink;
    update();
}

QString Avatar::initial() const
{
    if (m_name.isEmpty())
        return QStringLiteral("?");
    // One user-perceived character: a surrogate pair stays whole.
    const int length = m_name.at(0).isHighSurrogate() && m_name.size() > 1 ? 2 : 1;
    return m_name.left(length).toUpper();
}

void Avatar::setPhoto(const QUrl& url)
{
    if (url == m_url)
        return;
    // Set before the request starts, because the callback compares its own address with this one
    // to recognise an answer that has been overtaken.
    m_url = url;
    m_photo = {};
    update();
    if (url.isEmpty() || !ImageLoader::acceptable(url)) {
        // Emitted inside setPhoto() itself here, so a listener must be connected before the call.
        emit photoSettled();
        return;
    }
    ImageLoader::instance().load(url, this, [this, url](const QImage& image) {
        if (url != m_url)
            return;
        if (!image.isNull()) {
            // Scaled once to the drawn size, so a large photo is not smoothed on every paint.
            const qreal dpr = devicePixelRatioF();
            // Rounded up so the photo covers the circle: size 42 at ratio 1.25 gives 52.5, hence
            // 53 device pixels.
            const int side = qCeil(m_size * dpr);
            m_photo = image.scaled(side, side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
            m_photo.setDevicePixelRatio(dpr);
            update();
        }
        emit photoSettled();
    });
}

void Avatar::paintEvent(QPaintEvent*)
{
    const auto& t = tokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0, 0, m_size, m_size);
    p.setPen(Qt::NoPen);
    p.setBrush(t.*m_fill);
    p.drawEllipse(box);
    if (!m_photo.isNull()) {
        QPainterPath circle;
        circle.addEllipse(box);
        p.setClipPath(circle);
        const QSizeF shown = m_photo.deviceIndependentSize();
        // A 200 by 100 photo in a 40-pixel avatar at ratio 1 is scaled to 80 by 40 and starts at x
        // = -20; the clip cuts both sides equally.
        const QPointF at(box.center().x() - shown.width() / 2, box.center().y() - shown.height() / 2);
        p.drawImage(at, m_photo);
        return;
    }
    p.setFont(Tone::font(m_size * 0.42, QFont::Bold));
    p.setPen(t.*m_ink);
    p.drawText(box, Qt::AlignCenter, initial());
}
