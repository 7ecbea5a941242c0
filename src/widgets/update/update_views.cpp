/*
 * Turns the offer and the progress into the wording and fonts that the banner and the gate use,
 * and keeps no state of its own.
 */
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
    // The space belongs to the version, so none is doubled: "2.0" gives "Orivel AI 2.0 is ready."
    // and an empty version "Orivel AI is ready."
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

namespace UpdateStyle {

QFont sized(QFont f, qreal pixels, QFont::Weight weight)
{
    // QFont takes whole pixel sizes, so 12.5 becomes 13 and 11.5 becomes 12.
    f.setPixelSize(qRound(pixels));
    f.setWeight(weight);
    return f;
}

}  // namespace UpdateStyle
