#include "widgets/brand/orivel_lockup.h"

#include "widgets/theme/theme.h"

#include <QImage>
#include <QPainter>

namespace {
const QImage& picture(bool dark)
{
    static const QImage light(OrivelLockup::resourceFor(false));
    static const QImage darkInk(OrivelLockup::resourceFor(true));
    return dark ? darkInk : light;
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

QString OrivelLockup::resourceFor(bool darkTheme)
{
    // The "-light" picture has light ink and is the one for dark themes.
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
    const QImage& image = picture(showsDarkVariant());
    const qreal aspect = image.isNull() ? 4.0 : qreal(image.width()) / image.height();
    return {qCeil(m_height * aspect), qCeil(m_height)};
}

void OrivelLockup::paintEvent(QPaintEvent*)
{
    const QImage& image = picture(showsDarkVariant());
    if (image.isNull())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QSizeF fitted = QSizeF(image.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
    const QRectF target((width() - fitted.width()) / 2, (height() - fitted.height()) / 2, fitted.width(),
                        fitted.height());
    p.drawImage(target, image);
}
