#include "widgets/common/fitted_size.h"

#include <QWidget>

#include <algorithm>

QSize fittedSize(const QWidget* widget, int maxWidth)
{
    const QSize hint = widget->sizeHint().expandedTo(widget->minimumSizeHint());
    const int width =
        std::max(0, std::min(std::clamp(hint.width(), widget->minimumWidth(), widget->maximumWidth()), maxWidth));
    int height = widget->hasHeightForWidth() ? widget->heightForWidth(width) : -1;
    if (height < 0)
        height = hint.height();
    return {width, std::clamp(height, widget->minimumHeight(), widget->maximumHeight())};
}
