#include "widgets/update/update_views.h"

#include "models/app_update.h"
#include "state/app_state.h"
#include "widgets/common/icons.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace UpdateText {

QString label(const AppUpdate& offer)
{
    return QStringLiteral("Orivel AI ") + (offer.version.isEmpty() ? QString() : offer.version + QLatin1Char(' ')) +
           QStringLiteral("is ready.");
}

QString action()
{
    return QStringLiteral("Update now");
}

int percent(const AppState& state)
{
    return state.updateProgress ? int(std::lround(*state.updateProgress * 100)) : 0;
}

QString gateBody(const AppUpdate& offer)
{
    return QStringLiteral("This version of Orivel AI is no longer supported. ") +
           (offer.version.isEmpty() ? QStringLiteral("The new version") : QStringLiteral("Version ") + offer.version) +
           QStringLiteral(" takes a minute to install.");
}

}  // namespace UpdateText

namespace {
// Draws on the icon grid in `colour` over a square of `size` device-independent pixels at twice
// the density.
template <typename Draw>
QIcon drawn(int size, const QColor& colour, Draw draw)
{
    return QIcon(Icons::render(size, 2, [&](QPainter& p, const QRectF& box) {
        const Icons::Grid grid(p, box, colour, 1.9, Icons::Fit::Stretched);
        draw(p);
    }));
}
}  // namespace

namespace UpdateStyle {

QFont sized(QFont f, qreal pixels, QFont::Weight weight)
{
    f.setPixelSize(qRound(pixels));
    f.setWeight(weight);
    return f;
}

void colour(QWidget* w, const QColor& c)
{
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, c);
    p.setColor(QPalette::Text, c);
    w->setPalette(p);
}

}  // namespace UpdateStyle

namespace UpdateIcons {

QIcon rocket(const QColor& colour, int size)
{
    return drawn(size, colour, [&](QPainter& p) {
        QPainterPath body;
        body.moveTo(12, 2.5);
        body.cubicTo(16, 5.5, 17, 10, 15.5, 15.5);
        body.lineTo(8.5, 15.5);
        body.cubicTo(7, 10, 8, 5.5, 12, 2.5);
        p.drawPath(body);
        p.drawEllipse(QPointF(12, 9), 1.6, 1.6);
        // Fins and flame.
        p.drawLine(QPointF(8.5, 12.5), QPointF(5.5, 16.5));
        p.drawLine(QPointF(5.5, 16.5), QPointF(8.8, 16.5));
        p.drawLine(QPointF(15.5, 12.5), QPointF(18.5, 16.5));
        p.drawLine(QPointF(18.5, 16.5), QPointF(15.2, 16.5));
        p.drawLine(QPointF(10.5, 18.5), QPointF(10, 21));
        p.drawLine(QPointF(13.5, 18.5), QPointF(14, 21));
    });
}

QIcon refresh(const QColor& colour, int size)
{
    return drawn(size, colour, [&](QPainter& p) {
        p.drawArc(QRectF(5, 5, 14, 14), 40 * 16, 280 * 16);
        // The arrow head at the arc's start.
        p.drawPath(Icons::linePath({{17.8, 4.2}, {18.4, 8.4}, {14.2, 8.2}}));
    });
}

QIcon download(const QColor& colour, int size)
{
    return drawn(size, colour, [&](QPainter& p) {
        p.drawLine(QPointF(12, 4), QPointF(12, 15));
        p.drawLine(QPointF(7.5, 10.5), QPointF(12, 15));
        p.drawLine(QPointF(16.5, 10.5), QPointF(12, 15));
        p.drawLine(QPointF(5, 19.5), QPointF(19, 19.5));
    });
}

}  // namespace UpdateIcons
