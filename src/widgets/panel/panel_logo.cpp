/*
 * Paints a connector's tile in one of two ways: a picture fitted into the box and clipped to
 * rounded corners, or a filled tile with a sparkle or the first letter of the name. A null image
 * selects the second way, and an empty name then gives a question mark. The painter's state is
 * saved first and restored on both paths.
 */
#include "widgets/panel/panel_logo.h"

#include "state/app_state.h"
#include "widgets/common/image_loader.h"
#include "widgets/common/icons.h"
#include "widgets/theme/theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QUrl>
#include <QWidget>

void paintConnectorLogo(QPainter& p, const QRectF& box, const QString& name, const QImage& image, qreal radius,
                        bool sparkle)
{
    const auto& t = tokens();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(box, radius, radius);
    if (!image.isNull()) {
        p.setClipPath(clip);
        // A 200 by 100 picture in a 40 by 40 box becomes 40 by 20, centred with 10 free above and
        // below.
        const QSizeF fitted = QSizeF(image.size()).scaled(box.size(), Qt::KeepAspectRatio);
        p.drawImage(QRectF(box.center().x() - fitted.width() / 2, box.center().y() - fitted.height() / 2,
                           fitted.width(), fitted.height()),
                    image);
        p.restore();
        return;
    }
    p.setPen(Qt::NoPen);
    p.setBrush(t.secondSurface);
    p.drawPath(clip);
    const qreal s = box.width();
    if (sparkle) {
        const qreal icon = 0.55 * s;
        Icons::paint(p, Icon::Sparkle, QRectF(box.left() + (s - icon) / 2, box.top() + (s - icon) / 2, icon, icon),
                     t.accent);
    } else {
        QFont f = p.font();
        f.setPixelSize(std::max(1, int(0.42 * s)));
        f.setBold(true);
        p.setFont(f);
        p.setPen(t.mutedText);
        p.drawText(box, Qt::AlignCenter, name.isEmpty() ? QStringLiteral("?") : name.left(1).toUpper());
    }
    p.restore();
}
