#include "journey_client.h"
#include "page_routes.h"
#include "test_registry.h"

#include "widgets/common/in_window_dialog.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTabBar>
#include <QTextEdit>

using namespace Journey;

namespace {

// Whether `w` is a control a person presses, types into, drags or reaches with Tab.
bool isControl(QWidget* w)
{
    if (qobject_cast<QScrollBar*>(w))
        return false;  // the scroll area's own part; a screen reader reads its role and value
    if (auto* edit = qobject_cast<QPlainTextEdit*>(w))
        return !edit->isReadOnly() || (edit->focusPolicy() & Qt::TabFocus);
    if (auto* edit = qobject_cast<QTextEdit*>(w))
        return !edit->isReadOnly() || (edit->focusPolicy() & Qt::TabFocus);
    if (qobject_cast<QAbstractScrollArea*>(w))
        return false;  // a plain scrolled container: what it holds is checked one by one
    if (qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QComboBox*>(w) ||
        qobject_cast<QAbstractButton*>(w) || qobject_cast<QAbstractSlider*>(w))
        return true;
    if (w->testAttribute(Qt::WA_SetCursor) && w->cursor().shape() == Qt::PointingHandCursor)
        return true;
    // A line edit inside a combo box or spin box is named through its owner.
    if (qobject_cast<QAbstractSpinBox*>(w->parentWidget()) || qobject_cast<QComboBox*>(w->parentWidget()))
        return false;
    if (!(w->focusPolicy() & Qt::TabFocus) || qobject_cast<QTabBar*>(w))
        return false;
    // A container that takes the keyboard for its key bindings (the frame, a dialog's layer) is
    // not a control of its own; a dialog is checked apart.
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(w);
    const QAccessible::Role role = face ? face->role() : QAccessible::NoRole;
    return role != QAccessible::Client && role != QAccessible::Pane && role != QAccessible::Grouping &&
           role != QAccessible::Dialog && role != QAccessible::Window;
}

// What is wrong with the name a screen reader reads for `w`: "" when it says something.
QString nameFault(QWidget* w)
{
    const QString name = nameOf(w);
    if (name.isEmpty())
        return QStringLiteral("without a name");
    // A glyph ("×", "…", "+") read aloud tells nothing of what the control does.
    if (std::none_of(name.begin(), name.end(), [](QChar c) { return c.isLetterOrNumber(); }))
        return QStringLiteral("named only \"%1\"").arg(name);
    return {};
}

// The shown, enabled controls of every window that have no name that says what they do,
// described for the message.
int checkedControls = 0;

QStringList unnamedControls()
{
    QStringList out;
    for (QWidget* window : shownTopLevels()) {
        for (QWidget* w : window->findChildren<QWidget*>()) {
            if (!w->isVisible() || !w->isEnabled())
                continue;
            if (auto* bar = qobject_cast<QTabBar*>(w)) {
                for (int i = 0; i < bar->count(); ++i)
                    if (bar->isTabVisible(i) && bar->tabText(i).trimmed().isEmpty() &&
                        bar->accessibleTabName(i).trimmed().isEmpty())
                        out << QStringLiteral("tab %1 of %2 without a name").arg(i).arg(describe(bar));
                continue;
            }
            if (qobject_cast<InWindowDialog*>(w) && nameOf(w).isEmpty()) {
                out << describe(w) + QStringLiteral(" (a dialog) without a name");
                continue;
            }
            if (!isControl(w))
                continue;
            ++checkedControls;
            if (const QString fault = nameFault(w); !fault.isEmpty())
                out << describe(w) + u' ' + fault + QStringLiteral(" in ") + describe(w->parentWidget());
        }
    }
    out.removeDuplicates();
    return out;
}

}  // namespace

// Every control a person can press, type into or reach with Tab carries a name a screen reader
// reads (and that says what an icon-only control does), on the sign-in page, on the frame with
// answers and every card kind shown, and on every page, tab, settings section and dialog. The
// journeys find controls by these names too.
class NameJourneys : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(server.start());
        server.request("POST", QStringLiteral("/__dev/network/shown"), boost::json::object{{"shown", true}});
        QVERIFY(client.start(server));
    }

    void signInPage()
    {
        J_WAIT_SHOWN("Email address");
        const QStringList missing = unnamedControls();
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QStringLiteral("; "))));
    }

    void frameWithAnswers()
    {
        J_DO(client.signIn(server));
        server.request("POST", QStringLiteral("/__dev/network"), boost::json::object{{"sample", true}});
        J_DO(client.send(QStringLiteral("showcase")));
        J_DO(client.waitForAnswer());
        J_DO(client.send(QStringLiteral("card kinds")));
        J_DO(client.waitForAnswer());
        // The conversation builds only the rows near the view: every part of both answers is
        // looked at on the way up.
        QStringList missing = unnamedControls();
        J_FIND(list, "Conversation");
        QScrollBar* bar = scrollBarOf(list);
        QVERIFY(bar);
        for (int turn = 0; turn < 200 && bar->value() > bar->minimum(); ++turn) {
            wheel(list, 3);
            QCoreApplication::processEvents();
            missing << unnamedControls();
        }
        QCOMPARE(bar->value(), bar->minimum());
        missing.removeDuplicates();
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QStringLiteral("; "))));
    }

    void everyPage_data()
    {
        QTest::addColumn<QStringList>("route");
        for (const PageRoute& page : PageRoute::all())
            QTest::newRow(qPrintable(page.name)) << page.steps;
    }

    void everyPage()
    {
        QFETCH(QStringList, route);
        J_DO(PageRoute::open(client, route));
        J_DO(settle());
        checkedControls = 0;
        const QStringList missing = unnamedControls();
        qInfo("%d controls", checkedControls);
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QStringLiteral("; "))));
    }

    void cleanupTestCase() { J_DO(client.closeEverything()); }

private:
    // Waits until the page has loaded what it shows: no busy indicator left.
    void settle()
    {
        J_WAIT(!busy(), QStringLiteral("the page still shows a busy indicator"));
        QCoreApplication::processEvents();
    }

    static bool busy()
    {
        for (QWidget* window : shownTopLevels())
            for (QWidget* w : window->findChildren<QWidget*>())
                if (w->isVisible() && w->inherits("Spinner"))
                    return true;
        return false;
    }

    DevServer server;
    Client client;
};

LUMAQ_TEST(NameJourneys)
#include "tst_name_journeys.moc"
