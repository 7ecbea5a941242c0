#include "widgets/common/in_window_dialog.h"

#include "widgets/common/focus_trap.h"
#include "widgets/common/window_layers.h"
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
    // Tab cycles inside the dialog: the focus never reaches the page underneath.
    return moveFocusWithin(m_content, focusWidget(), next);
}
