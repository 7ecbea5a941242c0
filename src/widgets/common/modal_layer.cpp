#include "widgets/common/modal_layer.h"

#include "widgets/common/focus_trap.h"

#include <QKeyEvent>
#include <QPainter>

ModalLayer::ModalLayer(QWidget* parent, QWidget* content, bool dismissible)
    : QWidget(parent), m_content(nullptr), m_dismissible(dismissible)
{
    setFocusPolicy(Qt::StrongFocus);
    setContent(content);
    if (parent)
        parent->installEventFilter(this);
}

void ModalLayer::setContent(QWidget* content)
{
    m_content = content;
    if (content) {
        content->setParent(this);
        content->installEventFilter(this);
        content->show();
    }
}

ModalLayer::~ModalLayer()
{
    if (!m_finished) {
        m_finished = true;
        emit finished(Rejected);
    }
}

void ModalLayer::setScrim(const QColor& color)
{
    m_scrim = color;
    update();
}

void ModalLayer::done(int result)
{
    if (m_finished)
        return;
    m_finished = true;
    hide();
    emit finished(result);
    deleteLater();
}

void ModalLayer::relayout()
{
    if (m_placing)
        return;
    m_placing = true;
    if (auto* parent = parentWidget())
        setGeometry(parent->rect());
    placeContent();
    m_placing = false;
    update();
}

void ModalLayer::focusFirst()
{
    setFocus(Qt::OtherFocusReason);
    if (!m_content)
        return;
    if (QWidget* first = m_content->nextInFocusChain(); first && m_content->isAncestorOf(first))
        first->setFocus(Qt::TabFocusReason);
}

void ModalLayer::paintUnderContent(QPainter&)
{
}

void ModalLayer::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), m_scrim);
    paintUnderContent(p);
}

void ModalLayer::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        if (m_dismissible)
            reject();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ModalLayer::mousePressEvent(QMouseEvent* event)
{
    if (m_dismissible && (!m_content || !m_content->geometry().contains(event->position().toPoint())))
        reject();
    event->accept();
}

bool ModalLayer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        relayout();
    // Content that grows or shrinks (a list that filters) is placed again.
    if (watched == m_content && event->type() == QEvent::LayoutRequest)
        QMetaObject::invokeMethod(this, [this] { relayout(); }, Qt::QueuedConnection);
    return QWidget::eventFilter(watched, event);
}

bool ModalLayer::focusNextPrevChild(bool next)
{
    // Tab cycles inside the content: the focus never reaches what lies underneath.
    if (!m_content)
        return true;
    return moveFocusWithin(m_content, focusWidget(), next);
}
