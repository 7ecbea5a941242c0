#include "widgets/common/modal_layer.h"

#include "widgets/common/focus_home.h"
#include "widgets/common/focus_trap.h"
#include "widgets/common/screen_reader.h"
#include "widgets/common/typed_text.h"
#include "widgets/theme/keyboard_feel.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>

ModalLayer::ModalLayer(QWidget* parent, QWidget* content, bool dismissible)
    : QWidget(parent), m_content(nullptr), m_dismissible(dismissible)
{
    // Tab stops here when the content has nowhere to stop; a click on the scrim or on the card
    // around the content leaves the keyboard where it was (in the field being typed into).
    setFocusPolicy(Qt::TabFocus);
    // A screen reader tells the person they are in a dialog, named by its title.
    ScreenReader::setRole(this, QAccessible::Dialog);
    if (QWidget* focused = QApplication::focusWidget(); focused && parent && focused->window() == parent->window())
        m_returnFocus = FocusHome::Opener(focused);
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
    // Before hiding: a hidden focus widget would leave the window with no focus at all.
    returnFocus();
    hide();
    emit finished(result);
    deleteLater();
}

bool ModalLayer::dismiss()
{
    if (!m_dismissible || m_finished)
        return false;
    if (TypedText::heldWithin(m_content)) {
        TypedText::sayKept(this);
        return false;
    }
    reject();
    return true;
}

void ModalLayer::returnFocus()
{
    QWidget* focused = QApplication::focusWidget();
    if (focused && focused != this && !isAncestorOf(focused))
        return;  // the keyboard is already elsewhere
    const auto inFinishedLayer = [](QWidget* w) {
        for (QWidget* p = w; p; p = p->parentWidget())
            if (auto* layer = qobject_cast<ModalLayer*>(p); layer && layer->m_finished)
                return true;
        return false;
    };
    const auto shown = [&](QWidget* w) { return w && w->isVisible() && w->isEnabled() && !inFinishedLayer(w); };
    // What had the keyboard gets it back, whether Tab stops there or not (the frame holds it for
    // its key bindings); anything else only if Tab would stop there, never a container that
    // merely takes a click.
    const auto usable = [&](QWidget* w) { return shown(w) && (w->focusPolicy() & Qt::TabFocus); };
    QWidget* parent = parentWidget();
    if (QWidget* back = m_returnFocus.find(parent); shown(back)) {
        back->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (!parent)
        return;
    // The layer now on top (siblings are kept in creation order: the last is on top).
    ModalLayer* below = nullptr;
    for (auto* layer : parent->findChildren<ModalLayer*>(QString(), Qt::FindDirectChildrenOnly))
        if (layer != this && !layer->m_finished && layer->isVisible())
            below = layer;
    if (below) {
        below->focusFirst();
        return;
    }
    // Where the person acts next on the page shown (the composer in the chat).
    if (FocusHome::restore(parent))
        return;
    // The first widget of the page shown that takes the keyboard (the frame itself takes it).
    for (QWidget* w = parent->nextInFocusChain(); w && w != parent; w = w->nextInFocusChain()) {
        if (!usable(w) || !parent->isAncestorOf(w))
            continue;
        bool inLayer = false;
        for (QWidget* p = w; p && p != parent && !inLayer; p = p->parentWidget())
            inLayer = qobject_cast<ModalLayer*>(p) != nullptr;
        if (!inLayer) {
            w->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    parent->setFocus(Qt::OtherFocusReason);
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
    // Content that is itself a field (or names one as its focus proxy) takes the keyboard; else
    // its first widget that Tab would reach (not merely the first in the chain: that is often
    // the title, which takes no keys, and what the person then types goes nowhere); else the
    // layer itself. Straight there: a screen reader hears the keyboard arrive once.
    // A field opened on text takes the keyboard at the end of it.
    QWidget* target = nullptr;
    if (m_content && (m_content->focusPolicy() != Qt::NoFocus || m_content->focusProxy())) {
        target = m_content;
    } else if (m_content) {
        for (QWidget* w : KeyboardFeel::tabStopsInLayoutOrder(m_content))
            if (w->isEnabled()) {
                target = w;
                break;
            }
    }
    if (!target) {
        setFocus(Qt::OtherFocusReason);
        return;
    }
    target->setFocus(target == m_content ? Qt::OtherFocusReason : Qt::TabFocusReason);
    TypedText::caretToEnd(target->focusProxy() ? target->focusProxy() : target);
}

void ModalLayer::paintUnderContent(QPainter&) {}

void ModalLayer::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), m_scrim);
    paintUnderContent(p);
}

void ModalLayer::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        dismiss();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ModalLayer::mousePressEvent(QMouseEvent* event)
{
    if (!m_content || !m_content->geometry().contains(event->position().toPoint()))
        dismiss();
    event->accept();
}

void ModalLayer::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The second press of a double click whose first press opened this layer (a button that
    // answers at once, under the same pointer): it was never meant for the scrim, and would close
    // what the person is about to see. A first press on the scrim has already closed the layer.
    event->accept();
}

bool ModalLayer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        relayout();
    // Content that grows or shrinks (a list that filters) is placed again.
    if (watched == m_content && event->type() == QEvent::LayoutRequest)
        QMetaObject::invokeMethod(
            this, [this] { relayout(); }, Qt::QueuedConnection);
    return QWidget::eventFilter(watched, event);
}

bool ModalLayer::focusNextPrevChild(bool next)
{
    if (m_finished)
        return QWidget::focusNextPrevChild(next);
    // Tab cycles inside the content: the focus never reaches what lies underneath.
    if (!m_content)
        return true;
    return moveFocusWithin(m_content, focusWidget(), next);
}
