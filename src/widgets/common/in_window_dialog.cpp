#include "widgets/common/in_window_dialog.h"

#include <algorithm>

#include "widgets/common/fitted_size.h"
#include "widgets/common/window_layers.h"
#include "widgets/theme/theme.h"

#include <QLabel>
#include <QLayout>
#include <QPainter>

namespace {
// What a screen reader announces for a dialog: the content's own name, else its title (the
// first label with text, which every dialog of the app starts with).
QString dialogNameOf(const QWidget* content)
{
    if (!content->accessibleName().isEmpty())
        return content->accessibleName();
    if (!content->windowTitle().isEmpty())
        return content->windowTitle();
    for (const QLabel* label : content->findChildren<QLabel*>())
        if (!label->isHidden() && !label->text().trimmed().isEmpty() && label->textFormat() != Qt::RichText)
            return label->text().trimmed();
    return {};
}
}  // namespace

InWindowDialog* InWindowDialog::open(QWidget* anchor, QWidget* content, bool dismissible)
{
    QWidget* window = anchor ? anchor->window() : nullptr;
    if (!window) {
        delete content;
        return nullptr;
    }
    auto* dialog = new InWindowDialog(window, content, dismissible);
    dialog->show();
    dialog->raise();
    dialog->focusFirst();
    return dialog;
}

namespace {
// The property that holds the width a content is placed at (its column's stated width with the
// padding), where the window holds it.
const char* const statedWidthKey = "inWindowDialogWidth";

// The dialog's padding around its column: the content's own margins and its layout's.
int sidePadding(const QWidget* content)
{
    const QMargins own = content->contentsMargins();
    const QMargins inner = content->layout() ? content->layout()->contentsMargins() : QMargins();
    return own.left() + own.right() + inner.left() + inner.right();
}
}  // namespace

void InWindowDialog::setContentWidth(QWidget* content, int width, Width rule)
{
    const int whole = width + sidePadding(content);
    content->setMaximumWidth(whole);
    // A fixed width would hold where the window is narrower than it, and the dialog would run
    // past the window's edges: the stated width is placed instead, within the window.
    content->setProperty(statedWidthKey, rule == Width::Exactly ? whole : QVariant());
}

InWindowDialog* InWindowDialog::topmost(QWidget* anchor)
{
    const QList<InWindowDialog*> open = shown(anchor);
    return open.isEmpty() ? nullptr : open.last();
}

QList<InWindowDialog*> InWindowDialog::shown(QWidget* anchor)
{
    QWidget* window = anchor ? anchor->window() : nullptr;
    QList<InWindowDialog*> open;
    if (!window)
        return open;
    for (auto* d : window->findChildren<InWindowDialog*>(QString(), Qt::FindDirectChildrenOnly))
        if (!d->isFinished() && d->isVisible())
            open << d;  // children are kept in creation order: the last is on top
    return open;
}

InWindowDialog::InWindowDialog(QWidget* window, QWidget* content, bool dismissible)
    : ModalLayer(window, content, dismissible)
{
    setObjectName(QStringLiteral("inWindowDialog"));
    setAccessibleName(dialogNameOf(content));
    // The card is painted round under the content; a content that filled its own rectangle
    // would show square corners over it.
    content->setAutoFillBackground(false);
    content->setAttribute(Qt::WA_StyledBackground, false);
    relayout();
    WindowLayers::setLayer(this, WindowLayers::Dialog);
}

void InWindowDialog::placeContent()
{
    QWidget* c = content();
    QSize size;
    if (m_sizer) {
        size = m_sizer(this->size()).boundedTo(this->size());
    } else {
        const int room = width() - 32;
        const int stated = c->property(statedWidthKey).toInt();
        size = (stated > 0 ? sizeAtWidth(c, std::min(stated, room)) : fittedSize(c, room))
                   .boundedTo(this->size() - QSize(32, 32));
    }
    c->resize(size);
    if (m_field && m_field->isVisible()) {
        constexpr int gap = 4;
        constexpr int edge = 8;
        const QRect field(mapFromGlobal(m_field->mapToGlobal(QPoint(0, 0))), m_field->size());
        int y = field.bottom() + 1 + gap;
        if (y + size.height() > height() - edge && field.top() - gap - size.height() >= edge)
            y = field.top() - gap - size.height();
        const int x = std::clamp(field.left(), edge, std::max(edge, width() - edge - size.width()));
        c->move(x, std::clamp(y, edge, std::max(edge, height() - edge - size.height())));
        return;
    }
    const qreal free = height() - size.height();
    c->move((width() - size.width()) / 2, qRound(free / 2 * (1 + m_verticalAlignment)));
}

void InWindowDialog::placeAt(QWidget* field)
{
    m_field = field;
    relayout();
}

void InWindowDialog::setContentSizer(std::function<QSize(QSize)> sizer)
{
    m_sizer = std::move(sizer);
    relayout();
}

void InWindowDialog::setVerticalAlignment(qreal alignment)
{
    m_verticalAlignment = qBound(-1.0, alignment, 1.0);
    relayout();
}

void InWindowDialog::paintUnderContent(QPainter& p)
{
    const LumaqTokens& t = tokens();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(t.surface);
    p.drawRoundedRect(QRectF(content()->geometry()).adjusted(-0.5, -0.5, 0.5, 0.5), ThemeMetrics::dialogRadius,
                      ThemeMetrics::dialogRadius);
}
