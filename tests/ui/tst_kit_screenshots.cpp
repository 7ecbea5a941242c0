/*
 * Builds sample scenes from stock Qt widgets and the program's own kit, then saves each one as a
 * picture, once for every row of theme data. The server is started and the folder chosen once;
 * each row then resets the server, signs a fresh fixture in and draws its scenes one after
 * another. The scenes of one row share that fixture, and the last two also share a window, so the
 * first dialog has to be closed before the second opens. No picture is compared with a reference
 * here: a row fails when a check or a save fails.
 */
#include "screenshots.h"
#include "state_fixture.h"
#include "test_registry.h"

#include "widgets/common/chip.h"
#include "widgets/common/clickable_row.h"
#include "widgets/common/controls.h"
#include "widgets/common/flow_layout.h"
#include "widgets/common/in_window_dialog.h"
#include "widgets/common/form_dialog.h"
#include "widgets/common/labels.h"
#include "widgets/common/list_state_view.h"
#include "widgets/common/page_scaffold.h"
#include "widgets/common/settings_rows.h"
#include "widgets/location/location_views.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTabBar>
#include <QVBoxLayout>

// Renders every stock widget the client uses and every piece of the UI kit, in light, dark and
// high contrast, when ORIVEL_SCREENSHOTS is set.
class KitScreenshotsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Returning here leaves the server unstarted and the folder name empty, which is why
        // render() asks the same question again before it touches either.
        if (!Screenshots::wanted())
            return;
        QVERIFY(server.start());
        dir = Screenshots::folder();
        // A failed check in initTestCase() keeps Qt Test from running render(), so the scenes can
        // count on a running server and a folder name.
        QVERIFY(!dir.isEmpty());
    }

    // Qt Test pairs this with render() by the _data suffix and runs render() once per row; the
    // rows must carry the bool column "dark" that is fetched there.
    void render_data() { Screenshots::addThemeRows(); }
    void render()
    {
        if (!Screenshots::wanted())
            QSKIP("ORIVEL_SCREENSHOTS=0 leaves the scenes out");
        QFETCH(bool, dark);
        // The object needs a name: an unnamed temporary would be gone at the end of this
        // statement, while this one lives until the row's last picture is saved.
        const Screenshots::Theme theme(dark);
        // One server serves all rows, so it is reset before the new fixture signs in to it.
        server.reset();
        // Declared ahead of the scene widgets on purpose of lifetime: locals are destroyed in
        // reverse order, so the widgets that refer to this state go before it does.
        StateFixture f(server);
        f.signIn(server);
        // Waits for the preferences, since the settings rows below are built from this state.
        awaitTask(f.state->loadPrefs());

        // ---- stock widgets under the application style
        QWidget stock;
        stock.setAutoFillBackground(true);
        stock.resize(900, 640);
        auto* grid = new QHBoxLayout(&stock);
        // Widgets put in this column have no parent until grid takes the layout over; from then on
        // they belong to stock, which deletes them when render() ends.
        auto* left = new QVBoxLayout;
        auto* edit = new QLineEdit;
        edit->setPlaceholderText(QStringLiteral("A line edit"));
        auto* focused = new QLineEdit(QStringLiteral("Focused"));
        auto* password = new QLineEdit(QStringLiteral("secret"));
        password->setEchoMode(QLineEdit::Password);
        auto* text = new QPlainTextEdit(QStringLiteral("A text edit\nwith two lines"));
        text->setFixedHeight(80);
        auto* combo = new QComboBox;
        combo->addItems({QStringLiteral("A combo box"), QStringLiteral("Second")});
        auto* spin = new QSpinBox;
        spin->setValue(7);
        auto* check = new QCheckBox(QStringLiteral("A check box"));
        check->setChecked(true);
        auto* sw = new Switch;
        sw->setAccessibleName(QStringLiteral("A switch"));
        sw->setChecked(true);
        auto* radio = new QRadioButton(QStringLiteral("A radio button"));
        radio->setChecked(true);
        auto* progress = new QProgressBar;
        // A progress bar runs from 0 to 100 unless told otherwise, so 40 fills two fifths of it.
        progress->setValue(40);
        progress->setTextVisible(false);
        progress->setFixedHeight(6);
        // The list type is spelled out because the pointers are of different classes and no common
        // type could be deduced from them.
        for (QWidget* w :
             std::initializer_list<QWidget*>{edit, focused, password, text, combo, spin, check, sw, radio, progress})
            left->addWidget(w);
        auto* buttons = new FlowBox(8, 8);
        for (auto [label, tone] :
             std::initializer_list<std::pair<const char*, ButtonTone>>{{"Outlined", ButtonTone::Outlined},
                                                                       {"Primary", ButtonTone::Primary},
                                                                       {"Inverse", ButtonTone::Inverse},
                                                                       {"Danger", ButtonTone::Danger},
                                                                       {"Delete", ButtonTone::DangerFilled},
                                                                       {"Tonal", ButtonTone::Tonal},
                                                                       {"Text", ButtonTone::Text}}) {
            auto* b = new QPushButton(QString::fromLatin1(label));
            setButtonTone(b, tone);
            buttons->add(b);
        }
        // Made outside the loop because it gets no tone: it shows the default button in its
        // disabled look.
        auto* disabled = new QPushButton(QStringLiteral("Disabled"));
        disabled->setEnabled(false);
        buttons->add(disabled);
        left->addWidget(buttons);
        auto* tabs = new QTabBar;
        tabs->addTab(QStringLiteral("Tasks (2)"));
        tabs->addTab(QStringLiteral("Goals (1)"));
        tabs->addTab(QStringLiteral("Notifications"));
        left->addWidget(tabs);
        // The stretch takes the spare height, so the widgets above keep to the top instead of
        // spreading out.
        left->addStretch(1);
        grid->addLayout(left, 1);
        auto* right = new QVBoxLayout;
        auto* calendar = new QCalendarWidget;
        // A fixed date keeps the picture on March 2025; left alone, the calendar would show the
        // month of the run.
        calendar->setSelectedDate(QDate(2025, 3, 7));
        right->addWidget(calendar);
        auto* scroll = new QScrollArea;
        auto* tall = new QWidget;
        // Content at least 900 pixels high in an area fixed at 160 gives the scroll area something
        // to scroll, so that its vertical bar has a reason to show.
        tall->setMinimumSize(200, 900);
        scroll->setWidget(tall);
        scroll->setFixedHeight(160);
        right->addWidget(scroll);
        grid->addLayout(right, 1);
        stock.show();
        // Asked for after show(), so it overrides the field the window may have picked by itself;
        // the events processed next let layout and focus settle before the picture.
        focused->setFocus();
        QCoreApplication::processEvents();
        QVERIFY(Screenshots::save(stock, dir, QStringLiteral("style-widgets"), dark));

        QMenu menu;
        menu.addAction(QStringLiteral("Auto"))->setCheckable(true);
        // QMenu draws what follows the tab as the shortcut column; the text alone registers no
        // shortcut.
        auto* deep = menu.addAction(QStringLiteral("Deep thinking\tCtrl+D"));
        deep->setCheckable(true);
        deep->setChecked(true);
        menu.addSeparator();
        menu.addMenu(QStringLiteral("More"));
        menu.addAction(QStringLiteral("Disabled"))->setEnabled(false);
        // The menu is never popped up in this function, so it is sized to its entries by hand.
        menu.adjustSize();
        QVERIFY(Screenshots::save(menu, dir, QStringLiteral("style-menu"), dark));

        // ---- the kit
        QWidget kit;
        kit.setAutoFillBackground(true);
        kit.resize(900, 700);
        auto* columns = new QHBoxLayout(&kit);
        auto* one = new QVBoxLayout;
        auto* row = new ClickableRow(QStringLiteral("Compare flight prices"),
                                     QStringLiteral("running · retry 2 · the note of the agent that goes on and on "
                                                    "until it is cut at the end of the second line"));
        // Names the token by a pointer to member instead of passing a colour, so the same line
        // holds for whichever theme is in force.
        row->setGlyph(Icon::Checklist, &LumaqTokens::accent);
        auto* status = new Chip(QStringLiteral("running"));
        status->setMenu({{QStringLiteral("done"), QStringLiteral("done")}}, QStringLiteral("Change status"));
        row->addTrailing(status);
        auto* selected = new ClickableRow(QStringLiteral("Selected row"));
        selected->setSelected(true);
        one->addWidget(row);
        one->addWidget(new Divider);
        one->addWidget(selected);
        auto* chips = new FlowBox(8, 8);
        chips->add(new Chip(QStringLiteral("Plain chip")));
        auto* tone = new Chip(QStringLiteral("Warning tone"));
        tone->setTone(&LumaqTokens::warning);
        chips->add(tone);
        auto* link = new Chip(QStringLiteral("example.com"));
        link->setGlyph(Icon::OpenInNew);
        chips->add(link);
        one->addWidget(chips);
        one->addWidget(SettingsRows::toggle(*f.state, Prefs::dictation, QStringLiteral("Dictation"),
                                            QStringLiteral("Speak instead of typing")));
        one->addWidget(SettingsRows::choice(*f.state, Prefs::voiceLanguage, QStringLiteral("Voice language"),
                                            {{QStringLiteral("auto"), QStringLiteral("Automatic")}}));
        one->addWidget(SettingsRows::text(*f.state, PrefKey<QString>{"personalization.nickname", QString()},
                                          QStringLiteral("Nickname"),
                                          {.placeholder = QStringLiteral("What should it call you?")}));
        // The callback is empty because nothing presses the button; only its look is wanted.
        one->addWidget(SettingsRows::action(
            QStringLiteral("Delete all chats"), QStringLiteral("Delete"), [] {}, {}, true));
        auto* busy = new BusyButton(QStringLiteral("Save"), ButtonTone::Primary);
        busy->setBusy(true);
        auto* icons = new QHBoxLayout;
        for (Icon i : {Icon::Refresh, Icon::Search, Icon::More, Icon::Close, Icon::ShieldCheck, Icon::Key, Icon::Wrench,
                       Icon::School, Icon::Flight, Icon::Rocket, Icon::Storefront, Icon::Verified})
            icons->addWidget(new IconButton(i, Icons::nameOf(i)));
        icons->addWidget(busy);
        one->addLayout(icons);
        one->addStretch(1);
        columns->addLayout(one, 1);
        auto* two = new QVBoxLayout;
        auto* loading = new ListStateView;
        loading->showLoading();
        auto* empty = new ListStateView;
        empty->showEmpty();
        auto* failed = new ListStateView;
        // The source below captures this plain pointer, which stays valid because the fixture
        // outlives kit and the views in it.
        AppState* state = f.state.get();
        failed->setSource([state] { return state->api().get(QStringLiteral("/api/tasks")); }, {});
        // The error state is set directly, so the picture does not depend on making a request
        // fail.
        failed->showError(QStringLiteral("The tasks could not be loaded."));
        for (auto* l : {loading, empty, failed}) {
            l->setFixedHeight(120);
            two->addWidget(l);
        }
        two->addStretch(1);
        columns->addLayout(two, 1);
        kit.show();
        QCoreApplication::processEvents();
        QVERIFY(Screenshots::save(kit, dir, QStringLiteral("kit-pieces"), dark));

        // ---- a page on the scaffold with a form dialog over it, and the location dialog
        QWidget window;
        window.resize(900, 620);
        auto* stack = new QVBoxLayout(&window);
        // Without margins the page reaches the edges of the window.
        stack->setContentsMargins(0, 0, 0, 0);
        auto* page = new PageScaffold(QStringLiteral("Tasks & goals"));
        page->addAction(Icon::Refresh, QStringLiteral("Refresh"), [] {});
        // Each tab brings a function that makes its content rather than a finished widget.
        page->setTabs(
            {{QStringLiteral("Tasks (2)"), [] { return new ToneLabel(QStringLiteral("tasks")); }},
             {QStringLiteral("Goals (1)"), [] { return new ToneLabel(QStringLiteral("goals")); }},
             {QStringLiteral("Notifications (3)"), [] { return new ToneLabel(QStringLiteral("notifications")); }}},
            0);
        stack->addWidget(page);
        window.show();
        FormDialog* form =
            FormDialog::open(&window, QStringLiteral("New file"),
                             {{.key = QStringLiteral("path"),
                               .label = QStringLiteral("Path"),
                               .text = QStringLiteral("notes/today.md"),
                               .helper = QStringLiteral("Inside the workspace")},
                              {.key = QStringLiteral("body"), .label = QStringLiteral("Text"), .lines = 4}},
                             QStringLiteral("Create"));
        // Set before the events are processed, so the form is laid out with its error line when
        // the picture is taken.
        form->setError(QStringLiteral("A file with this name exists already."));
        QCoreApplication::processEvents();
        // Saves the window that hosts the form, so page and dialog land in one picture.
        QVERIFY(Screenshots::save(window, dir, QStringLiteral("kit-page-form"), dark));
        // Closes the form first, as the location dialog opens over the same window and page.
        form->layer()->reject();

        auto* gate = new LocationGateDialog(*f.state);
        InWindowDialog::open(&window, gate, false);
        QCoreApplication::processEvents();
        QVERIFY(Screenshots::save(window, dir, QStringLiteral("location-dialog"), dark));
    }

private:
    // Shared by all rows: started once in initTestCase() and reset at the start of each row.
    DevServer server;
    QString dir;
};

LUMAQ_TEST(KitScreenshotsTest)
#include "tst_kit_screenshots.moc"
