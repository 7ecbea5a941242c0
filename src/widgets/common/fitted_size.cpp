/*
 * Works out a size in two steps: settle the width within the widget's limits, then ask for the
 * height at that width and clamp it.
 */
#include "widgets/common/fitted_size.h"

#include <QWidget>

#include <algorithm>

namespace {
QSize withHeightAt(const QWidget* widget, int width, const QSize& hint)
{
    // A negative height means the widget gives none for this width, so the hint's height is used.
    int height = widget->hasHeightForWidth() ? widget->heightForWidth(width) : -1;
    if (height < 0)
        height = hint.height();
    return {width, std::clamp(height, widget->minimumHeight(), widget->maximumHeight())};
}
}  // namespace

QSize fittedSize(const QWidget* widget, int maxWidth)
{
    const QSize hint = widget->sizeHint().expandedTo(widget->minimumSizeHint());
    const int width =
        std::max(0, std::min(std::clamp(hint.width(), widget->minimumWidth(), widget->maximumWidth()), maxWidth));
    return withHeightAt(widget, width, hint);
}

QSize sizeAtWidth(const QWidget* widget, int width)
{
    const int least = std::max(widget->minimumWidth(), widget->minimumSizeHint().width());
    // The maximum wins over the least width: asking 100 with least 180 and maximum 150 gives 150.
    const int shown = std::max(0, std::min(std::max(width, least), widget->maximumWidth()));
    return withHeightAt(widget, shown, widget->sizeHint());
}
