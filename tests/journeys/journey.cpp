#include "journey.h"
#include "desktop_run.h"

#include "widgets/common/in_window_dialog.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTabBar>
#include <QWheelEvent>
#include <QWindow>
#include <QtTest/qtestspontaneevent.h>
#include <algorithm>

namespace Journey {

namespace {

QWindow* handleOf(QWidget* widget)
{
    QWidget* top = widget->window();
    return top ? top->windowHandle() : nullptr;
}

// `local` in `widget`, in the coordinates of its window.
QPoint inWindow(QWidget* widget, QPoint local)
{
    return widget->mapTo(widget->window(), local.isNull() ? widget->rect().center() : local);
}

bool readingOrder(QWidget* a, QWidget* b)
{
    const QPoint pa = a->mapToGlobal(QPoint(0, 0)), pb = b->mapToGlobal(QPoint(0, 0));
    return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
}

// How high the layer holding `widget` lies: popups above dialogs above the page.
int layerOf(QWidget* widget)
{
    if (widget->window()->windowType() == Qt::Popup)
        return 1'000'000;
    int layer = 0;
    const QList<InWindowDialog*> dialogs = InWindowDialog::shown(widget);
    for (int i = 0; i < dialogs.size(); ++i)
        if (dialogs[i]->isAncestorOf(widget))
            layer = i + 1;
    return layer;
}

}  // namespace

QList<QWidget*> shownTopLevels()
{
    QList<QWidget*> windows, popups;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible() || w->inherits("QTipLabel"))
            continue;
        (w->windowType() == Qt::Popup ? popups : windows) << w;
    }
    return windows + popups;
}

QString nameOf(QWidget* widget)
{
    if (!widget)
        return {};
    if (QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget))
        return face->text(QAccessible::Name).trimmed();
    return widget->accessibleName().trimmed();
}

QList<QWidget*> allNamed(const QString& name)
{
    QList<QWidget*> found;
    for (QWidget* window : shownTopLevels()) {
        QList<QWidget*> here;
        if (nameOf(window) == name)
            here << window;
        for (QWidget* w : window->findChildren<QWidget*>())
            if (w->isVisible() && nameOf(w) == name)
                here << w;
        std::stable_sort(here.begin(), here.end(), readingOrder);
        found << here;
    }
    return found;
}

QWidget* find(const QString& name, QWidget* within)
{
    QWidget* best = nullptr;
    int bestRank = -1;
    int bestLayer = -1;
    for (QWidget* w : allNamed(name)) {
        if (within && w != within && !within->isAncestorOf(w))
            continue;
        // A control that can be pressed wins over text that reads as the same words (a row's
        // description "Add number"), which wins over what cannot be reached; then the higher
        // layer; then the later in reading order (the lower on screen).
        const QAccessibleInterface* face = QAccessible::queryAccessibleInterface(w);
        const bool text = face && face->role() == QAccessible::StaticText;
        const int rank = whyNotReachable(w).isEmpty() ? (text ? 1 : 2) : 0;
        const int layer = layerOf(w);
        if (!best || rank > bestRank || (rank == bestRank && layer >= bestLayer)) {
            best = w;
            bestRank = rank;
            bestLayer = layer;
        }
    }
    return best;
}

QWidget* widgetUnder(QWidget* widget, QPoint local)
{
    QWidget* top = widget->window();
    const QPoint at = inWindow(widget, local);
    QWidget* hit = top->childAt(at);
    return hit ? hit : top;
}

QString whyNotReachable(QWidget* widget)
{
    if (!widget->isVisible())
        return QStringLiteral("is not shown");
    if (!widget->isEnabled())
        return QStringLiteral("is disabled");
    QWidget* top = widget->window();
    const QPoint at = inWindow(widget, {});
    if (!top->rect().contains(at))
        return QStringLiteral("is outside its window");
    // Clipped by a scrolled view: its centre lies outside an ancestor.
    for (QWidget* p = widget->parentWidget(); p && p != top; p = p->parentWidget())
        if (!p->rect().contains(widget->mapTo(p, widget->rect().center())))
            return QStringLiteral("is scrolled out of view (outside %1)").arg(describe(p));
    QWidget* hit = widgetUnder(widget, {});
    if (hit != widget && !widget->isAncestorOf(hit))
        return QStringLiteral("is covered by %1").arg(describe(hit));
    return {};
}

void click(QWidget* widget, QPoint local, Qt::KeyboardModifiers modifiers)
{
    QWindow* window = handleOf(widget);
    QTEST_ASSERT(window);
    QPoint at = inWindow(widget, local);
    QPointer<QWidget> target(widget);
    QWidget* top = widget->window();
    // A click activates its window, as a window manager makes it. Offscreen nothing does, and a
    // window of its own that came and went meanwhile (a tooltip woken by a slow hover) leaves no
    // window active: the click would give the keyboard to nothing.
    if (top->windowType() != Qt::Popup && !QApplication::activePopupWidget() && !top->isActiveWindow()) {
        top->activateWindow();
        (void)QTest::qWaitForWindowActive(top);
    }
    QTest::mouseMove(window, at);
    // The move lets waiting events run, and a relayout among them can move the control (the
    // list following a reply's end): the click lands where the control is now, as a person's
    // does. A control taken off the window meanwhile (a reply replaced it) is clicked where it
    // was, where its successor usually stands.
    if (target && target->isVisible() && target->window() == top)
        at = inWindow(target, local);
    QTest::mouseClick(window, Qt::LeftButton, modifiers, at);
}

void hover(QWidget* widget, QPoint local)
{
    QWindow* window = handleOf(widget);
    QTEST_ASSERT(window);
    QTest::mouseMove(window, inWindow(widget, local));
    QCoreApplication::processEvents();
}

void drag(QWidget* widget, QPoint from, QPoint to)
{
    QWindow* window = handleOf(widget);
    QTEST_ASSERT(window);
    const QPoint a = inWindow(widget, from), b = inWindow(widget, to);
    QTest::mouseMove(window, a);
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, a);
    constexpr int steps = 6;
    for (int i = 1; i <= steps; ++i)
        QTest::mouseMove(window, a + (b - a) * i / steps);
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, b);
}

void wheel(QWidget* widget, int notches, QPoint local)
{
    // What the window system does with a wheel turn: the widget under the pointer gets it, and
    // it travels up to the first ancestor that takes it.
    const QPoint at = local.isNull() ? widget->rect().center() : local;
    QWidget* target = widgetUnder(widget, at);
    const QPoint global = widget->mapToGlobal(at);
    QWheelEvent event(target->mapFromGlobal(QPointF(global)), QPointF(global), QPoint(), QPoint(0, 120 * notches),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&event);
    QApplication::instance()->notify(target, &event);
    QCoreApplication::processEvents();
}

namespace {

// The window a key press goes to. Offscreen, a closing dialog or popup menu can leave no window
// with focus for a while (a window manager would hand it back at once): the key goes where a
// person's would, to the topmost window.
QWindow* keyWindow()
{
    QWindow* window = QGuiApplication::focusWindow();
    if (!window) {
        if (const QList<QWidget*> shown = shownTopLevels(); !shown.isEmpty()) {
            QWidget* top = shown.last();
            if (top->windowType() != Qt::Popup) {
                top->activateWindow();
                static_cast<void>(QTest::qWaitForWindowActive(top));  // sent to it either way
            }
            window = top->windowHandle();
        }
    }
    QTEST_ASSERT(window);
    return window;
}

}  // namespace

namespace {
// While a screen reader listens on the bus (a class on a private display), Qt's bridge holds each
// key until the bus has answered for it: a key is waited for until the window has it, as a
// person's key is there before the next one is pressed and before anything is looked at.
void keysHandedOn()
{
    if (PrivateDesktop::inChild() && QAccessible::isActive() && !PrivateDesktop::keysHandedOn())
        qWarning("a key was still held by the accessibility bridge after ten seconds");
}
}  // namespace

void key(int key, Qt::KeyboardModifiers modifiers)
{
    QWindow* window = keyWindow();
    QString text;
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        text = QStringLiteral("\r");
    else if (key == Qt::Key_Tab && !(modifiers & (Qt::ControlModifier | Qt::AltModifier)))
        text = QStringLiteral("\t");  // what a keyboard's Tab types, which a text field takes
    else if (key == Qt::Key_Space)
        text = QStringLiteral(" ");
    else if (key >= Qt::Key_0 && key <= Qt::Key_9 && !(modifiers & (Qt::ControlModifier | Qt::AltModifier)))
        text = QChar(key);
    {
        const KeyCopiesOfTheBridge copies;
        QTest::sendKeyEvent(QTest::Click, window, Qt::Key(key), text, modifiers);
    }
    keysHandedOn();
}

void type(const QString& text)
{
    for (const QChar c : text) {
        QWindow* window = keyWindow();
        if (c == u'\n') {
            key(Qt::Key_Return);
            continue;
        }
        const char16_t u = c.toUpper().unicode();
        const Qt::Key code = u < 0x80 ? Qt::Key(u) : Qt::Key_unknown;
        const Qt::KeyboardModifiers shift = c.isUpper() ? Qt::ShiftModifier : Qt::NoModifier;
        const KeyCopiesOfTheBridge copies;
        QTest::sendKeyEvent(QTest::Click, window, code, QString(c), shift);
    }
    keysHandedOn();
}

void backToChat()
{
    for (int guard = 0; guard < 6 && find(QStringLiteral("Back")); ++guard) {
        click(find(QStringLiteral("Back")));
        QCoreApplication::processEvents();
    }
    J_WAIT_SHOWN("Message");
}

void openPageTab(int tab)
{
    const auto shownStrip = []() -> QTabBar* {
        for (QWidget* window : shownTopLevels())
            for (auto* bar : window->findChildren<QTabBar*>(QStringLiteral("pageTabs")))
                if (bar->isVisible())
                    return bar;
        return nullptr;
    };
    QTabBar* bar = nullptr;
    J_WAIT((bar = shownStrip()) && bar->count() > tab,
           QStringLiteral("the page shown has no tab strip with a tab %1").arg(tab));
    bar->ensurePolished();
    click(bar, bar->tabRect(tab).center());
    J_WAIT(bar->currentIndex() == tab, QStringLiteral("a click on tab %1 did not open it").arg(tab));
}

QWidget* focused()
{
    return QApplication::focusWidget();
}

QString focusedName()
{
    return focused() ? nameOf(focused()) : QString();
}

QString describe(QWidget* widget)
{
    if (!widget)
        return QStringLiteral("nothing");
    const QString name = nameOf(widget);
    QString text = QString::fromLatin1(widget->metaObject()->className());
    if (!widget->objectName().isEmpty())
        text += u'#' + widget->objectName();
    if (!name.isEmpty())
        text += QStringLiteral(" \"") + name + u'"';
    return text;
}

QMenu* openMenu()
{
    QMenu* top = nullptr;
    for (QWidget* w : shownTopLevels())
        if (auto* menu = qobject_cast<QMenu*>(w))
            top = menu;
    return top;
}

namespace {
// A menu entry's text as shown: "&" marks a shortcut, "&&" is a shown "&".
QString shownMenuText(QString text)
{
    text.replace(QStringLiteral("&&"), QChar(0x1));
    text.remove(u'&');
    return text.replace(QChar(0x1), u'&');
}
}  // namespace

QAction* menuEntry(const QString& text)
{
    QMenu* menu = openMenu();
    if (!menu)
        return nullptr;
    for (QAction* a : menu->actions())
        if (!a->isSeparator() && a->isVisible() && shownMenuText(a->text()) == text)
            return a;
    return nullptr;
}

QStringList menuEntries()
{
    QStringList texts;
    if (QMenu* menu = openMenu())
        for (QAction* a : menu->actions())
            if (!a->isSeparator() && a->isVisible())
                texts << shownMenuText(a->text());
    return texts;
}

QScrollBar* scrollBarOf(QWidget* scrollArea)
{
    for (QWidget* w = scrollArea; w; w = w->parentWidget())
        if (auto* area = qobject_cast<QAbstractScrollArea*>(w))
            return area->verticalScrollBar();
    return nullptr;
}

QRect handleOf(QScrollBar* bar)
{
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.subControls = QStyle::SC_All;
    option.orientation = bar->orientation();
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = bar->sliderPosition();
    option.sliderValue = bar->value();
    option.singleStep = bar->singleStep();
    option.pageStep = bar->pageStep();
    option.upsideDown = bar->invertedAppearance();
    return bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar);
}

QByteArray notShown(const QString& name)
{
    QStringList seen;
    for (QWidget* window : shownTopLevels())
        seen << describe(window);
    return QStringLiteral("no control named \"%1\" is shown (windows: %2)")
        .arg(name, seen.join(QStringLiteral(", ")))
        .toUtf8();
}

QByteArray notUsable(const QString& name, QWidget* widget)
{
    return QStringLiteral("the control \"%1\" %2").arg(name, whyNotReachable(widget)).toUtf8();
}

QByteArray notPressable(const QString& name)
{
    QWidget* found = find(name);
    return found ? notUsable(name, found) : notShown(name);
}

}  // namespace Journey
