/*
 * Exercises the shared widgets and loaders the way a person or a late server reply would, and
 * compares what is then shown, saved or sent. Tests of asynchronous behaviour start a coroutine,
 * let it suspend on a signal or a request, change something meanwhile, and then wait with QTRY
 * macros, which keep the event loop running. Tests of layout give a widget a known size and
 * compare geometry with sums worked out from the gaps and widths they passed in. The tests share
 * one theme manager and one development server; the server is started before the first test and
 * reset before each run. Tests with a _data twin run once for each row of it.
 */
#include "state_fixture.h"
#include "test_registry.h"

#include "state/pref_keys.h"
#include "widgets/common/centred_column.h"
#include "widgets/common/chip.h"
#include "widgets/common/clickable_row.h"
#include "widgets/common/confirm_dialog.h"
#include "widgets/common/controls.h"
#include "widgets/common/dialog_footer.h"
#include "widgets/common/floating_message.h"
#include "widgets/common/flow_layout.h"
#include "widgets/common/form_dialog.h"
#include "widgets/common/grow_with_lines.h"
#include "widgets/common/icons.h"
#include "widgets/common/in_window_dialog.h"
#include "widgets/common/labels.h"
#include "widgets/common/latest_load.h"
#include "widgets/common/list_state_view.h"
#include "widgets/common/page_stack.h"
#include "widgets/common/page_scaffold.h"
#include "widgets/common/settings_rows.h"
#include "widgets/common/text_view_dialog.h"
#include "widgets/connect/action_dialog.h"
#include "widgets/location/location_views.h"
#include "widgets/theme/theme.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtMath>
#include <qcoro/qcorosignal.h>

namespace {
// Hands a value to whoever waits for it, when the test says so.
class Gate : public QObject {
    Q_OBJECT
signals:
    // The argument becomes the result of the co_await in valueFrom, so the number a test emits is
    // the number that loader receives.
    void opened(int value);
};

// A QCoro task runs as soon as it is called, up to its first suspension, so the wait on the signal
// is in place when this returns and an emit right afterwards is not missed. The gate is held as a
// bare pointer and has to outlive the wait.
QCoro::Task<int> valueFrom(Gate* gate)
{
    co_return co_await qCoro(gate, &Gate::opened);
}

// Fails only once the gate opens, which lets a test decide whether the failure arrives before or
// after the load became stale. The emitted number is ignored.
QCoro::Task<int> failureFrom(Gate* gate)
{
    co_await qCoro(gate, &Gate::opened);
    throw std::runtime_error("boom");
}

// What a load came to. An empty value alone could mean "still waiting" or "dropped", so done tells
// the two apart; failure stays empty unless the load threw.
struct Outcome {
    bool done = false;
    std::optional<int> value;
    QString failure;
};

// Turns a load that may throw into a record the test can poll. The shared pointer is copied into
// the coroutine's frame, so the record exists for as long as either side needs it.
QCoro::Task<> collect(QCoro::Task<std::optional<int>> task, std::shared_ptr<Outcome> out)
{
    try {
        out->value = co_await std::move(task);
    } catch (const std::exception& e) {
        out->failure = QString::fromUtf8(e.what());
    }
    // Set last, after either branch, so a test that sees done also sees the final value or
    // failure.
    out->done = true;
}

// Needs an object with a string "title"; anything else throws. The label has no parent when it is
// returned, so whoever receives it has to take it over.
QLabel* rowLabel(const boost::json::value& v)
{
    const auto& o = v.as_object();
    return new QLabel(QString::fromUtf8(o.at("title").as_string().c_str()));
}
}  // namespace

// The shared UI kit: the latest-wins loader, the list states, the settings rows over typed keys,
// the form dialog, the page scaffold, rows, chips and the icon set.
// Opens one of the kit's dialogs over a window (the task ends when it closes).
using DialogOpener = std::function<QCoro::Task<>(QWidget*)>;
// Lets a std::function travel through a QTest data column, which stores its values as QVariant.
// The macro has to stand at global scope, outside the unnamed namespace above.
Q_DECLARE_METATYPE(DialogOpener)

class KitTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The transition is set to zero before the theme is applied, because
        // viewsMadeInOneThemeFollowTheNext reads label colours right after switching themes,
        // without waiting for anything to fade.
        theme.setTransitionMs(0);
        theme.apply(*qApp);
        QVERIFY(server.start());
    }
    // QTest calls this before each test function and before each data row. Tests arm failures,
    // replace the task feed and count requests on the one shared server, so each run has to begin
    // from a reset.
    void init() { server.reset(); }

    // ---- One footer for every dialog

    // Every dialog ends in the kit's footer: its buttons at the right in the order given, each in
    // the kind its dialog asks for, the action (pressed by Enter; none where every choice is a
    // way out) last.
    void everyDialogEndsInTheKitsFooter_data()
    {
        QTest::addColumn<DialogOpener>("open");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QList<int>>("tones");  // a ButtonTone per label
        // An empty string means that no button may be the default one.
        QTest::addColumn<QString>("action");
        // Builds the opener now and runs it later from the test body, after this function has
        // returned. That is why the label and the flag are captured by value.
        const auto confirm = [](QString action, bool danger) {
            return DialogOpener([action, danger](QWidget* w) -> QCoro::Task<> {
                co_await confirmDialog(w, QStringLiteral("Message"), QStringLiteral("Title"), {action, danger});
            });
        };
        // The list of choices is copied into the opener for the same reason: a reference to the
        // parameter would dangle by the time the dialog opens.
        const auto actions = [](std::vector<std::pair<QString, ActionDialog::Style>> choices) {
            return DialogOpener([choices](QWidget* w) -> QCoro::Task<> {
                auto* dialog = new ActionDialog(QStringLiteral("Title"));
                // Each choice needs a key besides its label; the lower-cased label serves, as
                // these tests look at the buttons and not at the key that comes back.
                for (const auto& [label, style] : choices)
                    dialog->addAction(label, label.toLower(), style);
                co_await dialog->run(w);
            });
        };
        using S = ActionDialog::Style;
        const int text = int(ButtonTone::Text);
        const int filled = int(ButtonTone::Primary);
        QTest::newRow("confirmation") << confirm(QStringLiteral("Archive all"), false)
                                      << QStringList{"Cancel", "Archive all"} << QList<int>{text, filled}
                                      << "Archive all";
        QTest::newRow("destructive confirmation")
            << confirm(QStringLiteral("Delete"), true) << QStringList{"Cancel", "Delete"}
            << QList<int>{text, int(ButtonTone::DangerFilled)} << "Delete";
        // A single button can be both the way out and the default: Close is filled and answers to
        // Enter.
        QTest::newRow("text view") << DialogOpener([](QWidget* w) -> QCoro::Task<> {
            co_await textViewDialog(w, {QStringLiteral("Title"), QStringLiteral("Text")});
        }) << QStringList{"Close"} << QList<int>{filled}
                                   << "Close";
        QTest::newRow("form") << DialogOpener([](QWidget* w) -> QCoro::Task<> {
            auto* form = FormDialog::open(w, QStringLiteral("Title"), {{.key = QStringLiteral("a")}});
            co_await form->result();
        }) << QStringList{"Cancel", "Save"}
                              << QList<int>{text, filled} << "Save";
        QTest::newRow("choice: save") << actions({{QStringLiteral("Cancel"), S::Text}, {QStringLiteral("Save"), S::Filled}})
                                      << QStringList{"Cancel", "Save"} << QList<int>{text, filled} << "Save";
        // A text button in the danger colour, with no outline.
        QTest::newRow("choice: delete") << actions({{QStringLiteral("Cancel"), S::Text},
                                                    {QStringLiteral("Delete"), S::Danger}})
                                        << QStringList{"Cancel", "Delete"} << QList<int>{text, int(ButtonTone::Danger)}
                                        << "Delete";
        // The tonal choice is offered, not pressed by Enter.
        QTest::newRow("choice: only ways out")
            << actions({{QStringLiteral("Close"), S::Text},
                        {QStringLiteral("Request access"), S::Text},
                        {QStringLiteral("Try anyway"), S::Tonal}})
            << QStringList{"Close", "Request access", "Try anyway"} << QList<int>{text, text, int(ButtonTone::Tonal)}
            << "";
        QTest::newRow("choice: one action") << actions({{QStringLiteral("Done"), S::Filled}}) << QStringList{"Done"}
                                            << QList<int>{filled} << "Done";
    }
    void everyDialogEndsInTheKitsFooter()
    {
        QFETCH(DialogOpener, open);
        QFETCH(QStringList, labels);
        QFETCH(QList<int>, tones);
        QFETCH(QString, action);
        QWidget window;
        window.resize(800, 600);
        window.show();
        // The coroutine runs up to its first suspension inside this call, so the dialog is
        // expected to be there on the next line, with no event loop in between. The opener's
        // captures live in the function object and not in the coroutine's frame, so open must stay
        // alive until the task has ended.
        auto task = open(&window);
        InWindowDialog* dialog = InWindowDialog::topmost(&window);
        QVERIFY(dialog);
        // Exactly one: a dialog that laid out its own row of buttons beside the kit's would show
        // up as a wrong count or as missing labels.
        const auto footers = dialog->findChildren<DialogFooter*>();
        QCOMPARE(footers.size(), 1);
        DialogFooter* footer = footers.constFirst();
        QVERIFY(footer->isVisible());
        // The buttons of the footer, left to right.
        QList<QPushButton*> buttons = footer->findChildren<QPushButton*>();
        // findChildren follows the object tree, which need not match the screen, so the order is
        // taken from each button's x position.
        std::sort(buttons.begin(), buttons.end(), [](QPushButton* a, QPushButton* b) { return a->x() < b->x(); });
        QStringList shown;
        QList<int> shownTones;
        // Collected as a list so that a second default button would fail the comparison too, and
        // so that the row without an action can expect an empty list.
        QStringList defaults;
        for (QPushButton* b : buttons) {
            shown << b->accessibleName();
            shownTones << int(buttonTone(b));
            // A danger button here is a text button in the danger colour: flat, no outline.
            QCOMPARE(b->isFlat(), buttonTone(b) == ButtonTone::Danger);
            if (b->isDefault())
                defaults << b->accessibleName();
        }
        QCOMPARE(shown, labels);
        QCOMPARE(shownTones, tones);
        QCOMPARE(defaults, action.isEmpty() ? QStringList() : QStringList{action});
        if (!action.isEmpty())
            QCOMPARE(shown.last(), action);
        // Closes the dialog so that its coroutine can finish. The task is then awaited before
        // window goes out of scope, since the dialog was opened over it.
        dialog->reject();
        awaitTask(std::move(task));
    }

    // ---- LatestLoad

    void latestLoadDropsOlderAndOrphanedReplies()
    {
        QObject owner;
        LatestLoad load;
        Gate first, second;
        auto a = std::make_shared<Outcome>();
        auto b = std::make_shared<Outcome>();
        // Both loads are waiting before either gate opens, and starting the second makes the first
        // stale. Opening the second gate with 2 ends b with 2; opening the first with 1 afterwards
        // ends a with nothing, though its task did produce a number.
        detach(collect(load.run(&owner, valueFrom(&first)), a), "test");
        detach(collect(load.run(&owner, valueFrom(&second)), b), "test");
        // loading follows the latest run only: it turns false as soon as b is answered, while a is
        // still waiting on its gate.
        QVERIFY(load.loading());
        emit second.opened(2);
        QTRY_VERIFY(b->done);
        QCOMPARE(b->value, std::optional<int>(2));
        QVERIFY(!load.loading());
        // The older reply comes last and is dropped.
        emit first.opened(1);
        QTRY_VERIFY(a->done);
        QCOMPARE(a->value, std::nullopt);

        // A reply for an owner that is gone is dropped without touching the loader.
        auto orphan = std::make_shared<Outcome>();
        {
            // Owner and loader are on the heap so that both can be destroyed while the load is
            // suspended. When it resumes, it has to learn that the owner is gone without reading
            // any member of the deleted loader.
            auto* gone = new QObject;
            auto* loader = new LatestLoad;
            detach(collect(loader->run(gone, valueFrom(&first)), orphan), "test");
            delete gone;
            delete loader;
        }
        // The first gate can be used again because the load that waited on it earlier has already
        // finished; the orphan is its only listener now.
        emit first.opened(3);
        QTRY_VERIFY(orphan->done);
        QCOMPARE(orphan->value, std::nullopt);
    }

    // Back takes a page off the stack at once, but deletes it later: a reply that comes back in
    // between is dropped as if the page were gone, for the page and everything on it.
    void aClosingPageTakesNoLateReply()
    {
        PageStack stack;
        // The stack gets a home first, so that the pushed page has something beneath it to go back
        // to.
        stack.setHome(new QWidget);
        auto* page = new Page;
        // The load below is owned by this child and not by the page, which checks that closing a
        // page counts for the widgets inside it as well.
        auto* tab = new QWidget(page);
        stack.push(page);
        // A QPointer turns null only when the object is really destroyed, while Alive already
        // turns false when its page is closing. Comparing the two shows the gap between leaving
        // the stack and being deleted.
        const QPointer<Page> stillThere(page);
        LatestLoad load;
        Gate gate;
        auto late = std::make_shared<Outcome>();
        detach(collect(load.run(tab, valueFrom(&gate)), late), "test");
        const Alive<QWidget> tabAlive(tab);
        const Alive<Page> pageAlive(page);
        QVERIFY(tabAlive && pageAlive);
        page->back();
        // No events are processed between back() and these checks, so a deletion that was put off
        // cannot have happened yet: the page still exists, but neither it nor its child counts as
        // alive.
        QVERIFY(stillThere);
        QVERIFY(!tabAlive);
        QVERIFY(!pageAlive);
        emit gate.opened(1);
        QTRY_VERIFY(late->done);
        // The gate delivered 1, yet the load ends with nothing, so code behind it has no reply to
        // write into a closing page.
        QCOMPARE(late->value, std::nullopt);
    }

    void latestLoadRaisesOnlyTheLatestFailure()
    {
        QObject owner;
        LatestLoad load;
        Gate gate;
        auto stale = std::make_shared<Outcome>();
        detach(collect(load.run(&owner, failureFrom(&gate)), stale), "test");
        // Makes the pending load stale without starting another. Its exception must then be
        // swallowed and come out as an empty result, exactly as a stale value would.
        load.invalidate();
        emit gate.opened(0);
        QTRY_VERIFY(stale->done);
        QVERIFY(stale->failure.isEmpty());
        QCOMPARE(stale->value, std::nullopt);

        // The same failure again, this time with nothing to supersede it, so the exception passes
        // through run() and collect records its text.
        auto latest = std::make_shared<Outcome>();
        detach(collect(load.run(&owner, failureFrom(&gate)), latest), "test");
        emit gate.opened(0);
        QTRY_VERIFY(latest->done);
        QCOMPARE(latest->failure, QStringLiteral("boom"));
    }

    // ---- ListStateView

    void listShowsLoadingThenRowsOrEmptyOrError()
    {
        StateFixture f(server);
        f.signIn(server);
        ListStateView list(QStringLiteral("Nothing here yet."));
        // The source holds this string by reference and the state by bare pointer. Both are
        // declared so that they can serve each reload made here.
        QString path = QStringLiteral("/api/tasks");
        AppState* state = f.state.get();
        list.setSource([state, &path] { return state->api().get(path); },
                       [](const boost::json::value& reply) {
                           // A reply that is not an array gives no rows instead of throwing, and a
                           // list without rows is shown as empty.
                           std::vector<QWidget*> rows;
                           if (reply.is_array())
                               for (const auto& item : reply.as_array())
                                   rows.push_back(rowLabel(item));
                           return rows;
                       });
        list.reload();
        // Checked straight after reload(), before any event is processed: the loading state has to
        // be entered synchronously, not when the request gets going.
        QCOMPARE(list.state(), ListStateView::State::Loading);
        QTRY_COMPARE(list.state(), ListStateView::State::Rows);
        QCOMPARE(list.rowCount(), 2);
        // The cast is sound because the row builder above makes nothing but QLabels.
        QCOMPARE(static_cast<QLabel*>(list.row(1))->text(), QStringLiteral("Book a table"));

        // A failure shows the server's reason and a retry that loads again.
        server.failNext("GET", path, 503, QStringLiteral(R"({"detail":"Tasks are resting"})"));
        // The armed failure covers one request. This reload takes it, and the retry further down
        // reaches the normal reply again.
        list.reload();
        QTRY_COMPARE(list.state(), ListStateView::State::Error);
        QCOMPARE(list.message(), QStringLiteral("Tasks are resting"));
        // The list itself is not shown in this test, so isVisible() would be false whatever the
        // state; isVisibleTo asks whether the button would appear if the list did.
        QVERIFY(list.retryButton()->isVisibleTo(&list));
        list.retryButton()->click();
        QTRY_COMPARE(list.state(), ListStateView::State::Rows);

        // An empty reply shows the empty text.
        QCOMPARE(server
                     .request("POST", QStringLiteral("/__dev/feed"),
                              boost::json::object{{"kind", "tasks"}, {"items", boost::json::array{}}})
                     .status,
                 200);
        list.reload();
        QTRY_COMPARE(list.state(), ListStateView::State::Empty);
        QCOMPARE(list.message(), QStringLiteral("Nothing here yet."));
    }

    // A list that grows with its rows inside a scrolling page (above a closing stretch): its
    // empty and error texts wrap and are shown whole at any width.
    void embeddedListShowsItsWholeMessage_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("error");
        QTest::newRow("empty, narrow") << 360 << false;
        QTest::newRow("empty, wide") << 1000 << false;
        QTest::newRow("error, narrow") << 360 << true;
    }
    void embeddedListShowsItsWholeMessage()
    {
        QFETCH(int, width);
        QFETCH(bool, error);
        const QString text = QStringLiteral("No campaigns yet. A campaign is a goal and a few steps; I write every "
                                            "message for its reader.");
        QScrollArea page;
        // Makes the content follow the width of the scroll area, so the width column really
        // decides where the message wraps.
        page.setWidgetResizable(true);
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        auto* list = new ListStateView(text, ListStateView::Scrolling::Embedded);
        column->addWidget(list);
        // The stretch takes up the spare height. The list is left with what it asks for, so a
        // message that reported too little height would be cut here.
        column->addStretch(1);
        page.setWidget(content);
        page.resize(width, 700);
        page.show();
        if (error)
            list->showError(text);
        else
            list->showEmpty();
        auto* label = list->findChild<QLabel*>(error ? QStringLiteral("listError") : QStringLiteral("listEmpty"));
        QTRY_VERIFY(label->isVisible());
        // heightForWidth gives what the wrapped text needs at the label's present width. The check
        // is retried because the layout settles over several events.
        QTRY_VERIFY2(label->height() >= label->heightForWidth(label->width()),
                     qPrintable(QStringLiteral("%1 px high for %2 needed").arg(label->height())
                                    .arg(label->heightForWidth(label->width()))));
        QVERIFY(label->width() <= list->width());
        // Guards the test itself: if the text fitted on one line, the height check would pass
        // without proving anything. This has to hold for the 1000 px row as well.
        QVERIFY(label->heightForWidth(label->width()) > label->fontMetrics().height());  // it does wrap here
    }

    void listShowsOnlyTheLatestReload()
    {
        StateFixture f(server);
        f.signIn(server);
        ListStateView list;
        QString path = QStringLiteral("/api/tasks");
        AppState* state = f.state.get();
        // Counts the replies that reach the source, including those the list then drops, so the
        // test can tell when the stale one has arrived.
        int replies = 0;
        list.setSource(
            [state, &path, &replies]() -> QCoro::Task<std::optional<boost::json::value>> {
                // The path is read when the source is called and not when the reply comes, so the
                // reload before the change asks for tasks and the one after it for goals.
                auto get = state->api().get(path);
                auto reply = co_await std::move(get);
                ++replies;
                co_return reply;
            },
            [](const boost::json::value& reply) {
                std::vector<QWidget*> rows;
                for (const auto& item : reply.as_array())
                    rows.push_back(rowLabel(item));
                return rows;
            });
        // The first reload's reply (two tasks) is held back and arrives after the second's (one goal).
        server.delayNext("GET", path, 400);
        list.reload();
        path = QStringLiteral("/api/goals");
        list.reload();
        QTRY_COMPARE(list.state(), ListStateView::State::Rows);
        QCOMPARE(list.rowCount(), 1);
        // Waiting for the second reply is what gives the next checks their meaning. Until the
        // delayed tasks are in, one row would be right even for a list that lets old replies win.
        // Two tasks against one goal make a mix-up visible in the row count.
        QTRY_COMPARE(replies, 2);
        QCOMPARE(list.state(), ListStateView::State::Rows);
        QCOMPARE(list.rowCount(), 1);
        QCOMPARE(static_cast<QLabel*>(list.row(0))->text(), QStringLiteral("Run 5 km"));
    }

    // ---- settings rows over typed keys

    void toggleRowChangesOnlyWithTheServersReply()
    {
        StateFixture f(server);
        f.signIn(server);
        // The settings are loaded before the row is built; the switch is then expected to start
        // out on.
        awaitTask(f.state->loadPrefs());
        QWidget window;
        window.resize(500, 300);
        SettingsRow* row =
            SettingsRows::toggle(*f.state, Prefs::dictation, QStringLiteral("Dictation"),
                                 QStringLiteral("Speak instead of typing"), QStringLiteral("microphone voice"));
        // The row has to be inside the window, because the message about a refused save is looked
        // up through the window's message host.
        row->setParent(&window);
        window.show();
        auto* sw = qobject_cast<Switch*>(row->trailing());
        QVERIFY(sw);
        QCOMPARE(sw->accessibleName(), QStringLiteral("Dictation"));
        QVERIFY(sw->isChecked());

        sw->click();
        QVERIFY(sw->isChecked());  // not before the server took it
        QTRY_VERIFY(!sw->isChecked());
        // The saved setting has to agree with the switch, so the row has not merely changed its
        // own look.
        QCOMPARE(f.state->prefValue(Prefs::dictation), false);

        // A refused save leaves the switch as it was and says why.
        server.failNext("PATCH", QStringLiteral("/api/settings"), 500,
                        QStringLiteral(R"({"detail":"storage is full"})"));
        sw->click();
        auto* host = FloatingMessageHost::of(&window);
        QTRY_COMPARE(host->shownText(), QStringLiteral("storage is full"));
        // The refused click asked for on while the setting was off, so staying off shows that the
        // switch did not keep the wish.
        QVERIFY(!sw->isChecked());

        // The search text is trimmed and compared without regard to case, and part of a word is
        // enough: "  MICRO " finds "microphone" among the keywords. The title is searched too, as
        // the next line shows.
        QVERIFY(row->matches(QStringLiteral("  MICRO ")));
        QVERIFY(row->matches(QStringLiteral("dictation")));
        QVERIFY(!row->matches(QStringLiteral("theme")));
    }

    void choiceAndTextRows()
    {
        StateFixture f(server);
        f.signIn(server);
        awaitTask(f.state->loadPrefs());
        QWidget window;
        window.resize(500, 400);
        auto* column = new QVBoxLayout(&window);
        SettingsRow* choice = SettingsRows::choice(
            *f.state, Prefs::voiceLanguage, QStringLiteral("Voice language"),
            {{QStringLiteral("auto"), QStringLiteral("Automatic")}, {QStringLiteral("hi"), QStringLiteral("Hindi")}});
        // A key made up on the spot, with an empty default: a text row needs no more than a typed
        // key and a path into the settings.
        const PrefKey<QString> nickname{"personalization.nickname", QString()};
        SettingsRow* text = SettingsRows::text(*f.state, nickname, QStringLiteral("Nickname"));
        column->addWidget(choice);
        column->addWidget(text);
        window.show();

        auto* pick = qobject_cast<ChoiceButton*>(choice->trailing());
        QCOMPARE(pick->text(), QStringLiteral("Automatic"));
        pick->click();
        // The menu must be open without blocking click(). If it ran its own event loop there, the
        // test would not get to this line until the menu had closed.
        QVERIFY(pick->openMenu());
        const auto actions = pick->openMenu()->actions();
        QCOMPARE(actions.size(), 2);
        QVERIFY(actions.at(0)->isChecked());
        actions.at(1)->trigger();
        // As with the switch, the button keeps the old label until the server has taken the
        // choice, and only then shows the label that belongs to the stored "hi".
        QCOMPARE(pick->text(), QStringLiteral("Automatic"));
        QTRY_COMPARE(pick->text(), QStringLiteral("Hindi"));

        auto* field = text->findChild<QLineEdit*>(QStringLiteral("settingsField"));
        auto* error = text->findChild<QLabel*>(QStringLiteral("settingsFieldError"));
        field->setFocus();
        QTest::keyClicks(field, QStringLiteral("Ana"));
        server.failNext("PATCH", QStringLiteral("/api/settings"), 422, QStringLiteral(R"({"detail":"Too short"})"));
        QTest::keyClick(field, Qt::Key_Return);
        // isHidden looks at the label's own flag and not at whether its ancestors are on screen,
        // which is what the row sets when it reports or clears an error.
        QTRY_VERIFY(!error->isHidden());
        QCOMPARE(error->text(), QStringLiteral("Too short"));
        QCOMPARE(field->text(), QStringLiteral("Ana"));  // what was typed stays
        // Another setting's change does not wipe the typed text.
        QVERIFY(awaitTask(f.state->savePref(Prefs::autoRead, true)));
        QCOMPARE(field->text(), QStringLiteral("Ana"));
        // Pressing Return again sends the same text; the armed 422 has been used up, so this save
        // goes through and the error goes away.
        QTest::keyClick(field, Qt::Key_Return);
        QTRY_VERIFY(error->isHidden());
        QCOMPARE(f.state->prefValue(nickname), QStringLiteral("Ana"));
    }

    // ---- FormDialog

    void formDialogChecksThenGivesValuesOrNothing()
    {
        QWidget window;
        window.resize(800, 600);
        window.show();
        FormDialog* form =
            FormDialog::open(&window, QStringLiteral("Rename chat"),
                             {{.key = QStringLiteral("name"), .label = QStringLiteral("Name"), .required = true}});
        QVERIFY(form);
        // What the person types goes into the first field at once, without a click.
        QApplication::setActiveWindow(&window);
        // Focus reaches a widget only while its window is active, hence the activation above, and
        // it may take a few events to arrive, hence the retry.
        QTRY_VERIFY(form->field(QStringLiteral("name"))->hasFocus());
        // Two layers of optional: the outer one says whether the dialog has answered, the inner
        // one whether it answered with values or was cancelled.
        auto waiting = std::make_shared<std::optional<std::optional<FormDialog::Values>>>();
        // The lambda captures nothing and takes the form and the record as parameters. Parameters
        // are copied into the coroutine's frame, whereas captures would stay in the temporary
        // lambda, which is gone at the end of this statement.
        detach([](FormDialog* f, auto out) -> QCoro::Task<> { *out = co_await f->result(); }(form, waiting), "test");
        // Nothing has been typed yet, so the required field stops the press, and the error is put
        // together from the field's label. The dialog stays open and waiting remains unanswered.
        form->actionButton()->click();
        QCOMPARE(form->error(), QStringLiteral("Name: required"));
        // The error goes as the field fills, not at the next press.
        QTest::keyClicks(form->field(QStringLiteral("name")), QStringLiteral("Trip"));
        QCOMPARE(form->error(), QString());
        QTest::keyClick(form->field(QStringLiteral("name")), Qt::Key_Return);
        QTRY_VERIFY(waiting->has_value());
        // The first value() unwraps "has answered", the second "was not cancelled", and the third
        // looks up the field by its key.
        QCOMPARE(waiting->value().value().value(QStringLiteral("name")), QStringLiteral("Trip"));

        FormDialog* cancelled =
            FormDialog::open(&window, QStringLiteral("Rename chat"), {{.key = QStringLiteral("name")}});
        auto gone = std::make_shared<std::optional<std::optional<FormDialog::Values>>>();
        detach([](FormDialog* f, auto out) -> QCoro::Task<> { *out = co_await f->result(); }(cancelled, gone), "test");
        QTest::keyClick(cancelled->layer(), Qt::Key_Escape);
        QTRY_VERIFY(gone->has_value());
        // The outer optional is filled and the inner one is empty: Escape is an answer, just one
        // without values.
        QCOMPARE(gone->value(), std::nullopt);
    }

    // Content added and a width set right after opening (an editor's step rows) take their place
    // at once: a click at once lands on the field where it is drawn, not where it was a moment ago.
    void formDialogPlacesContentAddedAfterOpeningAtOnce()
    {
        QWidget window;
        window.resize(800, 600);
        window.show();
        FormDialog* form = FormDialog::open(&window, QStringLiteral("New"), {{.key = QStringLiteral("name")}});
        auto* extra = new QWidget;
        extra->setFixedHeight(240);
        form->addContent(extra);
        form->setContentWidth(520);
        QWidget* field = form->field(QStringLiteral("name"));
        // Taken before any event is processed. If the new layout were only applied later, this
        // would record the old position and the comparison below would fail.
        const QPoint before = field->mapTo(&window, QPoint());
        QVERIFY(extra->isVisible());
        // The dialog is 48 wider than its content, so 520 gives 568, and that already holds at
        // this point.
        QCOMPARE(form->width(), 520 + 48);
        // Two rounds, because handling a posted layout request can post another. The field must
        // not move in either of them.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QCOMPARE(field->mapTo(&window, QPoint()), before);
        // childAt finds the widget that a click at that point would reach, so this checks the hit
        // target and not just the coordinates.
        QCOMPARE(window.childAt(field->mapTo(&window, field->rect().center())), field);
    }

    void formDialogStaysOpenWithWhatWasTypedWhenTheSendFails()
    {
        StateFixture f(server);
        f.signIn(server);
        QWidget window;
        window.resize(800, 600);
        window.show();
        FormDialog* form = FormDialog::open(
            &window, QStringLiteral("Answer"),
            {{.key = QStringLiteral("answer"), .label = QStringLiteral("Answer"), .lines = 3}}, QStringLiteral("Send"));
        AppState* state = f.state.get();
        // The form runs this when its action is pressed. An exception from the awaited post leaves
        // the dialog open with the server's reason; a normal return closes it. The state pointer
        // is kept in the stored function, so the state has to outlive the form.
        form->setSubmit([state](FormDialog::Values v) -> QCoro::Task<> {
            auto post =
                state->api().post(QStringLiteral("/api/tasks/task_2/answer"),
                                  boost::json::object{{"answer", v.value(QStringLiteral("answer")).toStdString()}});
            co_await std::move(post);
        });
        // A field of several lines is a QPlainTextEdit, unlike the one-line fields of the other
        // forms, hence the cast.
        auto* box = qobject_cast<QPlainTextEdit*>(form->field(QStringLiteral("answer")));
        box->setPlainText(QStringLiteral("Friday"));
        server.failNext("POST", QStringLiteral("/api/tasks/task_2/answer"), 409,
                        QStringLiteral(R"({"detail":"Already answered"})"));
        form->actionButton()->click();
        // The form has to be busy as soon as the press returns, before the reply can arrive.
        QVERIFY(form->isBusy());
        QTRY_VERIFY(!form->isBusy());
        QCOMPARE(form->error(), QStringLiteral("Already answered"));
        QCOMPARE(box->toPlainText(), QStringLiteral("Friday"));
        QVERIFY(InWindowDialog::topmost(&window));

        // The layer is deleted once the send succeeds, so it is watched through a QPointer and
        // form is not touched after that.
        QPointer<InWindowDialog> layer(form->layer());
        form->actionButton()->click();
        QTRY_VERIFY(!layer);
        // One request was refused and one accepted, and the count includes the refused one. It
        // also shows that the form did not send again by itself.
        QCOMPARE(countRequests(server, "POST", "/api/tasks/task_2/answer"), 2);
    }

    // ---- PageScaffold

    void scaffoldOpensTheInitialTabAndKeepsOrRebuildsTabs()
    {
        int keptBuilds = 0, rebuiltBuilds = 0;
        // Made on the heap without a parent, because the page deletes itself after it is closed at
        // the end of the test.
        auto* page = new PageScaffold(QStringLiteral("Computer"));
        QPointer<PageScaffold> alive(page);
        page->setTabs({{QStringLiteral("Terminal"),
                        [&] {
                            ++rebuiltBuilds;
                            return new QLabel(QStringLiteral("t"));
                        },
                        PageScaffold::Rebuilt},
                       {QStringLiteral("Files"),
                        [&] {
                            ++keptBuilds;
                            return new QLabel(QStringLiteral("f"));
                        }}},
                      7);
        // Tab 7 was asked for out of two, so the last one, index 1, opens. Only that tab has been
        // built: Files once and Terminal not yet.
        QCOMPARE(page->currentTab(), 1);  // clamped
        QCOMPARE(keptBuilds, 1);
        QCOMPARE(rebuiltBuilds, 0);
        QWidget* files = page->tabView(1);
        // Going to 0 builds Terminal for the first time, going to 1 reuses the Files view, and
        // going back to 0 builds Terminal a second time: two builds against one.
        page->setCurrentTab(0);
        page->setCurrentTab(1);
        page->setCurrentTab(0);
        QCOMPARE(rebuiltBuilds, 2);
        QCOMPARE(keptBuilds, 1);
        // The same pointer as before, so whatever a person had going on in a kept tab is still
        // there.
        QCOMPARE(page->tabView(1), files);
        page->setTabLabel(1, QStringLiteral("Files (3)"));
        QCOMPARE(page->tabBar()->tabText(1), QStringLiteral("Files (3)"));

        int refreshed = 0;
        IconButton* refresh = page->addAction(Icon::Refresh, QStringLiteral("Refresh"), [&] { ++refreshed; });
        refresh->click();
        QCOMPARE(refreshed, 1);
        QCOMPARE(refresh->accessibleName(), QStringLiteral("Refresh"));
        page->setBusy(true);
        // A busy page takes its refresh action away. The page is not on screen here, so visibility
        // is asked relative to it.
        QVERIFY(!refresh->isVisibleTo(page));
        QSignalSpy closed(page, &Page::closed);
        page->findChild<QToolButton*>(QStringLiteral("pageBack"))->click();
        QCOMPARE(closed.count(), 1);
        // The signal comes at once and the deletion later, so the page must not be used after this
        // point.
        QTRY_VERIFY(!alive);
    }

    // ---- rows and chips

    void rowClicksButNotThroughItsTrailingControls()
    {
        ClickableRow row(QStringLiteral("Pay the rent"), QStringLiteral("running"));
        auto* action = new QPushButton(QStringLiteral("Retry"));
        row.addTrailing(action);
        row.resize(400, 60);
        row.show();
        QSignalSpy clicked(&row, &ClickableRow::clicked);
        // The point is near the left edge at half the height of a 400 by 60 row, well away from
        // the button at its end.
        QTest::mouseClick(&row, Qt::LeftButton, {}, QPoint(20, 30));
        QTest::mouseClick(action, Qt::LeftButton);
        // Two presses but one row click: the press on the button stayed with the button.
        QCOMPARE(clicked.count(), 1);
        row.setFocus();
        QTest::keyClick(&row, Qt::Key_Return);
        // Return on the focused row counts as a click too, which brings the total to 2; once the
        // row is not clickable, the total stays there.
        QCOMPARE(clicked.count(), 2);
        row.setClickable(false);
        QTest::mouseClick(&row, Qt::LeftButton, {}, QPoint(20, 30));
        QCOMPARE(clicked.count(), 2);
        QCOMPARE(row.accessibleName(), QStringLiteral("Pay the rent"));
    }

    // A row's trailing text stands on one line whenever the row has the room (a wide row leaves
    // its texts what they need), and wraps, never cut and never a word to a line, only when the
    // row runs short.
    void rowTrailingTextTakesItsLineWhenTheRowHasIt_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("oneLine");
        QTest::newRow("a wide row") << 1000 << true;
        QTest::newRow("a row just wide enough") << 560 << true;
        QTest::newRow("a short row") << 360 << false;
    }
    void rowTrailingTextTakesItsLineWhenTheRowHasIt()
    {
        QFETCH(int, width);
        QFETCH(bool, oneLine);
        ClickableRow row(QStringLiteral("calendar.create_event"),
                         QStringLiteral("Created \"Dentist\" on Friday 10:00"));
        // The colour is given as a pointer to a member of the token set and not as a colour, so
        // the row names a role and the theme supplies its value.
        row.setGlyph(Icon::Key, &LumaqTokens::accent);
        ToneLabel* tail = row.addTrailingText(QStringLiteral("allowed by a standing permission \u00b7 Dec 17 8:46 AM"));
        row.resize(width, row.heightForWidth(width));
        row.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row));
        QCoreApplication::sendPostedEvents();
        // At a width of millions of pixels the text cannot wrap, so this is the height of one
        // line. The text stands on one line exactly when its height at the real width equals that.
        const int single = tail->heightForWidth(QWIDGETSIZE_MAX / 2);
        QCOMPARE(tail->heightForWidth(tail->width()) == single, oneLine);
        QVERIFY(tail->height() >= tail->heightForWidth(tail->width()));
        // Even in the 360 px row the text keeps at least 160 px, which is what stops it from
        // shrinking to a word per line.
        QVERIFY(tail->width() >= 160);
        QCOMPARE(tail->alignment() & Qt::AlignRight, Qt::AlignRight);
    }

    // The leading glyph sits beside the title: in the row's middle with a title alone (a tall
    // trailing button makes the row taller than the title), at the top with lines under it.
    void rowGlyphStaysBesideItsTitle_data()
    {
        QTest::addColumn<QString>("subtitle");
        QTest::newRow("title alone") << QString();
        QTest::newRow("title and subtitle") << QStringLiteral("running");
    }
    void rowGlyphStaysBesideItsTitle()
    {
        QFETCH(QString, subtitle);
        ClickableRow row(QStringLiteral("trip-planner"), subtitle);
        row.setGlyph(Icon::School, &LumaqTokens::accent);
        auto* tall = new QPushButton(QStringLiteral("View / edit"));
        tall->setFixedHeight(44);
        row.addTrailing(tall);
        // heightForWidth gives -1 when a widget's height does not depend on its width, and the
        // size hint is used then.
        row.resize(480, row.heightForWidth(480) > 0 ? row.heightForWidth(480) : row.sizeHint().height());
        row.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row));
        QWidget* glyph = row.findChild<IconView*>();
        QVERIFY(glyph);
        QLabel* title = row.titleLabel();
        // With a title alone, the label's own middle is the mark. With a subtitle, the first line
        // is what counts, so half a line's height is added to the label's top.
        const QFontMetrics metrics(title->font());
        // The middle of the title's first line, wherever the label places it.
        const int lineMiddle =
            subtitle.isEmpty() ? title->geometry().center().y() : title->geometry().top() + metrics.height() / 2;
        // Three pixels are allowed, since the glyph's box and the font's line need not share an
        // exact middle.
        QVERIFY2(std::abs(glyph->geometry().center().y() - lineMiddle) <= 3,
                 qPrintable(QStringLiteral("glyph middle %1, title line middle %2")
                                .arg(glyph->geometry().center().y())
                                .arg(lineMiddle)));
    }

    // Items of different heights share their line's middle, on every line of the wrap.
    void flowCentresEachItemOnItsLine()
    {
        QWidget host;
        host.resize(100, 200);
        auto* flow = new FlowLayout(&host, 4, 6);
        const auto box = [&](int w, int h) {
            auto* item = new QWidget;
            item->setFixedSize(w, h);
            flow->addWidget(item);
            return item;
        };
        // With gaps of 4 across and 6 down in 100 px, 40 + 4 + 10 = 54 fit on the first line, and
        // 60 more do not. The second line holds 60 + 4 + 30 = 94.
        QWidget* tall = box(40, 36);
        QWidget* low = box(10, 16);
        QWidget* wrapped = box(60, 12);
        QWidget* beside = box(30, 28);
        flow->setGeometry(QRect(0, 0, 100, 200));
        QCOMPARE(low->geometry().center().y(), tall->geometry().center().y());
        QCOMPARE(wrapped->geometry().center().y(), beside->geometry().center().y());
        // The 28 px item is the tallest on its line, so its top is the top of the line: 36 for the
        // first line plus the gap of 6.
        QCOMPARE(beside->y(), 36 + 6);
    }

    // A centred flow stands each of its lines in the middle of its width.
    void flowCanCentreItsLines()
    {
        QWidget host;
        auto* flow = new FlowLayout(&host, 6, 4, Qt::AlignHCenter);
        const auto box = [&](int w) {
            auto* item = new QWidget;
            item->setFixedSize(w, 10);
            flow->addWidget(item);
            return item;
        };
        QWidget* first = box(30);
        QWidget* second = box(40);
        QWidget* wrapped = box(50);
        // Setting the geometry directly runs the layout at once, so the host needs neither a size
        // nor to be shown.
        flow->setGeometry(QRect(0, 0, 100, 100));
        // 30 + 6 + 40 share the first line; 50 more do not fit.
        QCOMPARE(first->geometry(), QRect(12, 0, 30, 10));
        // The line is 76 wide and leaves 24 of the 100, so it starts at 12 and the second item
        // stands at 12 + 30 + 6 = 48.
        QCOMPARE(second->geometry(), QRect(48, 0, 40, 10));
        // Centred by itself: (100 - 50) / 2 = 25. Its top is one 10 px line plus the gap of 4.
        QCOMPARE(wrapped->geometry(), QRect(25, 14, 50, 10));
    }

    // A centred column stands in the middle at most its width, keeps its side margin, and is as
    // high as its wrapped text needs at the width it is shown at (not at its cell's width).
    void centredColumnIsMeasuredAtItsOwnWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("column");
        QTest::newRow("wider than the column") << 1000 << 300;
        // Too narrow for 300, so the column takes what is left after a margin of 16 on each side:
        // 228.
        QTest::newRow("narrower than the column") << 260 << 260 - 2 * 16;
    }
    void centredColumnIsMeasuredAtItsOwnWidth()
    {
        QFETCH(int, width);
        QFETCH(int, column);
        QWidget page;
        auto* outer = new QVBoxLayout(&page);
        // The layout's own margins would narrow the cell and spoil the sums below.
        outer->setContentsMargins(0, 0, 0, 0);
        // The stretches above and below take the spare height, so the column gets just the height
        // it asks for and the last check can be exact.
        outer->addStretch(1);
        auto* centred = new CentredColumn(300);
        centred->setSideMargin(16);
        auto* hint = new QLabel(QStringLiteral("Start a chat in this section and the dashboard fills itself in, "
                                               "from every statement, policy and order mail you share."));
        hint->setWordWrap(true);
        centred->column()->addWidget(hint);
        outer->addWidget(centred);
        outer->addStretch(1);
        page.resize(width, 600);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QCoreApplication::sendPostedEvents();
        QCOMPARE(hint->width(), column);
        // In the wide page that is (1000 - 300) / 2 = 350; in the narrow one (260 - 228) / 2 = 16,
        // the side margin itself.
        QCOMPARE(hint->mapTo(&page, QPoint()).x(), (width - column) / 2);
        QVERIFY(hint->height() >= hint->heightForWidth(column));
        // Measured at the full 1000 px, the text would need fewer lines than it does at 300, and
        // the column would come out too low.
        QCOMPARE(centred->height(), hint->heightForWidth(column));
    }

    void menuChipSaysWhatWasChosen()
    {
        QWidget window;
        auto* chip = new Chip(QStringLiteral("running"), &window);
        chip->setMenu({{QStringLiteral("done"), QStringLiteral("done")},
                       {QStringLiteral("cancelled"), QStringLiteral("cancelled")}},
                      QStringLiteral("Change status"));
        window.show();
        QSignalSpy chosen(chip, &Chip::chosen);
        chip->click();
        // The menu is open but not blocking, so its second entry can be triggered from here as a
        // person would pick it.
        QVERIFY(chip->openMenu());
        chip->openMenu()->actions().at(1)->trigger();
        QCOMPARE(chosen.count(), 1);
        QCOMPARE(chosen.at(0).at(0).toString(), QStringLiteral("cancelled"));
        QCOMPARE(chip->toolTip(), QStringLiteral("Change status"));
    }

    void elidedLabelCutsAfterItsLines()
    {
        ElidedLabel label(QStringLiteral("one two three four five six seven eight nine ten eleven twelve"), 2);
        label.resize(90, label.heightForWidth(90));
        QCOMPARE(label.shownLines().size(), 2);
        QVERIFY(label.shownLines().last().endsWith(QChar(0x2026)));
        QVERIFY(label.isElided());
        // Zero means no limit: the text takes as many lines as 90 px calls for, and nothing is
        // cut.
        label.setMaxLines(0);
        QVERIFY(label.shownLines().size() > 2);
        QVERIFY(!label.isElided());
    }

    void aGrowingFieldScrollsOnlyPastItsLastLine()
    {
        QPlainTextEdit edit;
        // The field may grow from one line to three, and the checks below go to both sides of that
        // upper bound.
        growWithLines(&edit, 1, 3);
        edit.resize(300, edit.height());
        edit.show();
        const int oneLine = edit.height();
        QCOMPARE(edit.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        edit.setPlainText(QStringLiteral("a\nb\nc"));
        QVERIFY(edit.height() > oneLine);
        QCOMPARE(edit.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        // Five lines are more than the three allowed, so the rest has to be reached by scrolling.
        edit.setPlainText(QStringLiteral("a\nb\nc\nd\ne"));
        QCOMPARE(edit.verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
        // Emptying the field must undo the growth, back to the very height it began with.
        edit.clear();
        QCOMPARE(edit.height(), oneLine);
        QCOMPARE(edit.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    }

    void elidedLabelStartsANewLineAtALineBreak()
    {
        // A notification's body and its time are two lines, however wide the row.
        ElidedLabel label(QStringLiteral("Still waiting.\nDec 15 10:03 AM"), 3);
        label.resize(600, label.heightForWidth(600));
        QCOMPARE(label.shownLines(),
                 QStringList({QStringLiteral("Still waiting."), QStringLiteral("Dec 15 10:03 AM")}));
        QVERIFY(!label.isElided());
        // One line allowed: the first line of the text, marked as cut.
        label.setMaxLines(1);
        // The first line has plenty of room at 600 px; the ellipsis is there because the second
        // line was left out, not because the first was too long.
        QCOMPARE(label.shownLines(), QStringList({QStringLiteral("Still waiting.\u2026")}));
        QVERIFY(label.isElided());
    }

    // A line-limited text shows the start of its text, each line a piece of one line of the
    // text, and its last line ends with an ellipsis exactly when anything is left out.
    void elidedLabelEndsItsLastLineWithAnEllipsis_data()
    {
        const QString tenLines = QStringLiteral("1\n2\n3\n4\n5\n6\n7\n8\n9\n10");
        const QString paragraph =
            QStringLiteral("Every night the agent reads your finished conversations, notices work "
                           "that repeats and drafts instructions for it.");
        // clang-format off
        QTest::addColumn<QString>("text");
        // Zero stands for no limit, as in the two rows that expect nothing to be cut from a text
        // of several lines.
        QTest::addColumn<int>("maxLines");
        QTest::addColumn<int>("width");      // -1: exactly the width of the text's first line
        QTest::addColumn<int>("lines");    // -1: more than two, as many as the width needs
        QTest::addColumn<bool>("cut");
        QTest::addColumn<QString>("last");   // the last line shown, when the row says
        QTest::newRow("ten lines cut after eight") << tenLines << 8 << 400 << 8 << true << QStringLiteral("8\u2026");
        QTest::newRow("exactly as many lines as allowed") << QStringLiteral("1\n2\n3") << 3 << 400 << 3 << false << QStringLiteral("3");
        QTest::newRow("one line more than allowed") << QStringLiteral("1\n2\n3\n4") << 3 << 400 << 3 << true << QStringLiteral("3\u2026");
        // The second line shown is a blank one with more text after it, so all it holds is the
        // ellipsis.
        QTest::newRow("blank lines count as lines") << QStringLiteral("one\n\n\nfour") << 2 << 400 << 2 << true << QStringLiteral("\u2026");
        QTest::newRow("a long paragraph over two lines") << paragraph << 2 << 160 << 2 << true << QString();
        QTest::newRow("a long paragraph without a limit") << paragraph << 0 << 160 << -1 << false << QString();
        // The width is exactly that of the first line, which leaves no room for the ellipsis, so
        // some of the letters have to go to make space for it.
        QTest::newRow("the cut line's last letters give way") << QStringLiteral("wwwwwwww\nmore") << 1 << -1 << 1 << true << QString();
        QTest::newRow("a line break at the end leaves nothing out") << QStringLiteral("Hello\n") << 1 << 400 << 1 << false << QStringLiteral("Hello");
        // Only blank lines follow "two", one of them holding a space, so the text counts as two
        // lines and nothing is left out.
        QTest::newRow("blank lines at the end add no line") << QStringLiteral("one\ntwo\n\n \n") << 0 << 400 << 2 << false << QStringLiteral("two");
        QTest::newRow("a wrapped paragraph, then more lines") << (QStringLiteral("short\n") + paragraph + QStringLiteral("\nend")) << 3 << 160 << 3 << true << QString();
        // clang-format on
    }
    void elidedLabelEndsItsLastLineWithAnEllipsis()
    {
        QFETCH(QString, text);
        QFETCH(int, maxLines);
        QFETCH(int, width);
        QFETCH(int, lines);
        QFETCH(bool, cut);
        QFETCH(QString, last);
        ElidedLabel label(text, maxLines);
        const QFontMetricsF metrics(label.font());
        // Rounded up, so that the first line fits whole and it is the ellipsis alone that forces
        // letters out.
        if (width < 0)
            width = qCeil(metrics.horizontalAdvance(text.section(u'\n', 0, 0)));
        label.resize(width, label.heightForWidth(width));
        const QStringList shown = label.shownLines();
        if (lines < 0)
            QVERIFY(shown.size() > 2);
        else
            QCOMPARE(shown.size(), lines);
        QCOMPARE(label.isElided(), cut);
        QCOMPARE(shown.last().endsWith(QChar(0x2026)), cut);
        if (!last.isEmpty())
            QCOMPARE(shown.last(), last);
        const QStringList paragraphs = text.split(u'\n');
        // Gathers the lines shown, without their ellipsis, to be compared with the start of the
        // full text.
        QString seen;
        for (QString line : shown) {
            // A wrapped line may end in the blank it broke at, drawn past the width unseen.
            QString inked = line;
            while (!inked.isEmpty() && inked.back().isSpace())
                inked.chop(1);
            QVERIFY2(metrics.horizontalAdvance(inked) <= width, qPrintable(line));
            if (line.endsWith(QChar(0x2026)))
                line.chop(1);
            // Each line shown has to be found inside one paragraph. A label that joined "short"
            // and the paragraph after it into one line would fail here.
            QVERIFY2(std::any_of(paragraphs.begin(), paragraphs.end(),
                                 [&](const QString& p) { return p.contains(line.trimmed()); }),
                     qPrintable(QStringLiteral("'%1' runs lines of the text together").arg(line)));
            seen += line;
        }
        // What shows is the start of the text.
        const auto bare = [](QString s) { return s.remove(QRegularExpression(QStringLiteral("\\s"))); };
        // Blanks are taken out of both sides first, since breaking a line may keep or drop the
        // space or newline it broke at.
        QVERIFY2(bare(text).startsWith(bare(seen)), qPrintable(seen));
        // Something is missing exactly when the row expects a cut, so neither an ellipsis with
        // nothing left out nor a silent loss gets through.
        QCOMPARE(bare(seen).size() < bare(text).size(), cut);
    }

    // ---- following the theme

    void viewsMadeInOneThemeFollowTheNext()
    {
        // The location dialog opens right after sign-in, often while the new account's theme
        // is still arriving: nothing in it may keep the colours it was made with.
        StateFixture f(server);
        theme.select(Brightness::Dark, QStringLiteral("default"), false);
        // Built while the dark theme is selected and inspected after the switch to light, so a
        // colour stored at construction would still be a dark one.
        LocationGateDialog gate(*f.state);
        theme.select(Brightness::Light, QStringLiteral("default"), false);
        const LumaqTokens& light = tokens();
        const QList<QColor> allowed{light.text, light.mutedText, light.subtleText, light.danger, light.accent};
        const auto labels = gate.findChildren<QLabel*>();
        // Makes sure that the loop below has labels to look at; over an empty list it would pass
        // without checking any.
        QVERIFY(labels.size() >= 5);
        for (QLabel* label : labels)
            QVERIFY2(allowed.contains(label->palette().color(QPalette::WindowText)), qPrintable(label->text()));
    }

    // The form's fields stand 10 apart: each field's label starts 10 under the field before it.
    void formDialogFieldsStandTenApart()
    {
        QWidget window;
        window.resize(800, 600);
        window.show();
        FormDialog* form = FormDialog::open(&window, QStringLiteral("Add MCP server"),
                                            {{.key = QStringLiteral("name"), .label = QStringLiteral("Name")},
                                             {.key = QStringLiteral("url"), .label = QStringLiteral("Address")},
                                             {.key = QStringLiteral("token"), .label = QStringLiteral("Token")}});
        QVERIFY(form);
        QTRY_VERIFY(form->isVisible());
        QCoreApplication::processEvents();
        const auto labelAbove = [form](const QString& text) -> QWidget* {
            for (auto* label : form->findChildren<ToneLabel*>())
                if (label->text() == text)
                    return label;
            return nullptr;
        };
        // QRect::bottom() is the last row inside the rectangle, so one more is taken off: a field
        // covering rows 40 to 69 and a label starting at 80 have 80 - 69 - 1 = 10 rows between
        // them. Both positions are relative to their parent, so the sum holds while field and
        // label share one.
        const auto gap = [&](const char* field, const QString& nextLabel) {
            return labelAbove(nextLabel)->geometry().top() -
                   form->field(QString::fromLatin1(field))->geometry().bottom() - 1;
        };
        QCOMPARE(gap("name", QStringLiteral("Address")), 10);
        QCOMPARE(gap("url", QStringLiteral("Token")), 10);
    }

    // The chip's named looks: the type of the label, and what stands behind it (a tint of the
    // colour, its outline, or nothing at all).
    void chipLooks_data()
    {
        // clang-format off
        QTest::addColumn<QString>("look");
        QTest::addColumn<int>("pixelSize");
        QTest::addColumn<double>("fillAlpha");     // the colour's share in the box (0: no tint)
        QTest::addColumn<double>("outlineAlpha");  // along the box's top; negative: not looked at
        QTest::newRow("counter") << "counter" << 11 << 0.14 << 0.35;
        QTest::newRow("badge, drawn at whole pixels") << "badge" << 11 << 0.12 << -1.0;
        QTest::newRow("status words with their mark") << "words" << 13 << 0.0 << 0.0;
        QTest::newRow("action offered in the colour") << "action" << 12 << 0.0 << -1.0;
        // clang-format on
    }
    void chipLooks()
    {
        QFETCH(QString, look);
        QFETCH(int, pixelSize);
        QFETCH(double, fillAlpha);
        QFETCH(double, outlineAlpha);
        const LumaqTokens& t = tokens();
        Chip chip(QStringLiteral("3 need you"));
        if (look == QLatin1String("counter")) {
            chip.setTone(&LumaqTokens::accent);
            chip.setCounterLook();
        } else if (look == QLatin1String("badge")) {
            chip.setTone(&LumaqTokens::accent);
            chip.setBadgeLook();
        } else if (look == QLatin1String("words")) {
            chip.setTextLook(&LumaqTokens::accent);
            chip.setLabelType(13, QFont::DemiBold);
            chip.setGlyph(Icon::Check);
        } else {
            chip.setCompact(true);
            chip.setLabelRole(&LumaqTokens::accent);
            chip.setGlyph(Icon::History);
            chip.setGlyphSize(14);
            chip.setLabelType(12, QFont::DemiBold);
        }
        chip.setInteractive(false);
        // Sized after the look is chosen, since font and glyph change the size hint.
        chip.resize(chip.sizeHint());
        QCOMPARE(chip.font().pixelSize(), pixelSize);
        QCOMPARE(chip.font().weight(), QFont::DemiBold);

        QImage drawn(chip.size(), QImage::Format_ARGB32);
        drawn.fill(t.surface);
        // DrawChildren without DrawWindowBackground leaves the surface colour wherever the chip
        // itself paints nothing, so an untinted look can be recognised by that colour.
        chip.render(&drawn, QPoint(), QRegion(), QWidget::DrawChildren);
        // Blending in 8-bit channels rounds, so each channel may differ by a little.
        const auto near = [](QColor a, QColor b, int by = 2) {
            return std::abs(a.red() - b.red()) <= by && std::abs(a.green() - b.green()) <= by &&
                   std::abs(a.blue() - b.blue()) <= by;
        };
        const int middle = chip.height() / 2;
        // Three pixels in at half the height: past the outline and before the label or glyph, so
        // only the tint is sampled.
        const QColor inside = drawn.pixelColor(3, middle);
        const QColor fill = blendOver(withAlpha(t.accent, fillAlpha), t.surface);
        QVERIFY2(near(inside, fill), qPrintable(inside.name() + QStringLiteral(" for ") + fill.name()));
        if (outlineAlpha >= 0) {
            // The outline covers the edge's pixels over the half of them that the fill reaches.
            const QColor edge = drawn.pixelColor(chip.width() / 2, 0);
            // For the counter look that is a tint of 0.14 / 2 = 0.07 over the surface, with the
            // outline's 0.35 then laid over it. The edge is smoothed, so it gets a wider tolerance
            // than the inside.
            const QColor under = blendOver(withAlpha(t.accent, fillAlpha / 2), t.surface);
            const QColor outline = blendOver(withAlpha(t.accent, outlineAlpha), under);
            QVERIFY2(near(edge, outline, 6), qPrintable(edge.name() + QStringLiteral(" for ") + outline.name()));
        }
    }

    // ---- icons

    // The sidebar glyph's strokes are 0.085 of its width: across its divider the ink adds up to
    // that many pixels at any size.
    void sidebarGlyphStrokesAreAFractionOfItsWidth()
    {
        constexpr int w = 100;
        QImage img(w, w, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        QPainter p(&img);
        Icons::paint(p, Icon::Sidebar, QRectF(0, 0, w, w), Qt::black);
        // The painter is ended before any pixel is read.
        p.end();
        // Adds up the opacity along the middle row. A pixel half covered by a stroke counts as
        // half, so the sum is the stroke's thickness even where its edges fall between pixels.
        const auto inkAcross = [&](int from, int to) {
            qreal ink = 0;
            for (int x = from; x < to; ++x)
                ink += qAlpha(img.pixel(x, w / 2)) / 255.0;
            return ink;
        };
        // 0.085 of 100 is 8.5 pixels. Columns 30 to 49 take in the divider, and columns 2 to 21 a
        // stroke near the left edge that has to be just as thick.
        QVERIFY2(std::abs(inkAcross(30, 50) - 0.085 * w) < 0.3, qPrintable(QString::number(inkAcross(30, 50))));
        QVERIFY2(std::abs(inkAcross(2, 22) - 0.085 * w) < 0.3, qPrintable(QString::number(inkAcross(2, 22))));
    }

    void everyGlyphDrawsAndHasAName()
    {
        // Relies on the icon values running from 0 without a gap up to Wrench. A value placed
        // after Wrench would not be visited, so the bound has to move with the end of the list.
        for (int i = 0; i <= int(Icon::Wrench); ++i) {
            const auto icon = Icon(i);
            QImage img(24, 24, QImage::Format_ARGB32_Premultiplied);
            img.fill(Qt::transparent);
            QPainter p(&img);
            Icons::paint(p, icon, QRectF(0, 0, 24, 24), Qt::black);
            p.end();
            int inked = 0;
            for (int y = 0; y < 24; ++y)
                for (int x = 0; x < 24; ++x)
                    inked += qAlpha(img.pixel(x, y)) > 0;
            // More than 10 of the 576 pixels need some ink, so a stray dot does not pass for a
            // glyph.
            QVERIFY2(inked > 10, qPrintable(QStringLiteral("glyph %1 draws nothing").arg(i)));
            const QString name = Icons::nameOf(icon);
            QVERIFY2(!name.isEmpty(), qPrintable(QStringLiteral("glyph %1 has no name").arg(i)));
            // The name has to lead back to the same icon. Two icons sharing a name would fail
            // here, as the lookup can return just one of them.
            QCOMPARE(Icons::named(name), std::optional<Icon>(icon));
        }
        // Names are found without regard to case, and an unknown one gives nothing instead of a
        // substitute glyph.
        QCOMPARE(Icons::named(u"Shield-Check"), std::optional<Icon>(Icon::ShieldCheck));
        QCOMPARE(Icons::named(u"no_such_glyph"), std::nullopt);
    }

private:
    ThemeManager theme;
    DevServer server;
};

LUMAQ_TEST(KitTest)
#include "tst_kit.moc"
