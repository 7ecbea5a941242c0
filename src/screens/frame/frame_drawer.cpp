#include "screens/frame/frame_drawer.h"

#include "widgets/common/focus_trap.h"
#include "widgets/theme/theme.h"

#include <QKeyEvent>
#include <QPainter>

FrameDrawer::FrameDrawer(int panelWidth, QWidget* frame) : QWidget(frame), m_panelWidth(panelWidth)
{
    setObjectName(QStringLiteral("frameDrawer"));
    setFocusPolicy(Qt::StrongFocus);
    frame->installEventFilter(this);
    hide();
}

void FrameDrawer::open(QWidget* panel)
{
    if (m_panel)
        close();
    m_panel = panel;
    panel->setParent(this);
    panel->setAutoFillBackground(true);
    place();
    panel->show();
    show();
    raise();
    setFocus(Qt::OtherFocusReason);
    if (QWidget* first = panel->nextInFocusChain(); first && panel->isAncestorOf(first))
        first->setFocus(Qt::TabFocusReason);
    emit openChanged(true);
}

void FrameDrawer::close()
{
    if (!m_panel)
        return;
    QWidget* panel = m_panel;
    m_panel = nullptr;
    hide();
    panel->hide();
    panel->deleteLater();
    emit openChanged(false);
}

void FrameDrawer::place()
{
    if (auto* frame = parentWidget())
        setGeometry(frame->rect());
    if (m_panel)
        m_panel->setGeometry(0, 0, std::min(m_panelWidth, width()), height());
}

void FrameDrawer::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, 90));
    if (m_panel)
        p.fillRect(m_panel->geometry(), tokens().sidePanel);
}

void FrameDrawer::mousePressEvent(QMouseEvent* event)
{
    if (!m_panel || !m_panel->geometry().contains(event->position().toPoint()))
        close();
    event->accept();
}

void FrameDrawer::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool FrameDrawer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    return QWidget::eventFilter(watched, event);
}

bool FrameDrawer::focusNextPrevChild(bool next)
{
    if (!m_panel)
        return QWidget::focusNextPrevChild(next);
    return moveFocusWithin(m_panel, focusWidget(), next);
}
