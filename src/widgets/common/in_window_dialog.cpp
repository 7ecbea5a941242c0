#include "widgets/common/in_window_dialog.h"

#include "widgets/theme/theme.h"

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
    auto* dialog = new InWindowDialog(window, content, dismissible);
    dialog->show();
    dialog->raise();
    content->setFocus(Qt::OtherFocusReason);
    if (QWidget* first = content->nextInFocusChain(); first && content->isAncestorOf(first))
        first->setFocus(Qt::TabFocusReason);
    return dialog;
}

InWindowDialog* InWindowDialog::topmost(QWidget* anchor)
{
    QWidget* window = anchor ? anchor->window() : nullptr;
    if (!window)
        return nullptr;
    InWindowDialog* top = nullptr;
    for (auto* d : window->findChildren<InWindowDialog*>(QString(), Qt::FindDirectChildrenOnly))
        if (!d->m_finished && d->isVisible())
            top = d;  // children are kept in creation order: the last is on top
    return top;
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
    place();
}

void InWindowDialog::done(int result)
{
    if (m_finished)
        return;
    m_finished = true;
    hide();
    emit finished(result);
    deleteLater();
}

void InWindowDialog::place()
{
    if (auto* window = parentWidget())
        setGeometry(window->rect());
    m_content->adjustSize();
    const QSize size = m_content->size().boundedTo(this->size() - QSize(32, 32));
    m_content->resize(size);
    m_content->move((width() - size.width()) / 2, (height() - size.height()) / 2);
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
    return QWidget::eventFilter(watched, event);
}

bool InWindowDialog::focusNextPrevChild(bool next)
{
    // Tab cycles inside the dialog: the focus never reaches the page underneath.
    QWidget* current = focusWidget();
    QWidget* w = current;
    for (int guard = 0; guard < 1000; ++guard) {
        w = next ? (w ? w->nextInFocusChain() : m_content) : (w ? w->previousInFocusChain() : m_content);
        if (!w || w == current)
            break;
        if (m_content->isAncestorOf(w) && w->isVisibleTo(this) && w->isEnabled() &&
            (w->focusPolicy() & Qt::TabFocus)) {
            w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    return true;
}
