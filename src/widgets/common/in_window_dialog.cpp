#include "widgets/common/in_window_dialog.h"

#include "widgets/common/focus_trap.h"
#include "widgets/common/window_layers.h"
#include "widgets/theme/theme.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>

InWindowDialog* InWindowDialog::open(QWidget* anchor, QWidget* content, bool dismissible)
{
    QWidget* window = anchor ? anchor->window() : nullptr;
    if (!window) {
        delete content;
        return nullptr;
    }
    QWidget* focused = QApplication::focusWidget();
    auto* dialog = new InWindowDialog(window, content, dismissible);
    if (focused && focused->window() == window)
        dialog->m_returnFocus = focused;
    dialog->show();
    dialog->raise();
    content->setFocus(Qt::OtherFocusReason);
    if (QWidget* first = content->nextInFocusChain(); first && content->isAncestorOf(first))
        first->setFocus(Qt::TabFocusReason);
    return dialog;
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
        if (!d->m_finished && d->isVisible())
            open << d;  // children are kept in creation order: the last is on top
    return open;
}

InWindowDialog::InWindowDialog(QWidget* window, QWidget* content, bool dismissible)
    : QWidget(window), m_content(content), m_dismissible(dismissible)
{
    setObjectName(QStringLiteral("inWindowDialog"));
    setFocusPolicy(Qt::StrongFocus);
    content->setParent(this);
    content->setAutoFillBackground(true);
    content->show();
    window->installEventFilter(this);
    content->installEventFilter(this);
    place();
    WindowLayers::setLayer(this, WindowLayers::Dialog);
}

InWindowDialog::~InWindowDialog()
{
    if (!m_finished) {
        m_finished = true;
        emit finished(Rejected);
    }
}

void InWindowDialog::done(int result)
{
    if (m_finished)
        return;
    m_finished = true;
    // Before hiding: a hidden focus widget would leave the window with no focus at all.
    returnFocus();
    hide();
    emit finished(result);
    deleteLater();
}

void InWindowDialog::returnFocus()
{
    QWidget* focused = QApplication::focusWidget();
    if (focused && focused != this && !isAncestorOf(focused))
        return;  // the keyboard is already elsewhere
    const auto usable = [](QWidget* w) {
        if (!w || !w->isVisible() || !w->isEnabled() || w->focusPolicy() == Qt::NoFocus)
            return false;
        for (QWidget* p = w; p; p = p->parentWidget())
            if (auto* d = qobject_cast<InWindowDialog*>(p); d && d->m_finished)
                return false;
        return true;
    };
    if (usable(m_returnFocus)) {
        m_returnFocus->setFocus(Qt::OtherFocusReason);
        return;
    }
    QWidget* window = parentWidget();
    if (!window)
        return;
    if (InWindowDialog* below = topmost(window); below && below != this) {
        below->m_content->setFocus(Qt::OtherFocusReason);
        moveFocusWithin(below->m_content, nullptr, true);
        return;
    }
    // The first widget of the page shown that takes the keyboard (the frame itself takes it).
    for (QWidget* w = window->nextInFocusChain(); w && w != window; w = w->nextInFocusChain()) {
        if (qobject_cast<InWindowDialog*>(w) || !usable(w))
            continue;
        bool inDialog = false;
        for (QWidget* p = w->parentWidget(); p && !inDialog; p = p->parentWidget())
            inDialog = qobject_cast<InWindowDialog*>(p) != nullptr;
        if (!inDialog) {
            w->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    window->setFocus(Qt::OtherFocusReason);
}

void InWindowDialog::setContentSizer(std::function<QSize(QSize)> sizer)
{
    m_sizer = std::move(sizer);
    place();
}

void InWindowDialog::place()
{
    if (auto* window = parentWidget())
        setGeometry(window->rect());
    QSize size;
    if (m_sizer) {
        size = m_sizer(this->size()).boundedTo(this->size());
    } else {
        m_content->adjustSize();
        size = m_content->size().boundedTo(this->size() - QSize(32, 32));
    }
    m_content->resize(size);
    const qreal free = height() - size.height();
    m_content->move((width() - size.width()) / 2, qRound(free / 2 * (1 + m_verticalAlignment)));
}

void InWindowDialog::setVerticalAlignment(qreal alignment)
{
    m_verticalAlignment = qBound(-1.0, alignment, 1.0);
    place();
}

void InWindowDialog::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, 110));
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(tokens().surface);
    p.drawRoundedRect(m_content->geometry().adjusted(-1, -1, 1, 1), ThemeMetrics::dialogRadius,
                      ThemeMetrics::dialogRadius);
}

void InWindowDialog::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        if (m_dismissible)
            reject();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void InWindowDialog::mousePressEvent(QMouseEvent* event)
{
    if (m_dismissible && !m_content->geometry().contains(event->position().toPoint()))
        reject();
    event->accept();
}

bool InWindowDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    // Content that grows or shrinks (a list that filters) is placed again.
    if (watched == m_content && event->type() == QEvent::LayoutRequest)
        QMetaObject::invokeMethod(this, [this] { place(); }, Qt::QueuedConnection);
    return QWidget::eventFilter(watched, event);
}

bool InWindowDialog::focusNextPrevChild(bool next)
{
    if (m_finished)
        return QWidget::focusNextPrevChild(next);
    // Tab cycles inside the dialog: the focus never reaches the page underneath.
    return moveFocusWithin(m_content, focusWidget(), next);
}
