/*
 * Drives the dashboard page end to end against a development server, and checks the pure functions
 * that order its cells and judge staleness. A test plants a document or a failure on the server,
 * then builds a PageFixture, whose page starts loading by itself, so planting has to come first.
 * From there it waits on the page's state, acts with mouse, keys or a reload, and reads the result
 * from named child widgets or from the server's request log. The server runs for the life of the
 * test object and is reset between tests, because the request counts expect an empty log. Chart
 * timings are shared by the tests and stand at zero except while the transition itself is under
 * test. A second class renders the same page to image files.
 */
#include "screenshots.h"
#include "json_literal.h"
#include "state_fixture.h"
#include "test_registry.h"

#include "api/timings.h"
#include "screens/dashboard/dashboard_screen.h"
#include "widgets/charts/dash_charts.h"
#include "widgets/common/page_stack.h"
#include "widgets/common/part_walk.h"
#include "widgets/common/chip.h"
#include "widgets/common/clickable_row.h"
#include "widgets/common/controls.h"
#include "widgets/common/icons.h"
#include "widgets/dashboard/dash_sections.h"
#include "widgets/dashboard/dashboard_layout.h"

#include <QAccessible>
#include <QApplication>
#include <QLayout>
#include <QRegularExpression>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QVariantAnimation>

#include <algorithm>

namespace {

// A dashboard with a hero (its running totals), monthly bars and a breakdown, from `scale`.
boost::json::object chartsDocument(int scale)
{
    // Multiplies plain numbers, so the line's values end up in the document as they are: 420 with
    // a scale of 2 is sent as 840.
    auto times = [scale](std::initializer_list<int> values) {
        boost::json::array out;
        for (int v : values)
            out.push_back(v * scale);
        return out;
    };
    // The kind doubles as the section's title, since the tests find sections by kind and object
    // name.
    auto section = [](const char* kind, boost::json::object payload) {
        return boost::json::object{{"kind", kind}, {"title", kind}, {"payload", std::move(payload)}};
    };
    boost::json::object journey{{"days", boost::json::array{1, 2, 3, 4}},
                                {"this", times({100, 250, 300, 420})},
                                {"last", times({80, 200, 260, 300})}};
    boost::json::array months;
    // The increment stands in the first entry and the label reads the result; a braced list is
    // evaluated left to right, so both carry the same number. The first round gives "2026-01" and
    // "M1". The fixed "0" before the digit holds for up to nine months.
    int i = 0;
    for (int paise : {300000, 420000, 380000})
        months.push_back(boost::json::object{{"ym", "2026-0" + std::to_string(++i)},
                                             {"label", "M" + std::to_string(i)},
                                             {"spent_paise", paise * scale}});
    boost::json::array slices;
    // Only the middle slice follows the scale. If the three grew together, their shares would stay
    // the same and the donut would have nothing to move: 50000, 30000, 20000 is 50, 30 and 20
    // percent at scale 1, while scale 2 makes the middle slice the largest with 60000. Its name
    // holds the amount, so that changes too.
    for (int paise : {50000, 30000 * scale, 20000})
        slices.push_back(boost::json::object{{"name", "Shop " + std::to_string(paise)}, {"paise", paise}});
    return {{"has_data", true},
            {"sections",
             boost::json::array{section("hero", {{"spent", "₹4,200"}, {"journey", journey}}),
                                section("monthly", {{"months", months}}), section("breakdown", {{"slices", slices}})}}};
}

// A chart drawn on its own at a size, for comparing with one on the page.
QImage drawn(QWidget& chart, QSize size)
{
    // The size stays on the widget afterwards, so a chart taken from the page keeps it until its
    // layout next runs.
    chart.resize(size);
    QImage image(size, QImage::Format_ARGB32);
    // A new QImage holds uninitialised pixels; without the fill, two identical drawings could
    // compare as different.
    image.fill(Qt::transparent);
    // Only DrawChildren is passed, which leaves out the window background. A chart inside the page
    // and a chart without a parent can then be compared pixel by pixel.
    chart.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Replaces what the server answers for one category. It takes effect at the next load, so call it
// before building a PageFixture or before calling load() on a page that is already open.
void setDashboard(DevServer& server, const QString& category, const boost::json::value& document,
                  bool rewriteStaysStale = false)
{
    server.request("POST", QStringLiteral("/__dev/dashboard"),
                   boost::json::object{{"category", category.toStdString()},
                                       {"document", document},
                                       {"rewrite_stays_stale", rewriteStaysStale}});
}

// An empty dashboard whose hint runs over several lines of its column, with a few questions.
boost::json::object longEmptyDocument()
{
    // The prompts carry a label and no prompt text, the case in which a chip asks its label.
    return {{"icon", "💰"},
            {"title", "Money"},
            {"has_data", false},
            {"empty_hint", "Connect your bank, upload a statement or forward the mails of your cards and loans, and "
                           "the dashboard fills itself in: what came in, what went out and what is due next."},
            {"prompts", boost::json::array{boost::json::object{{"label", "Connect my bank"}},
                                           boost::json::object{{"label", "Upload a statement"}},
                                           boost::json::object{{"label", "What do I owe this month?"}}}}};
}

// Looks for the text as a plain run of bytes in the raw request bodies, without parsing them. Pass
// text that JSON writes unchanged: a quote or a line break would be escaped in the body and not be
// found.
bool bodyMentions(DevServer& server, const QString& text)
{
    const std::string wanted = text.toStdString();
    for (const auto& entry : server.requestLog())
        if (std::string_view(entry.at("body").as_string()).find(wanted) != std::string_view::npos)
            return true;
    return false;
}

// A dashboard page on a signed-in state, pushed on a page stack of its own, 1200 wide (three
// columns) unless told otherwise.
struct PageFixture {
    // Signing in comes before the screen is made, since the screen gets the signed-in state. The
    // stack has its width before the push, so the page is laid out for the wanted number of
    // columns from the start.
    PageFixture(DevServer& server, const QString& category, int width = 1200) : state(server)
    {
        state.signIn(server);
        stack = std::make_unique<PageStack>();
        stack->resize(width, 900);
        stack->setHome(new QWidget);
        page = new DashboardScreen(*state.state, category);
        stack->push(page);
        stack->show();
    }
    // Waits until the first load has ended and every cell is built.
    bool loaded()
    {
        // Waits for the load to end, not to succeed: a page showing its error also counts as
        // loaded. The page pointer is tested on each try because a page can close and be deleted
        // while the event loop runs.
        if (!QTest::qWaitFor([&] { return page && !page->isLoading(); }, 10'000))
            return false;
        // Cells are built after the document has arrived, so a finished load alone does not mean
        // that the widgets exist. A rewrite of the overview is not waited for; tests that need its
        // result wait for it themselves.
        return QTest::qWaitFor([&] { return page && page->pendingCells() == 0; }, 10'000);
    }
    // Gives the first child with that name and type, or null when there is none or the page is
    // gone. Look widgets up again after a reload or a click rather than keeping the pointer, as
    // cells may have been rebuilt.
    template <typename T = QWidget>
    T* find(const QString& name) const
    {
        return page ? page->findChild<T*>(name) : nullptr;
    }

    // Members are destroyed in reverse order, so the stack goes before the state that its page
    // refers to. Keep the state declared first.
    StateFixture state;
    std::unique_ptr<PageStack> stack;
    QPointer<DashboardScreen> page;
};

// Lists the cells in grid order. A section cell names its kind in a property, the to-do card is
// known by its object name, and a cell with another name counts as the overview. A page without a
// grid gives an empty list.
QStringList cellKinds(DashboardScreen* page)
{
    QStringList kinds;
    DashGrid* grid = page->grid();
    for (int i = 0; grid && i < grid->cellCount(); ++i) {
        QWidget* cell = grid->cell(i);
        const QString kind = cell->property("sectionKind").toString();
        kinds << (cell->objectName() == u"sectionCell" ? kind
                  : cell->objectName() == u"todoCard"  ? QStringLiteral("todo")
                                                       : QStringLiteral("overview"));
    }
    return kinds;
}

}  // namespace

// The dashboard page against the development back end: loading, the one rewrite of a stale
// overview, failures, the empty dashboard, the order of the cells and questions sent to the chat.
class DashboardPageTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(server.start());
        // With no duration, charts stand at their final drawing at once and the tests need not
        // wait for them. The one test that raises these values sets them back to zero.
        Timings::current().dashChartMs = 0;
        Timings::current().dashDonutMs = 0;
    }
    // Runs before each test function and each data row, so request counts start from nothing and
    // neither a planted document nor a planned failure leaks into the next row.
    void init() { server.reset(); }

    void shoppingDashboardShowsEverySectionKind()
    {
        PageFixture f(server, QStringLiteral("shopping"));
        QVERIFY(f.loaded());
        QCOMPARE(f.page->title(), QStringLiteral("🛒  Shopping"));
        // The to-dos and the overview stand behind the leading source, hero and compare cells, and
        // the remaining sections follow them.
        QCOMPARE(cellKinds(f.page),
                 (QStringList{"source", "hero", "compare", "todo", "overview", "monthly", "breakdown", "items",
                              "reorder", "pattern", "quality", "insights", "list"}));
        QCOMPARE(f.page->grid()->columns(), 3);
        // Once rewritten, the overview is no longer stale and its own three actions are the to-dos.
        QVERIFY(QTest::qWaitFor([&] { return !f.find(QStringLiteral("overviewRewriting")); }, 10'000));
        // The rewritten overview brings cells to build again, so the earlier loaded() is not
        // enough before counting the action rows.
        QVERIFY(QTest::qWaitFor([&] { return f.page->pendingCells() == 0; }, 10'000));
        QCOMPARE(f.page->findChildren<ClickableSurface*>(QStringLiteral("actionRow")).size(), 3);
        auto* amount = f.find<QLabel>(QStringLiteral("hero-amount"));
        QVERIFY(amount);
        QCOMPARE(amount->text(), QStringLiteral("₹18,420"));
        // The list falls back to the card renderer, cut to six rows in a dense grid.
        QVERIFY(f.page->findChildren<CardSection*>().size() == 1);
        // Labels show text that comes from the server. With QLabel's default format, text that
        // looks like markup would be rendered as such; plain text shows it as written.
        for (QWidget* w : f.page->findChildren<QWidget*>())
            if (auto* label = qobject_cast<QLabel*>(w); label && !label->text().isEmpty())
                QCOMPARE(label->textFormat(), Qt::PlainText);
    }

    // What a screen reader and the keyboard find on the shopping dashboard: the sections' sentences
    // as text, the months as a tab list whose tabs the arrows move through, and each chart a Tab
    // stop whose parts the arrows walk, each read with its label and value.
    void shoppingDashboardReadsAndWalksWithTheKeys()
    {
        PageFixture f(server, QStringLiteral("shopping"));
        QVERIFY(f.loaded());
        QVERIFY(QTest::qWaitFor([&] { return !f.find(QStringLiteral("overviewRewriting")); }, 10'000));
        QVERIFY(QTest::qWaitFor([&] { return f.page->pendingCells() == 0; }, 10'000));
        // Qt reports a focus widget only while the window is active, so the checks on focus
        // further down depend on this wait.
        f.stack->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.stack.get()));

        struct Read {
            QAccessible::Role role;
            QString name;
        };
        std::vector<Read> tree;
        // The lambda receives itself as an argument because it cannot name itself, and its return
        // type is spelled out for the recursive call. The tree is recorded parent first. The depth
        // limit of 40 ends the walk even if an element were to lead back to one of its ancestors.
        const auto walk = [&tree](const auto& self, QAccessibleInterface* face, int depth) -> void {
            if (!face || depth > 40)
                return;
            tree.push_back({face->role(), face->text(QAccessible::Name)});
            for (int i = 0; i < face->childCount(); ++i)
                self(self, face->child(i), depth + 1);
        };
        walk(walk, QAccessible::queryAccessibleInterface(f.page), 0);
        // Compares the start of the name only, so a sentence may go on with text that the test
        // does not fix.
        const auto heard = [&tree](QAccessible::Role role, const QString& start) {
            return std::any_of(tree.begin(), tree.end(),
                               [&](const Read& r) { return r.role == role && r.name.startsWith(start); });
        };
        for (const QString& sentence : {QStringLiteral("Rewritten today: "),
                                        QStringLiteral("Weekends carry most of it: two big grocery runs on Saturdays."),
                                        QStringLiteral("Two grocery apps take more than half.")})
            QVERIFY2(heard(QAccessible::StaticText, sentence), qPrintable(sentence));
        QVERIFY(heard(QAccessible::PageTabList, QStringLiteral("Months")));

        // The months: one Tab stop, the current month's tab, selected; Right moves to the next.
        QList<QWidget*> tabs;
        // The chips share one Tab stop: the current month alone accepts Tab focus, and the arrow
        // keys reach the others.
        for (QWidget* chip : f.page->findChildren<QWidget*>(QStringLiteral("month-chip")))
            if (chip->focusPolicy() & Qt::TabFocus)
                tabs << chip;
        QCOMPARE(tabs.size(), 1);
        QAccessibleInterface* tab = QAccessible::queryAccessibleInterface(tabs.first());
        QCOMPARE(tab->role(), QAccessible::PageTab);
        QVERIFY(tab->state().selected);
        QVERIFY2(tab->text(QAccessible::Name).contains(u'₹'), qPrintable(tab->text(QAccessible::Name)));
        const QList<QWidget*> chips = f.page->findChildren<QWidget*>(QStringLiteral("month-chip"));
        // The step goes right unless the current month is the last chip, where it goes left. With
        // six chips and index 5 current, 5 + 1 is not below 6, so Left is pressed and chip 4
        // expected. The document has to hold at least two months for either neighbour to exist.
        const qsizetype current = chips.indexOf(tabs.first());
        tabs.first()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(tabs.first(), current + 1 < chips.size() ? Qt::Key_Right : Qt::Key_Left);
        QWidget* moved = chips.at(current + 1 < chips.size() ? current + 1 : current - 1);
        QCOMPARE(QApplication::focusWidget(), moved);
        // The Tab stop moves along with the focus: the chip just reached gains it and the one left
        // behind loses it, so there is still a single stop.
        QVERIFY(moved->focusPolicy() & Qt::TabFocus);
        QVERIFY(!(tabs.first()->focusPolicy() & Qt::TabFocus));

        // Every chart is a Tab stop read as a chart of its parts; the arrows walk them.
        const QList<PartWalk*> charts = f.page->findChildren<PartWalk*>();
        QStringList kinds;
        for (PartWalk* chart : charts) {
            // Hidden charts cannot take the focus, and one with fewer than two parts has no second
            // part for Right to reach.
            if (!chart->isVisible() || chart->partCount() < 2)
                continue;
            kinds << QString::fromLatin1(chart->metaObject()->className());
            QVERIFY(chart->focusPolicy() & Qt::TabFocus);
            QAccessibleInterface* face = QAccessible::queryAccessibleInterface(chart);
            QCOMPARE(face->role(), QAccessible::Chart);
            QCOMPARE(face->childCount(), chart->partCount());
            chart->setFocus(Qt::TabFocusReason);
            // Home puts the walk on the first part, whichever part the chart selects on receiving
            // focus, so the Right that follows has a known start.
            QTest::keyClick(chart, Qt::Key_Home);
            QCOMPARE(face->focusChild()->text(QAccessible::Name), chart->partText(0));
            QTest::keyClick(chart, Qt::Key_Right);
            QAccessibleInterface* second = face->focusChild();
            QVERIFY(second);
            QCOMPARE(second->text(QAccessible::Name), chart->partText(1));
            QVERIFY(second->state().focused);
            // A digit shows that the part is read with a figure and not by a bare word.
            QVERIFY2(chart->partText(1).contains(QRegularExpression(QStringLiteral("\\d"))),
                     qPrintable(chart->partText(1)));
        }
        // Sorted so the comparison does not depend on where the sections stand. As the list is
        // compared whole, a chart that is missing, or one that turns up twice, fails it too.
        kinds.sort();
        QCOMPARE(kinds, (QStringList{"JourneyLineChart", "MonthBarChart", "ShareDonut", "WeekdayBars"}));
    }

    void staleOverviewIsRewrittenOncePerPage()
    {
        // The rewrite the server answers stays stale, so any second automatic rewrite would show.
        server.request("POST", QStringLiteral("/__dev/dashboard"), boost::json::object{{"rewrite_stays_stale", true}});
        PageFixture f(server, QStringLiteral("shopping"));
        QVERIFY(f.loaded());
        QVERIFY(QTest::qWaitFor([&] { return countRequests(server, "POST", "/api/dashboards/shopping/refresh") == 1; },
                                10'000));
        // The rewrite reloads the application state's list of dashboards.
        QVERIFY(QTest::qWaitFor([&] { return countRequests(server, "GET", "/api/dashboards") >= 2; }, 10'000));
        QVERIFY(QTest::qWaitFor([&] { return !f.page->isRewriting(); }, 10'000));
        // A reload brings the stale document again: no second rewrite.
        const int gets = countRequests(server, "GET", "/api/dashboards/shopping");
        // The count taken before this load is the base for the next check, which expects exactly
        // one more request for the document.
        awaitTask(f.page->load());
        QVERIFY(QTest::qWaitFor([&] { return countRequests(server, "GET", "/api/dashboards/shopping") == gets + 1; },
                                10'000));
        QVERIFY(QTest::qWaitFor([&] { return f.page->pendingCells() == 0; }, 10'000));
        // Read only after the reloaded cells are built, since a second rewrite would follow the
        // arrival of the stale document and an earlier count could miss it.
        QCOMPARE(countRequests(server, "POST", "/api/dashboards/shopping/refresh"), 1);
    }

    void rewriteShowsTheNewOverview()
    {
        PageFixture f(server, QStringLiteral("shopping"));
        QVERIFY(f.loaded());
        // Waits for the new text rather than for the request, because the reply reaches the label
        // only some time after the server has logged the call.
        QVERIFY(QTest::qWaitFor(
            [&] {
                auto* text = f.find<ElidedLabel>(QStringLiteral("overviewText"));
                return text && text->text().startsWith(QStringLiteral("Rewritten today"));
            },
            10'000));
        QVERIFY(!f.find(QStringLiteral("overviewRewriting")));
        // Visibility is asked relative to the page, so the answer does not depend on whether the
        // window around it is shown.
        QVERIFY(f.page->rewriteButton()->isVisibleTo(f.page));
        // Pressing the button asks for another rewrite.
        QTest::mouseClick(f.page->rewriteButton(), Qt::LeftButton);
        // Two in total: the automatic rewrite of the stale document and the one asked for by the
        // click.
        QVERIFY(QTest::qWaitFor([&] { return countRequests(server, "POST", "/api/dashboards/shopping/refresh") == 2; },
                                10'000));
    }

    void failedRewriteKeepsTheOldOverview()
    {
        // The failure has to be queued before the page exists, because the page sends this request
        // by itself once the stale document is in.
        server.failNext(QStringLiteral("POST"), QStringLiteral("/api/dashboards/shopping/refresh"), 500);
        PageFixture f(server, QStringLiteral("shopping"));
        QVERIFY(f.loaded());
        QVERIFY(QTest::qWaitFor([&] { return countRequests(server, "POST", "/api/dashboards/shopping/refresh") == 1; },
                                10'000));
        // Not an endless "Rewriting…": the overview it has is shown.
        QVERIFY(QTest::qWaitFor([&] { return f.find(QStringLiteral("overviewText")) != nullptr; }, 10'000));
        QVERIFY(!f.find(QStringLiteral("overviewRewriting")));
        // The document is kept and no error text is set: a failed rewrite is not treated like a
        // failed load, which would replace the page's content with its message.
        QVERIFY(f.page->document().has_value());
        QVERIFY(f.page->errorText().isEmpty());
    }

    void failedFirstLoadSaysSo_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::newRow("server error") << 500 << QString();
        // A success status is not enough. The body parses as JSON but is an array, so the page
        // ends with the same message as for a status of 500.
        QTest::newRow("not an object") << 200 << QStringLiteral("[1, 2]");
    }
    void failedFirstLoadSaysSo()
    {
        QFETCH(int, status);
        QFETCH(QString, body);
        server.failNext(QStringLiteral("GET"), QStringLiteral("/api/dashboards/shopping"), status, body);
        PageFixture f(server, QStringLiteral("shopping"));
        QVERIFY(f.loaded());
        auto* error = f.find<QLabel>(QStringLiteral("dashboardError"));
        QVERIFY(error);
        QCOMPARE(error->text(), QStringLiteral("Could not load this dashboard."));
        // The real title comes with the document, so without one the general title stays.
        QCOMPARE(f.page->title(), QStringLiteral("Dashboard"));
        QVERIFY(!f.page->rewriteButton()->isVisibleTo(f.page));
    }

    void emptyDashboardOffersItsQuestions()
    {
        PageFixture f(server, QStringLiteral("wealth"));
        QVERIFY(f.loaded());
        QVERIFY(f.find(QStringLiteral("dashboardEmpty")));
        QCOMPARE(f.find<QLabel>(QStringLiteral("dashboardEmptyHint"))->text(),
                 QStringLiteral("Connect your bank and the dashboard fills itself in."));
        QVERIFY(!f.page->rewriteButton()->isVisibleTo(f.page));
        // A chip without a prompt asks its label, in a new chat, and the page closes.
        QSignalSpy closed(f.page.data(), &Page::closed);
        // The chips are fetched before the click, as the page closes on it and lookups through the
        // fixture give null from then on.
        auto chips = f.find(QStringLiteral("promptChips"))->findChildren<Chip*>();
        QCOMPARE(chips.size(), 1);
        QTest::mouseClick(chips.first(), Qt::LeftButton);
        // The signal may already have been sent during the click. Calling wait() alone would then
        // look for a second one and time out, so the count is tested first.
        QVERIFY(closed.count() == 1 || closed.wait(10'000));
        // Asks the server's log instead of the page, which is closed by now. The request is sent
        // asynchronously and so needs a wait of its own.
        QVERIFY(QTest::qWaitFor([&] { return bodyMentions(server, QStringLiteral("Connect my bank")); }, 10'000));
    }

    // The empty dashboard's column stands in the middle of the page, at most 520 wide, and is as
    // high as its hint needs at the width it is shown at: every line of the hint shows, and the
    // questions stand under it.
    void emptyHintShowsEveryLine_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("wide page") << 1300;
        QTest::newRow("narrow page") << 640;
        QTest::newRow("narrower than the column") << 420;
    }
    void emptyHintShowsEveryLine()
    {
        QFETCH(int, width);
        setDashboard(server, QStringLiteral("wealth"), longEmptyDocument());
        PageFixture f(server, QStringLiteral("wealth"), width);
        QVERIFY(f.loaded());
        // The hint wraps, so its height depends on the width the layout gives it. Measured before
        // the layouts have settled, the two would not belong together.
        SceneCheck::settleLayouts();
        auto* hint = f.find<QLabel>(QStringLiteral("dashboardEmptyHint"));
        QVERIFY(hint);
        QVERIFY2(hint->height() >= hint->heightForWidth(hint->width()),
                 qPrintable(QStringLiteral("%1 px high, %2 needed at %3 px wide")
                                .arg(hint->height())
                                .arg(hint->heightForWidth(hint->width()))
                                .arg(hint->width())));
        QVERIFY(hint->width() <= 520);
        QWidget* page = f.find(QStringLiteral("dashboardEmpty"));
        const QRect shown(hint->mapTo(page, QPoint()), hint->size());
        // One pixel of tolerance covers integer rounding. A column 520 wide in a page of 1300
        // starts at 390 and its last pixel is 909; QRect puts the centre at 649, while half the
        // page is 650.
        QVERIFY2(std::abs(shown.center().x() - page->width() / 2) <= 1, "the column is off the page's middle");
        QWidget* chips = f.find(QStringLiteral("promptChips"));
        QVERIFY(chips->mapTo(page, QPoint()).y() >= shown.bottom());
        // The chips may wrap onto further rows in a narrow page, so their height too is held
        // against what their width requires.
        QVERIFY(chips->height() >= chips->heightForWidth(chips->width()));
    }

    void actionAsksItsPromptInANewChat()
    {
        // A stale document lists its own actions (the narrative's may be out of date); the rewrite
        // is refused here so the document stays as it came.
        server.failNext(QStringLiteral("POST"), QStringLiteral("/api/dashboards/shopping/refresh"), 500);
        PageFixture f(server, QStringLiteral("shopping"));
        QVERIFY(f.loaded());
        QVERIFY(QTest::qWaitFor([&] { return countRequests(server, "POST", "/api/dashboards/shopping/refresh") == 1; },
                                10'000));
        // Both conditions are needed: the refused rewrite must be over and the cells it touched
        // built again, or a row found below could be replaced before the click.
        QVERIFY(QTest::qWaitFor([&] { return !f.page->isRewriting() && f.page->pendingCells() == 0; }, 10'000));
        // Taken as a base before the click, so threads created earlier do not count as the new
        // chat.
        const int threads = countRequests(server, "POST", "/api/threads");
        auto rows = f.page->findChildren<ClickableSurface*>(QStringLiteral("actionRow"));
        QCOMPARE(rows.size(), 2);
        // The second action has no prompt: its text is asked.
        QSignalSpy closed(f.page.data(), &Page::closed);
        QTest::mouseClick(rows.at(1), Qt::LeftButton);
        QVERIFY(closed.count() == 1 || closed.wait(10'000));
        QVERIFY(QTest::qWaitFor([&] { return bodyMentions(server, QStringLiteral("Return the unused phone case")); },
                                10'000));
        QVERIFY(countRequests(server, "POST", "/api/threads") > threads);
    }

    // In the first row the sections arrive as hero, list, source, compare, compare. The first
    // compare moves up to stand right behind the hero, and source follows; to-dos and overview
    // come next, then list and the second compare in the order they were sent.
    void cellOrder_data()
    {
        QTest::addColumn<QString>("document");
        QTest::addColumn<QStringList>("kinds");
        // clang-format off
        QTest::newRow("hero pulls the first compare")
            << R"({"actions":[{"text":"a"}],"sections":[{"kind":"hero"},{"kind":"list"},{"kind":"source"},{"kind":"compare"},{"kind":"compare"}]})"
            << QStringList{"hero", "compare", "source", "todo", "overview", "list", "compare"};
        // The to-do card needs at least one action. The stale narrative's action is dropped and
        // the document has none of its own, so only the overview is left.
        QTest::newRow("stale: narrative actions ignored, none of its own")
            << R"({"narrative":{"stale":true,"actions":[{"text":"x"}]},"sections":[]})"
            << QStringList{"overview"};
        // An empty list in the narrative counts as no actions at all, so the document's own list
        // is used and the card appears.
        QTest::newRow("empty narrative actions: the document's")
            << R"({"narrative":{"actions":[]},"actions":[{"text":"x"}]})"
            << QStringList{"todo", "overview"};
        // The entries 3 and "x" are dropped because they are not objects. An object without a kind
        // keeps its place with an empty kind.
        QTest::newRow("no narrative, no kind, items not objects")
            << R"({"sections":[{"title":"t"},3,"x",{"kind":"items"}]})"
            << QStringList{"overview", "", "items"};
        // clang-format on
    }
    void cellOrder()
    {
        QFETCH(QString, document);
        QFETCH(QStringList, kinds);
        QCOMPARE(dashboardCellKinds(jsonObject(document.toUtf8().constData())), kinds);
    }

    // Being stale makes the page send a rewrite by itself, so only a real JSON true may count. The
    // text "true", a narrative that is not an object and a missing one read as not stale.
    void staleOnlyWhenTheBoolIsTrue_data()
    {
        QTest::addColumn<QString>("document");
        QTest::addColumn<bool>("stale");
        QTest::newRow("true") << R"({"narrative":{"stale":true}})" << true;
        QTest::newRow("text true") << R"({"narrative":{"stale":"true"}})" << false;
        QTest::newRow("narrative not an object") << R"({"narrative":"stale"})" << false;
        QTest::newRow("missing") << "{}" << false;
    }
    void staleOnlyWhenTheBoolIsTrue()
    {
        QFETCH(QString, document);
        QFETCH(bool, stale);
        QCOMPARE(isStale(jsonObject(document.toUtf8().constData())), stale);
    }

    // The rows sit on both sides of the limit: 220 characters are shown whole and 221 are cut. The
    // 400 characters in one column show that length alone does not bring the button.
    void overviewIsCutOnlyWhenDenseAndLong_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("button");
        QTest::newRow("220, dense") << 220 << 1200 << false;
        QTest::newRow("221, dense") << 221 << 1200 << true;
        QTest::newRow("400, one column") << 400 << 600 << false;
    }
    void overviewIsCutOnlyWhenDenseAndLong()
    {
        QFETCH(int, length);
        QFETCH(int, width);
        QFETCH(bool, button);
        QString text;
        // Appends five characters at a time and then trims. For 221 the loop stops at 225 and the
        // cut leaves a text ending in "w"; 220 is exactly 44 words with their spaces.
        while (text.size() < length)
            text += QStringLiteral("word ");
        text = text.left(length);
        boost::json::object doc{{"has_data", true},
                                {"narrative", boost::json::object{{"overview", text.toStdString()}}}};
        setDashboard(server, QStringLiteral("money"), doc);
        PageFixture f(server, QStringLiteral("money"), width);
        QVERIFY(f.loaded());
        auto* more = f.find<QPushButton>(QStringLiteral("overviewMore"));
        QCOMPARE(more != nullptr, button);
        auto* shown = f.find<ElidedLabel>(QStringLiteral("overviewText"));
        // Zero lines means no limit. The widths used here lie well to either side of 720: 1200
        // gives the dense grid with four lines, 600 the single column.
        QCOMPARE(shown->maxLines(), width > 720 ? 4 : 0);
        if (more) {
            QTest::mouseClick(more, Qt::LeftButton);
            QVERIFY(QTest::qWaitFor(
                [&] {
                    // Looked up again on each try, so the check also holds if the click replaces
                    // the overview's widgets.
                    auto* now = f.find<ElidedLabel>(QStringLiteral("overviewText"));
                    return now && now->maxLines() == 0;
                },
                5'000));
            QCOMPARE(f.find<QPushButton>(QStringLiteral("overviewMore"))->text(), QStringLiteral("less"));
        }
    }

    void actionRowsReadTheirAction()
    {
        const auto doc = jsonObject(R"({"has_data":true,"actions":[
            {"text":"high","severity":"high","due":"2026-12-19"},
            {"text":"none"},
            {"text":"low","severity":"low","due":"soon"},
            {"text":"dated","severity":"medium","due":"2026-03-04T23:30:00Z"}]})");
        setDashboard(server, QStringLiteral("money"), doc);
        PageFixture f(server, QStringLiteral("money"));
        QVERIFY(f.loaded());
        const auto rows = f.page->findChildren<ClickableSurface*>(QStringLiteral("actionRow"));
        QCOMPARE(rows.size(), 4);
        // Matches the actions row by row: high is danger, a missing severity takes the same colour
        // as medium, and low is subdued.
        const ColorRole roles[] = {&LumaqTokens::danger, &LumaqTokens::warning, &LumaqTokens::subtleText,
                                   &LumaqTokens::warning};
        // A due text that is no date, like "soon", shows nothing, just as a missing one does. The
        // last action is due at 23:30 UTC and the day is expected as written, Mar 4; converted to
        // local time five and a half hours ahead, it would become Mar 5.
        const QString dues[] = {QStringLiteral("Dec 19"), QString(), QString(), QStringLiteral("Mar 4")};
        for (int i = 0; i < 4; ++i) {
            QVERIFY(rows[i]->findChild<IconView*>(QStringLiteral("severityDot"))->role() == roles[i]);
            auto* due = rows[i]->findChild<QLabel*>(QStringLiteral("actionDue"));
            // A missing label and a label with empty text pass alike, since an empty QString
            // equals a null one.
            QCOMPARE(due ? due->text() : QString(), dues[i]);
        }
        // The card's header counts them.
        QVERIFY(f.find(QStringLiteral("todoCard")));
    }

    void choicesSurviveAReload()
    {
        boost::json::array items;
        // Thirteen is one more than the twelve the collapsed list shows, so expanding it makes a
        // difference that can be counted.
        for (int i = 1; i <= 13; ++i)
            items.push_back(boost::json::object{{"name", "Item " + std::to_string(i)}});
        boost::json::object doc{
            {"has_data", true},
            {"sections", boost::json::array{boost::json::object{{"kind", "items"}, {"payload", {{"items", items}}}}}}};
        setDashboard(server, QStringLiteral("money"), doc);
        PageFixture f(server, QStringLiteral("money"), 600);
        QVERIFY(f.loaded());
        QTest::mouseClick(f.find<QPushButton>(QStringLiteral("itemsToggle")), Qt::LeftButton);
        QCOMPARE(f.page->findChildren<QWidget*>(QStringLiteral("itemRow")).size(), 13);
        awaitTask(f.page->load());
        QVERIFY(f.loaded());
        // A section that forgot the choice on reload would be back at twelve rows, with a toggle
        // that no longer offers to collapse.
        QCOMPARE(f.page->findChildren<QWidget*>(QStringLiteral("itemRow")).size(), 13);
        QCOMPARE(f.find<QPushButton>(QStringLiteral("itemsToggle"))->text(), QStringLiteral("Show top 12"));
    }

    // A reload of the same sections hands their charts the new data: the same charts move from
    // the old drawing to the new one (frame by frame) instead of new charts appearing.
    void aReloadMovesTheSameCharts()
    {
        setDashboard(server, QStringLiteral("money"), chartsDocument(1));
        PageFixture f(server, QStringLiteral("money"));
        QVERIFY(f.loaded());
        // QPointer turns null when its widget is deleted. A raw address could be reused by a new
        // chart and make the comparisons below pass by chance.
        QPointer<JourneyLineChart> journey = f.find<JourneyLineChart>(QStringLiteral("heroJourney"));
        QPointer<MonthBarChart> bars = f.find<MonthBarChart>(QStringLiteral("monthBars"));
        QPointer<ShareDonut> donut = f.find<ShareDonut>(QStringLiteral("breakdownDonut"));
        QVERIFY(journey && bars && donut);
        // Taken before the reload and used for each drawing below, so differences between the
        // images come from the data and not from the size.
        const QSize size = journey->size();

        // Set after the first load, which should not animate, and before the second, which should.
        // A minute is long enough for the transitions to be still running when they are inspected.
        Timings::current().dashChartMs = 60'000;
        Timings::current().dashDonutMs = 60'000;
        setDashboard(server, QStringLiteral("money"), chartsDocument(2));
        awaitTask(f.page->load());
        QVERIFY(f.loaded());
        QCOMPARE(f.find<JourneyLineChart>(QStringLiteral("heroJourney")), journey.data());
        QCOMPARE(f.find<MonthBarChart>(QStringLiteral("monthBars")), bars.data());
        QCOMPARE(f.find<ShareDonut>(QStringLiteral("breakdownDonut")), donut.data());
        QTRY_VERIFY(journey->isVisible() && bars->isVisible() && donut->isVisible());
        // The data holds the new target at once, even while the drawing is still on its way. The
        // line doubles 420 to 840. Bars and slices turn paise into rupees: 420000 doubled is 8400,
        // and the middle slice's 30000 doubled is 600, between the unscaled 500 and 200.
        QCOMPARE(journey->data().thisMonth, (std::vector<double>{200, 500, 600, 840}));
        QCOMPARE(bars->data().values, (std::vector<double>{6000, 8400, 7600}));
        QCOMPARE(donut->data().values, (std::vector<double>{500, 600, 200}));

        // The line's transition, frame by frame: it starts at the old drawing and ends at the new.
        auto* move = journey->findChild<QVariantAnimation*>();
        // Fetched as a child of the chart, so the test can steer the transition by hand instead of
        // waiting for it.
        QVERIFY(move && move->state() == QAbstractAnimation::Running);
        for (auto* chart : std::initializer_list<QWidget*>{bars, donut}) {
            auto* running = chart->findChild<QVariantAnimation*>();
            QVERIFY(running && running->state() == QAbstractAnimation::Running);
        }
        // A separate chart made from the new data serves as the reference for the end of the
        // transition.
        JourneyLineChart to(journey->data(), size.height());
        const QImage end = drawn(to, size);
        // Paused so the clock cannot advance between two drawings; setCurrentTime still updates
        // the chart. One millisecond out of the minute set above is practically the old drawing.
        move->pause();
        move->setCurrentTime(1);
        const QImage start = drawn(*journey, size);
        move->setCurrentTime(move->duration() / 2);
        const QImage halfway = drawn(*journey, size);
        // The drawing halfway must differ from both ends, which rules out a chart that simply
        // jumps from the old data to the new.
        QVERIFY(start != end && halfway != end && halfway != start);
        // Reaching the full duration also stops the animation, and the pointer is not used after
        // this.
        move->setCurrentTime(move->duration());
        QCOMPARE(drawn(*journey, size), end);
        // Back to zero before the resize below, so the changed layout is not animated, and for the
        // tests that follow.
        Timings::current().dashChartMs = 0;
        Timings::current().dashDonutMs = 0;

        // A change of the column count keeps them too, at the other density's size.
        const int denseHeight = journey->height();
        // At 600 wide the grid falls to a single column, where the line chart is taller than in
        // the dense grid and the donut gets its fixed width of 200.
        f.stack->resize(600, 900);
        QVERIFY(QTest::qWaitFor([&] { return f.page->grid()->columns() == 1; }, 5'000));
        QCoreApplication::processEvents();
        QCOMPARE(f.find<JourneyLineChart>(QStringLiteral("heroJourney")), journey.data());
        QCOMPARE(f.find<ShareDonut>(QStringLiteral("breakdownDonut")), donut.data());
        QVERIFY(journey->isVisible());
        QVERIFY(journey->height() > denseHeight);
        QCOMPARE(donut->width(), 200);
    }

    // The "more" of the written overview stays pressed across a reload for the page's life.
    void overviewKeepsMoreAcrossAReload()
    {
        // Sixty times five characters make 300, above the limit of 220 at this dense width, so the
        // button is there to be pressed.
        const QString text = QString(QStringLiteral("word ")).repeated(60);
        boost::json::object doc{{"has_data", true},
                                {"narrative", boost::json::object{{"overview", text.toStdString()}}}};
        setDashboard(server, QStringLiteral("money"), doc);
        PageFixture f(server, QStringLiteral("money"));
        QVERIFY(f.loaded());
        QTest::mouseClick(f.find<QPushButton>(QStringLiteral("overviewMore")), Qt::LeftButton);
        awaitTask(f.page->load());
        QVERIFY(f.loaded());
        QCOMPARE(f.find<QPushButton>(QStringLiteral("overviewMore"))->text(), QStringLiteral("less"));
        QCOMPARE(f.find<ElidedLabel>(QStringLiteral("overviewText"))->maxLines(), 0);
    }

    // F5 loads the dashboard again; the empty dashboard offers no reload.
    void f5ReloadsOnlyADashboardWithData_data()
    {
        QTest::addColumn<bool>("hasData");
        QTest::addColumn<int>("loads");
        QTest::newRow("with data") << true << 2;
        QTest::newRow("empty") << false << 1;
    }
    void f5ReloadsOnlyADashboardWithData()
    {
        QFETCH(bool, hasData);
        QFETCH(int, loads);
        setDashboard(server, QStringLiteral("money"), boost::json::object{{"has_data", hasData}});
        PageFixture f(server, QStringLiteral("money"));
        QVERIFY(f.loaded());
        f.stack->activateWindow();
        QTest::keyClick(f.page, Qt::Key_F5);
        // For the empty dashboard the expected count of one is already reached, so this passes at
        // once. The steps after it let the page come to rest and compare again, which would catch
        // a reload sent late.
        QTRY_COMPARE(countRequests(server, "GET", "/api/dashboards/money"), loads);
        QTRY_VERIFY(!f.page->isLoading());
        QCoreApplication::processEvents();
        QCOMPARE(countRequests(server, "GET", "/api/dashboards/money"), loads);
    }

    void closedPageTakesNoLateReply()
    {
        // Built by hand rather than with the fixture, because the page must be closed straight
        // after the push. The state is declared before the stack so that it outlives it.
        StateFixture state(server);
        state.signIn(server);
        PageStack stack;
        stack.setHome(new QWidget);
        QPointer<DashboardScreen> page = new DashboardScreen(*state.state, QStringLiteral("shopping"));
        stack.push(page);
        // Called before the event loop runs again, so the reply to the load cannot have been
        // handled yet.
        page->back();
        // The load it started comes back to nothing; the later reply is served and dropped.
        QVERIFY(QTest::qWaitFor([&] { return !page; }, 5'000));
        QVERIFY(QTest::qWaitFor([&] { return countRequests(server, "GET", "/api/dashboards/shopping") == 1; }, 5'000));
        QCoreApplication::processEvents();
        // The shopping document arrives stale and an open page would answer it with a rewrite. No
        // such request means that the late reply was not acted on.
        QCOMPARE(countRequests(server, "POST", "/api/dashboards/shopping/refresh"), 0);
    }

private:
    DevServer server;
};

// Writes the complete shopping dashboard (three columns, and one) to build/screenshots when
// ORIVEL_SCREENSHOTS is set.
class DashboardPageScreenshots : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The server is not started when no pictures are wanted. render() makes the same test
        // before touching it, so the two checks have to stay alike.
        if (!Screenshots::wanted())
            return;
        QVERIFY(server.start());
    }
    void render_data() { Screenshots::addThemeRows(); }
    void render()
    {
        if (!Screenshots::wanted())
            QSKIP("ORIVEL_SCREENSHOTS=0 leaves the scenes out");
        QFETCH(bool, dark);
        server.reset();
        Timings::current().dashChartMs = 0;
        Timings::current().dashDonutMs = 0;
        // Set before the pages are made, so they are built under the theme of this row.
        const Screenshots::Theme theme(dark);
        const QString dir = Screenshots::folder();
        QVERIFY(!dir.isEmpty());
        for (int width : {1300, 640}) {
            PageFixture f(server, QStringLiteral("shopping"), width);
            QVERIFY(f.loaded());
            // Waits for the rewrite and for the cells it rebuilds, so the picture shows the final
            // overview and not its placeholder.
            QVERIFY(QTest::qWaitFor([&] { return !f.find(QStringLiteral("overviewRewriting")); }, 10'000));
            QVERIFY(QTest::qWaitFor([&] { return f.page->pendingCells() == 0; }, 10'000));
            auto* scroll = f.find<QScrollArea>(QStringLiteral("dashboardScroll"));
            QVERIFY(scroll);
            QWidget* content = scroll->widget();
            // Asks the layout for its height at the width actually visible, because wrapped text
            // makes the height depend on it.
            const int height = content->layout()->totalHeightForWidth(scroll->viewport()->width());
            // Enlarges the window until nothing needs scrolling: content, plus what the stack
            // shows around the viewport, plus four pixels to spare. With content of 2400, a stack
            // of 900 and a viewport of 840, that is 2400 + 60 + 4 = 2464.
            f.stack->resize(width, height + (f.stack->height() - scroll->viewport()->height()) + 4);
            // Lets the resize reach the layouts before the picture is taken.
            QCoreApplication::processEvents();
            QVERIFY(Screenshots::save(*f.stack, dir, QStringLiteral("dashboard-shopping-%1").arg(width), dark));
        }
        // An empty dashboard: its hint over a few lines and its questions, in the middle.
        setDashboard(server, QStringLiteral("wealth"), longEmptyDocument());
        // No resizing here: the empty page is meant to be seen at the fixture's height of 900,
        // with its column in the middle.
        for (int width : {1300, 640}) {
            PageFixture f(server, QStringLiteral("wealth"), width);
            QVERIFY(f.loaded());
            QVERIFY(Screenshots::save(*f.stack, dir, QStringLiteral("dashboard-empty-%1").arg(width), dark));
        }
    }

private:
    DevServer server;
};

// Both classes declare Q_OBJECT inside a source file, so the generated moc code is included at the
// end, after their definitions.
LUMAQ_TEST(DashboardPageTest)
LUMAQ_TEST(DashboardPageScreenshots)
#include "tst_dashboard_page.moc"
