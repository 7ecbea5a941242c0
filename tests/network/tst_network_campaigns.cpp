/*
 * Tests the campaign list and the editor that creates campaigns, from the keys typed to the
 * requests the server logged and the campaigns it then holds. Most tests take the same path: show
 * the tab, open the editor, type into its fields, press a button and wait for the dialog or the
 * list to change. Two of them measure the editor's layout instead, with helpers that work out
 * which part of a widget can be seen. The server is shared and reset before each run, which is why
 * the first campaign made has a known id.
 */
#include "app_look.h"
#include "campaign_fixture.h"
#include "test_registry.h"

#include "screens/network/campaign_editor.h"
#include "screens/network/campaign_screen.h"
#include "screens/network/campaigns_tab.h"
#include "screens/network/network_tabs.h"
#include "widgets/common/clickable_row.h"
#include "widgets/common/controls.h"
#include "widgets/common/labels.h"
#include "widgets/common/list_state_view.h"
#include "widgets/common/typed_text.h"
#include "widgets/theme/theme.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

using namespace CampaignFixtures;

namespace {

// Reads each list row as "title | subtitle", so that a whole list can be compared in one go. The
// list holds each campaign's ClickableRow inside a row widget of its own, hence the search within
// it.
QStringList rowTexts(ListStateView* list)
{
    QStringList out;
    for (int i = 0; i < list->rowCount(); ++i) {
        auto* row = list->row(i)->findChild<ClickableRow*>();
        out << row->title() + QStringLiteral(" | ") + row->subtitle();
    }
    return out;
}

// Opens "New campaign" once the tab has loaded its (empty) list: the editor's form, or null.
FormDialog* openNewCampaign(Fixture& f, CampaignsTab* tab)
{
    // The empty state is the sign that loading is done, so this serves tests that start without
    // campaigns; with campaigns on the server the wait runs out and null comes back.
    if (!QTest::qWaitFor([&] { return tab->list()->state() == ListStateView::State::Empty; }))
        return nullptr;
    QTest::mouseClick(tab->newButton(), Qt::LeftButton);
    return f.form();
}

// Null when the key's field is not a QLineEdit; the goal is therefore taken with form->field()
// instead.
QLineEdit* line(FormDialog* form, const char* key)
{
    return qobject_cast<QLineEdit*>(form->field(QString::fromLatin1(key)));
}

// The part of `w` that shows, in `top`'s coordinates: its rectangle cut by each parent's.
QRect shownPart(const QWidget* w, const QWidget* top)
{
    // Example: a field at y 90, 40 high, inside an area that ends at y 100 keeps 10 of its height.
    // A field scrolled wholly out of view becomes a null rectangle, which intersects nothing.
    // mapTo() needs `top` to be an ancestor of the widget.
    QRect shown(w->mapTo(top, QPoint(0, 0)), w->size());
    for (const QWidget* p = w->parentWidget(); p && p != top; p = p->parentWidget())
        shown &= QRect(p->mapTo(top, QPoint(0, 0)), p->size());
    return shown;
}

// Every visible widget of `top` that shows text: labels, buttons, fields.
std::vector<QWidget*> textWidgets(QWidget* top)
{
    std::vector<QWidget*> out;
    // isVisible() stays true for a widget scrolled out of sight, so those are in the list as well;
    // shownPart() tells how much of them can be seen.
    for (QWidget* w : top->findChildren<QWidget*>())
        if (w->isVisible() && (qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w) ||
                               qobject_cast<QLineEdit*>(w) || qobject_cast<QPlainTextEdit*>(w)))
            out.push_back(w);
    return out;
}

// Names a widget in failure messages: by its text for labels and buttons, by its accessible name
// for fields, whose text may be empty.
QString describe(const QWidget* w)
{
    const auto* label = qobject_cast<const QLabel*>(w);
    const auto* button = qobject_cast<const QAbstractButton*>(w);
    return label ? label->text() : button ? button->text() : w->accessibleName();
}

}  // namespace

// The Campaigns tab and the editor against the back end's campaigns: the list as the server
// sends it, a create with its steps and its people, its failures, and leaving without creating.
class CampaignsTabTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(server.start()); }
    void init() { server.reset(); }

    // In the second campaign three people are enrolled. Two have a sent count above 0, so 2 are
    // reached, although 3 messages went out, and one reply from 2 reached gives 50%, not a third
    // of all enrolled. The draft has nobody reached and shows no percentage.
    void listShowsEachCampaign_data()
    {
        QTest::addColumn<QString>("campaigns");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("none") << "[]" << QStringList();
        QTest::newRow("a draft, then one with replies")
            << R"([{"id":"a","name":"Founders","status":"draft","mode":"copilot"},
                   {"id":"b","name":"VPs","status":"active","mode":"auto","enrollments":[
                      {"contact_id":"c1","state":"done","sent":2,"reply":{"summary":"Keen"}},
                      {"contact_id":"c2","state":"scheduled","sent":1},{"state":"queued"}]}])"
            << QStringList{QString::fromUtf8(
                               "Founders | draft \u00B7 copilot \u00B7 0 people \u00B7 0 reached \u00B7 0 replied"),
                           QString::fromUtf8(
                               "VPs | active \u00B7 auto \u00B7 3 people \u00B7 2 reached \u00B7 1 replied (50%)")};
    }
    void listShowsEachCampaign()
    {
        QFETCH(QString, campaigns);
        QFETCH(QStringList, rows);
        setCampaigns(server, campaigns.toUtf8().constData());
        Fixture f(server);
        auto* tab = f.show<CampaignsTab>(makeCampaignsTab);
        // Waits for the end of loading rather than for a given state, because the list can end up
        // empty or with rows.
        QVERIFY(
            QTest::qWaitFor([&] { return !tab->loading() && tab->list()->state() != ListStateView::State::Loading; }));
        QCOMPARE(rowTexts(tab->list()), rows);
        QCOMPARE(tab->list()->state(), rows.isEmpty() ? ListStateView::State::Empty : ListStateView::State::Rows);
        QVERIFY(tab->newButton()->isVisible());
        QVERIFY(tab->planButton()->isVisible());
    }

    // The body the editor sends for the rows typed, and whether it asks for people.
    void createSendsTheStepsTyped_data()
    {
        QTest::addColumn<QStringList>("briefs");  // one per row; a row past the first is added first
        QTest::addColumn<QStringList>("days");
        QTest::addColumn<QString>("who");
        QTest::addColumn<QString>("steps");  // the body's steps
        QTest::addColumn<int>("peopleRequests");
        QTest::newRow("one step, no one named") << QStringList{"  Say hello  "} << QStringList{"0"} << ""
                                                << R"([{"brief":"Say hello","delay_days":0}])" << 0;
        // A row with an empty brief is left out together with its days: the 2 goes, and the
        // follow-up keeps its own 5.
        QTest::newRow("empty first brief: the follow-up comes first")
            << QStringList{"", "Ask for a call"} << QStringList{"2", "5"} << "directors in Mumbai"
            << R"([{"brief":"Ask for a call","delay_days":5}])" << 1;
        // Letters and an emptied field both count as 0 days. The third row has an empty brief, so
        // it is dropped; it has no entry in the days either, so its field is left as the editor
        // filled it.
        QTest::newRow("letters and nothing in the days")
            << QStringList{"Hello", "Nudge", ""} << QStringList{"abc", ""} << ""
            << R"([{"brief":"Hello","delay_days":0},{"brief":"Nudge","delay_days":0}])" << 0;
    }
    void createSendsTheStepsTyped()
    {
        QFETCH(QStringList, briefs);
        QFETCH(QStringList, days);
        QFETCH(QString, who);
        QFETCH(QString, steps);
        QFETCH(int, peopleRequests);
        Fixture f(server);
        auto* tab = f.show<CampaignsTab>(makeCampaignsTab);
        FormDialog* form = openNewCampaign(f, tab);
        QVERIFY(form);
        auto* editor = form->findChild<CampaignStepsEditor*>();
        // The editor opens with one row, so the first press belongs to the second brief.
        for (int i = 1; i < briefs.size(); ++i)
            QTest::mouseClick(editor->addButton(), Qt::LeftButton);
        QCOMPARE(editor->stepCount(), briefs.size());
        QTest::keyClicks(line(form, "name"), QStringLiteral("Fintech founders"));
        QTest::keyClicks(line(form, "who"), who);
        for (int i = 0; i < briefs.size(); ++i) {
            QTest::keyClicks(editor->briefField(i), briefs[i]);
            if (i < days.size()) {
                // The field starts with a number in it. Selecting and deleting that first lets the
                // typed text replace it, and lets an empty entry leave the field empty.
                editor->daysField(i)->selectAll();
                QTest::keyClick(editor->daysField(i), Qt::Key_Backspace);
                QTest::keyClicks(editor->daysField(i), days[i]);
            }
        }
        QTest::mouseClick(form->actionButton(), Qt::LeftButton);
        // The dialog closes and the list shows the new campaign.
        QVERIFY(QTest::qWaitFor([&] { return tab->list()->rowCount() == 1; }));
        QVERIFY(!f.dialog());
        const auto created = bodies(server, "POST", QStringLiteral("/api/network/campaigns"));
        QCOMPARE(int(created.size()), 1);
        QCOMPARE(created[0].at("name"), boost::json::value("Fintech founders"));
        QCOMPARE(created[0].at("mode"), boost::json::value("copilot"));
        // Compared as parsed JSON, so spacing and the order of keys do not matter.
        QCOMPARE(created[0].at("steps"), boost::json::parse(steps.toStdString()));
        // cmp1 is the id the server gives the first campaign after a reset.
        const auto people = bodies(server, "POST", QStringLiteral("/api/network/campaigns/cmp1/people"));
        QCOMPARE(int(people.size()), peopleRequests);
        if (peopleRequests)
            QCOMPARE(people[0].at("question"), boost::json::value(who.trimmed().toStdString()));
        // One creation asks for one reload of the overview, also when a people request follows it.
        QCOMPARE(f.overviewReloads, 1);
    }

    // Every one-line field of the editor, the growing ones while they hold one line and the mode
    // choice, has the height of the kit's one-line field: in the stock style and in the app's.
    void editorFieldsShareOneHeight_data()
    {
        QTest::addColumn<bool>("appLook");
        QTest::newRow("stock style") << false;
        QTest::newRow("application style") << true;
    }
    void editorFieldsShareOneHeight()
    {
        QFETCH(bool, appLook);
        // Declared before the theme manager, so it is destroyed after it and restores the look
        // last.
        TestLook::Restore restore;
        std::optional<ThemeManager> theme;
        if (appLook) {
            theme.emplace();
            // Set before apply(): with no transition time the sizes can be measured straight away.
            theme->setTransitionMs(0);
            theme->apply(*qApp);
        }
        Fixture f(server);
        auto* tab = f.show<CampaignsTab>(makeCampaignsTab);
        FormDialog* form = openNewCampaign(f, tab);
        QVERIFY(form);
        auto* editor = form->findChild<CampaignStepsEditor*>();
        QTest::mouseClick(editor->addButton(), Qt::LeftButton);
        // One short line is the case where a growing field must still match the others; the first
        // brief stays empty and must match too.
        QTest::keyClicks(editor->briefField(1), QStringLiteral("A short brief"));
        QApplication::processEvents();
        const std::vector<QWidget*> fields{line(form, "name"),   form->field(QStringLiteral("goal")),
                                           line(form, "who"),    editor->briefField(0),
                                           editor->daysField(0), editor->briefField(1),
                                           editor->daysField(1), editor->modeChoice()};
        const int height = fieldHeight(line(form, "name"));
        for (QWidget* field : fields)
            QVERIFY2(field->height() == height,
                     qPrintable(field->accessibleName() + QStringLiteral(": ") + QString::number(field->height()) +
                                QStringLiteral(" not ") + QString::number(height)));
        // Two lines of a brief make it taller; back to one, it is a field again.
        QTest::keyClick(editor->briefField(1), Qt::Key_Return);
        QTest::keyClicks(editor->briefField(1), QStringLiteral("and a second line"));
        QVERIFY(editor->briefField(1)->height() > height);
        editor->briefField(1)->clear();
        QCOMPARE(editor->briefField(1)->height(), height);
    }

    // As in the screenshot (two steps, an error line): at that size everything shows whole, the
    // mode choice under the steps included; in a shorter window the steps scroll and no row is
    // squeezed. Either way no text lies over another (a row cut to a sliver at the edge of the
    // steps showed as faint marks beside the error line).
    void editorRowsNeverOverlap_data()
    {
        QTest::addColumn<int>("windowHeight");
        QTest::addColumn<bool>("fits");
        QTest::newRow("screenshot size") << 720 << true;
        QTest::newRow("short window") << 580 << false;
    }
    void editorRowsNeverOverlap()
    {
        QFETCH(int, windowHeight);
        QFETCH(bool, fits);
        TestLook::Restore restore;
        ThemeManager theme;
        theme.setTransitionMs(0);
        theme.apply(*qApp);
        Fixture f(server);
        auto* tab = f.show<CampaignsTab>(makeCampaignsTab);
        f.stack->resize(900, windowHeight);
        FormDialog* form = openNewCampaign(f, tab);
        QVERIFY(form);
        QTest::keyClicks(line(form, "name"), QStringLiteral("Fintech founders"));
        auto* editor = form->findChild<CampaignStepsEditor*>();
        QTest::keyClicks(editor->briefField(0), QStringLiteral("Remind them where we met"));
        QTest::mouseClick(editor->addButton(), Qt::LeftButton);
        // The error line takes height too, so it has to be there before the form's height is
        // settled.
        form->setError(QStringLiteral("The campaign could not be made"));
        auto* scroll = form->findChild<QScrollArea*>(QStringLiteral("campaignStepsScroll"));
        // Placed again on the next turns of the event loop, as tall as it asks within the window.
        QTRY_COMPARE(form->height(), qMin(form->sizeHint().height(), f.dialog()->height() - 32));

        const auto texts = textWidgets(form);
        for (QWidget* w : texts) {
            // In the short window, text inside the steps may be cut by the scroll area. What lies
            // outside it, such as the name field and the form's buttons, has to show whole at both
            // sizes.
            const bool inSteps = scroll->isAncestorOf(w);
            if (fits || !inSteps)
                QVERIFY2(shownPart(w, form) == QRect(w->mapTo(form, QPoint(0, 0)), w->size()),
                         qPrintable(describe(w) + QStringLiteral(" is cut")));
        }
        for (size_t i = 0; i < texts.size(); ++i)
            for (size_t j = i + 1; j < texts.size(); ++j) {
                // A widget lies over its own ancestor by nature, so such pairs say nothing about
                // the layout.
                if (texts[i]->isAncestorOf(texts[j]) || texts[j]->isAncestorOf(texts[i]))
                    continue;
                // Shown parts are compared, not full rectangles: a row scrolled out of view still
                // has a position, perhaps under the error line, and would be reported although
                // nobody can see it.
                QVERIFY2(!shownPart(texts[i], form).intersects(shownPart(texts[j], form)),
                         qPrintable(describe(texts[i]) + QStringLiteral(" overlaps ") + describe(texts[j])));
            }
        // A maximum above 0 means there is something to scroll, which must be so exactly when the
        // form does not fit.
        QCOMPARE(scroll->verticalScrollBar()->maximum() > 0, !fits);
        // The short window takes height from the scroll area, but not below its minimum.
        QVERIFY(scroll->height() >= scroll->minimumHeight());
    }

    // The editor checks nothing itself: what lacks a name or a step is sent as typed, and the back
    // end's refusal comes back on the error line with everything typed kept.
    void whatTheBackEndRefusesShowsOnTheErrorLine_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("brief");
        QTest::addColumn<QString>("error");
        QTest::newRow("blank name") << "  " << "Catch up" << "Give the campaign a name";
        QTest::newRow("no step") << "Reconnect" << "" << "Add at least one step with a brief";
    }
    void whatTheBackEndRefusesShowsOnTheErrorLine()
    {
        QFETCH(QString, name);
        QFETCH(QString, brief);
        QFETCH(QString, error);
        Fixture f(server);
        auto* tab = f.show<CampaignsTab>(makeCampaignsTab);
        FormDialog* form = openNewCampaign(f, tab);
        auto* editor = form->findChild<CampaignStepsEditor*>();
        QTest::keyClicks(line(form, "name"), name);
        QTest::keyClicks(editor->briefField(0), brief);
        QTest::mouseClick(form->actionButton(), Qt::LeftButton);
        QTRY_COMPARE(form->error(), error);
        const auto sent = bodies(server, "POST", QStringLiteral("/api/network/campaigns"));
        QCOMPARE(int(sent.size()), 1);
        // Two blanks as the name go out as an empty string, while the field below still holds both
        // blanks.
        QCOMPARE(sent[0].at("name"), boost::json::value(name.trimmed().toStdString()));
        QVERIFY(f.dialog());
        QCOMPARE(line(form, "name")->text(), name);
        QCOMPARE(editor->briefField(0)->toPlainText(), brief);
        QVERIFY(get(server, QStringLiteral("/api/network/campaigns")).as_array().empty());
    }

    void modeChoiceAndFiveStepsAtMost()
    {
        Fixture f(server);
        auto* tab = f.show<CampaignsTab>(makeCampaignsTab);
        QTest::mouseClick(tab->newButton(), Qt::LeftButton);
        auto* editor = f.form()->findChild<CampaignStepsEditor*>();
        // One row is there from the start, so four presses make five, and then the button goes
        // away.
        for (int i = 0; i < 4; ++i)
            QTest::mouseClick(editor->addButton(), Qt::LeftButton);
        QCOMPARE(editor->stepCount(), 5);
        QVERIFY(editor->addButton()->isHidden());
        QCOMPARE(editor->daysField(0)->text(), QStringLiteral("0"));
        // The fifth row starts with 3 days, the first step with 0. Follow-ups are counted from the
        // second row, so the fifth row is "Follow-up 4".
        QCOMPARE(editor->daysField(4)->text(), QStringLiteral("3"));
        QCOMPARE(editor->briefField(4)->accessibleName(), QString::fromUtf8("Follow-up 4 does\u2026"));
        QTest::mouseClick(editor->modeChoice(), Qt::LeftButton);
        QMenu* menu = editor->modeChoice()->openMenu();
        QVERIFY(menu);
        // Index 2 is the third entry. mode() gives the short word for the choice, while the button
        // shows the sentence meant for people.
        menu->actions().at(2)->trigger();
        QCOMPARE(editor->mode(), QStringLiteral("manual"));
        QCOMPARE(editor->modeChoice()->text(), QString::fromUtf8("Manual \u2014 I send each on LinkedIn"));
    }

    // A refusal shows only the server's detail and keeps everything typed; a second press after
    // the people request failed finds the campaign already made and adds its people.
    void failuresKeepTheDialogAndNeverMakeTwo_data()
    {
        QTest::addColumn<QString>("failingPath");
        // The create comes before the people request: when the first is refused nothing is stored,
        // when the second is refused the campaign already exists without its people.
        QTest::addColumn<int>("campaignsAfterFailure");
        QTest::newRow("create refused") << "/api/network/campaigns" << 0;
        QTest::newRow("people refused") << "/api/network/campaigns/cmp1/people" << 1;
    }
    void failuresKeepTheDialogAndNeverMakeTwo()
    {
        QFETCH(QString, failingPath);
        QFETCH(int, campaignsAfterFailure);
        Fixture f(server);
        auto* tab = f.show<CampaignsTab>(makeCampaignsTab);
        FormDialog* form = openNewCampaign(f, tab);
        auto* editor = form->findChild<CampaignStepsEditor*>();
        QTest::keyClicks(line(form, "name"), QStringLiteral("Reconnect"));
        QTest::keyClicks(line(form, "who"), QStringLiteral("directors"));
        QTest::keyClicks(editor->briefField(0), QStringLiteral("Catch up"));
        server.failNext("POST", failingPath, 409, QStringLiteral(R"({"detail":"Try again later"})"));
        QTest::mouseClick(form->actionButton(), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return form->error() == u"Try again later"; }));
        // The button has to come back on, or the second press would do nothing.
        QVERIFY(form->actionButton()->isEnabled());
        QCOMPARE(line(form, "name")->text(), QStringLiteral("Reconnect"));
        QCOMPARE(editor->briefField(0)->toPlainText(), QStringLiteral("Catch up"));
        QCOMPARE(int(get(server, QStringLiteral("/api/network/campaigns")).as_array().size()), campaignsAfterFailure);

        QTest::mouseClick(form->actionButton(), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return !f.dialog(); }));
        const auto list = get(server, QStringLiteral("/api/network/campaigns")).as_array();
        // In the second case the campaign was stored by the first press, so a 1 here shows that
        // pressing again made no double.
        QCOMPARE(int(list.size()), 1);
        QCOMPARE(list[0].at("people"), boost::json::value(1));  // Vikram, the director
        QVERIFY(QTest::qWaitFor([&] { return tab->list()->rowCount() == 1; }));
    }

    // After the people request failed, "Create" on corrected fields stores the corrections (a
    // campaign of their own) instead of answering with the campaign made first.
    void correctionsAfterAFailureAreWhatIsStored_data()
    {
        QTest::addColumn<QString>("field");  // "name", "goal" or "brief"
        QTest::newRow("name corrected") << "name";
        QTest::newRow("goal corrected") << "goal";
        QTest::newRow("step corrected") << "brief";
    }
    void correctionsAfterAFailureAreWhatIsStored()
    {
        QFETCH(QString, field);
        Fixture f(server);
        auto* tab = f.show<CampaignsTab>(makeCampaignsTab);
        FormDialog* form = openNewCampaign(f, tab);
        auto* editor = form->findChild<CampaignStepsEditor*>();
        auto* goal = form->field(QStringLiteral("goal"));
        QTest::keyClicks(line(form, "name"), QStringLiteral("First"));
        QTest::keyClicks(goal, QStringLiteral("Meet"));
        QTest::keyClicks(line(form, "who"), QStringLiteral("directors"));
        QTest::keyClicks(editor->briefField(0), QStringLiteral("Catch up"));
        // The create succeeds and the people request fails, so the campaign "First" is already
        // stored when the correction is typed.
        server.failNext("POST", QStringLiteral("/api/network/campaigns/cmp1/people"), 409,
                        QStringLiteral(R"({"detail":"Try again later"})"));
        QTest::mouseClick(form->actionButton(), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return form->error() == u"Try again later"; }));

        // The casts give the branches one type: the name and the brief are different widget
        // classes, and the goal is held as a plain QWidget.
        QWidget* corrected = field == u"name"   ? static_cast<QWidget*>(line(form, "name"))
                             : field == u"goal" ? goal
                                                : static_cast<QWidget*>(editor->briefField(0));
        // Typed at the cursor, which is still at the end of the text: "First" becomes "First
        // again".
        QTest::keyClicks(corrected, QStringLiteral(" again"));
        QTest::mouseClick(form->actionButton(), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return !f.dialog(); }));
        const auto made = bodies(server, "POST", QStringLiteral("/api/network/campaigns"));
        QCOMPARE(int(made.size()), 2);
        QVERIFY(made[0] != made[1]);
        const auto list = get(server, QStringLiteral("/api/network/campaigns")).as_array();
        QCOMPARE(int(list.size()), 2);
        const auto& stored = list.back().as_object();
        QCOMPARE(stored.at("name"), boost::json::value(field == u"name" ? "First again" : "First"));
        QCOMPARE(stored.at("people"), boost::json::value(1));
        // The list entry gives the name and the people count; goal and steps are read from the
        // campaign's own record.
        const auto detail = get(server, QStringLiteral("/api/network/campaigns/") +
                                            QString::fromStdString(std::string(stored.at("id").as_string())))
                                .as_object();
        QCOMPARE(detail.at("goal"), boost::json::value(field == u"goal" ? "Meet again" : "Meet"));
        QCOMPARE(detail.at("steps").as_array().at(0).at("brief"),
                 boost::json::value(field == u"brief" ? "Catch up again" : "Catch up"));
    }

    void leavingTheEditorSendsNothing_data()
    {
        QTest::addColumn<bool>("cancel");  // else Escape, with nothing typed
        QTest::newRow("Cancel") << true;
        QTest::newRow("Escape") << false;
    }
    void leavingTheEditorSendsNothing()
    {
        QFETCH(bool, cancel);
        Fixture f(server);
        auto* tab = f.show<CampaignsTab>(makeCampaignsTab);
        QVERIFY(QTest::qWaitFor([&] { return tab->list()->state() == ListStateView::State::Empty; }));
        // Two layers: the outer optional fills when the editor has returned, the inner one is its
        // answer, false for Cancel and empty for Escape.
        std::optional<std::optional<bool>> outcome;
        // A coroutine lambda's captures live in the lambda object, not in the coroutine, so it is
        // kept in a variable that outlives the wait below; calling a temporary would leave the
        // references dangling.
        auto run = [&]() -> QCoro::Task<> { outcome = co_await showCampaignEditor(*f.state.state, tab); };
        detach(run());
        FormDialog* form = f.form();
        if (cancel) {
            QTest::keyClicks(line(form, "name"), QStringLiteral("Typed"));
            QTest::mouseClick(form->cancelButton(), Qt::LeftButton);
        } else {
            // With nothing typed Escape closes the editor; once there is text it stays open, as
            // the next test shows.
            QTest::keyClick(f.dialog(), Qt::Key_Escape);
        }
        QVERIFY(QTest::qWaitFor([&] { return outcome.has_value(); }));
        QCOMPARE(*outcome, cancel ? std::optional<bool>(false) : std::nullopt);
        QCOMPARE(countRequests(server, "POST", "/api/network/campaigns"), 0);
    }

    // A name and a goal typed stay through Escape and a click on the dimmed window beside the
    // editor: both leave it open as it was, saying how to leave; "Cancel" still leaves.
    void escapeAndAClickBesideKeepWhatWasTyped_data()
    {
        QTest::addColumn<bool>("escape");  // else a click beside
        QTest::newRow("Escape") << true;
        QTest::newRow("a click beside") << false;
    }
    void escapeAndAClickBesideKeepWhatWasTyped()
    {
        QFETCH(bool, escape);
        Fixture f(server);
        auto* tab = f.show<CampaignsTab>(makeCampaignsTab);
        FormDialog* form = openNewCampaign(f, tab);
        QVERIFY(form);
        // Turns null when the dialog is deleted, so the later checks can tell a closed dialog from
        // a live one without touching freed memory.
        QPointer<InWindowDialog> dialog = f.dialog();
        QTest::keyClicks(line(form, "name"), QStringLiteral("Fintech founders"));
        QWidget* goal = form->field(QStringLiteral("goal"));
        QVERIFY(goal);
        goal->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(goal, QStringLiteral("Meet again"));
        // The goal was given the focus, so Escape goes there as it would for a user. The point 4,4
        // is in the dialog's corner, on the dimmed part beside the form.
        if (escape)
            QTest::keyClick(goal, Qt::Key_Escape);
        else
            QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(4, 4));
        // Lets a pending close take effect, so that a dialog about to vanish is not taken for an
        // open one.
        QCoreApplication::processEvents();
        QVERIFY2(dialog && !dialog->isFinished(), "what was typed was thrown away");
        QCOMPARE(form->values().value(QStringLiteral("name")), QStringLiteral("Fintech founders"));
        QCOMPARE(form->values().value(QStringLiteral("goal")), QStringLiteral("Meet again"));
        QVERIFY(f.messages().contains(TypedText::keptNotice()));
        QTest::mouseClick(form->cancelButton(), Qt::LeftButton);
        QTRY_VERIFY(!dialog);
        QCOMPARE(countRequests(server, "POST", "/api/network/campaigns"), 0);
    }

    void firstLoadFailureShowsTheWholeText()
    {
        // Queued before the fixture is built, since the tab's first load has to meet it.
        server.failNext("GET", QStringLiteral("/api/network/campaigns"), 503, QStringLiteral(R"({"detail":"Down"})"));
        Fixture f(server);
        auto* tab = f.show<CampaignsTab>(makeCampaignsTab);
        QVERIFY(QTest::qWaitFor([&] { return tab->list()->state() == ListStateView::State::Error; }));
        QCOMPARE(tab->list()->message(), QStringLiteral("HTTP 503: Down"));
        // The failure was for one request, so a refresh leads from the error to the empty list.
        QTest::mouseClick(tab->refreshButton(), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return tab->list()->state() == ListStateView::State::Empty; }));
    }

private:
    DevServer server;
};
LUMAQ_TEST(CampaignsTabTest)

#include "tst_network_campaigns.moc"
