/*
 * Paints a round user picture: an image decoded from an inline address, or a letter on a coloured
 * disc. set() decodes once and stores the outcome, so paintEvent() only reads stored state and a
 * repaint costs no parsing. A theme change also schedules a repaint, since the disc behind a
 * picture takes its colour from the theme.
 */
#include "widgets/avatar/user_avatar.h"

#include "widgets/theme/theme.h"

#include <QPainter>
#include <QPainterPath>

UserAvatar::UserAvatar(int radius, QWidget* parent) : QWidget(parent), m_radius(radius)
{
    setFixedSize(2 * radius, 2 * radius);
    m_initial = QStringLiteral("U");
    if (auto* theme = ThemeManager::instance())
        connect(theme, &ThemeManager::changed, this, qOverload<>(&QWidget::update));
}

void UserAvatar::setRadius(int radius)
{
    m_radius = radius;
    setFixedSize(2 * radius, 2 * radius);
    update();
}

void UserAvatar::set(const std::optional<QString>& avatar, const QString& initial)
{
    if (avatar == m_avatar && initial == m_initial)
        return;
    m_initial = initial;
    if (avatar != m_avatar) {
        m_avatar = avatar;
        // Only an address carried inline is drawn; the media type before the comma is not checked.
        m_hasPicture = avatar && avatar->startsWith(QLatin1String("data:"));
        // Dropped before decoding, so an address that fails to decode leaves a null image, not the
        // previous picture.
        m_picture = QImage();
        if (m_hasPicture) {
            const qsizetype comma = avatar->indexOf(QLatin1Char(','));
            const QByteArray bytes = decode(comma < 0 ? QString() : avatar->mid(comma + 1));
            if (!bytes.isEmpty())
                m_picture = QImage::fromData(bytes);
        }
    }
    update();
}

QByteArray UserAvatar::decode(const QString& text)
{
    // Strict mode: a single illegal character rejects the whole text, where the default mode would
    // skip it.
    const auto result = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return {};
    return *result;
}

QColor UserAvatar::colorFor(const QString& initial)
{
    // For "U", code 85: 85 * 37 = 3145, modulo 360 is 265, a hue of about 0.74.
    const int unit = initial.isEmpty() ? 0 : initial.at(0).unicode();
    return QColor::fromHslF(float((unit * 37) % 360) / 360.0f, 0.45f, 0.6f);
}

void UserAvatar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF circle(0, 0, 2 * m_radius, 2 * m_radius);
    QPainterPath clip;
    clip.addEllipse(circle);
    p.setPen(Qt::NoPen);
    if (m_hasPicture) {
        p.setBrush(tokens().secondSurface);
        p.drawEllipse(circle);
        // With a null picture the plain disc stays; the initial is not drawn over it.
        if (!m_picture.isNull()) {
            p.setClipPath(clip);
            // Scaled to cover the circle, centred.
            const QSizeF size = QSizeF(m_picture.size()).scaled(circle.size(), Qt::KeepAspectRatioByExpanding);
            // At radius 16 a 200 by 100 picture becomes 64 by 32 and starts at x = -16, so the
            // clip trims both sides.
            const QRectF target(circle.center().x() - size.width() / 2, circle.center().y() - size.height() / 2,
                                size.width(), size.height());
            p.drawImage(target, m_picture);
        }
        return;
    }
    p.setBrush(colorFor(m_initial));
    p.drawEllipse(circle);
    QFont f = font();
    // Radius 16 gives 14 pixels; the floor of 1 is there because QFont rejects a pixel size of
    // zero.
    f.setPixelSize(std::max(1, int(0.9 * m_radius)));
    f.setWeight(QFont::Medium);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(circle, Qt::AlignCenter, m_initial);
}
