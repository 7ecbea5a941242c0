/*
 * Tests the two ways to give a location, typing a city or using the device's position, and the
 * pill that shows the result. LocationRig holds a signed-in state, a window with the pill in its
 * frame, and a flag that turns true when the dialog's coroutine ends. Tests press the dialog's or
 * the menu's controls, wait for that flag or for the state, then compare the stored settings, the
 * pill and the server's request log. The position comes from a fake in the state fixture, and
 * delays and failures are ordered from the development server just before the request they are
 * meant for.
 */
#include "test_registry.h"
#include "topbar_test_support.h"

#include "services/fakes.h"
#include "widgets/common/in_window_dialog.h"
#include "widgets/common/spinner.h"
#include "widgets/location/location_views.h"

#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPushButton>

namespace {
// Reads the location back from the state. A setting that is absent or not a map gives an empty
// object, so comparing its JSON fails plainly.
boost::json::object storedLocation(AppState& state)
{
    const auto v = state.pref(QStringLiteral("data_controls.location"));
    return v && v->is_object() ? v->as_object() : boost::json::object{};
}

QStringList menuTexts(QMenu* menu)
{
    QStringList out;
    for (QAction* a : menu->actions())
        out << a->text();
    return out;
}

// Matches the whole text and returns null when no entry has it.
QAction* menuAction(QMenu* menu, const QString& text)
{
    for (QAction* a : menu->actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

// A signed-in state whose settings have loaded, and the frame's window with the pill in it.
struct LocationRig {
    explicit LocationRig(DevServer& server) : f(server)
    {
        f.signIn(server);
        // The pill is built only after the settings are in, so that its first label already
        // reflects the stored location.
        QTRY_VERIFY(f.state->settingsLoaded);
        pill = new LocationPill(*f.state);
        w.frame->layout()->addWidget(pill);
    }
    // Opens the dialog the way the frame does; `closed` turns true when it has closed.
    LocationGateDialog* openGate()
    {
        // The coroutine runs up to its first wait inside this call, which is why the dialog can be
        // looked up on the next line. The result is null when no dialog opened or when its content
        // is of another type.
        detach(run(w.frame, f.state.get(), closed), "location gate in a test");
        auto* dialog = InWindowDialog::topmost(&w.window);
        return dialog ? qobject_cast<LocationGateDialog*>(dialog->content()) : nullptr;
    }
    // Not a member coroutine: a dialog still open when the test ends closes with the window and
    // resumes this on a later turn of the event loop, after the rig has gone.
    static QCoro::Task<> run(QWidget* frame, AppState* state, std::shared_ptr<bool> closed)
    {
        // The flag is a shared pointer passed by value: the coroutine's own copy keeps it alive
        // when it resumes after the rig.
        co_await showLocationGate(frame, *state);
        *closed = true;
    }
    // Declared before the window, so it is destroyed after it: the pill in that window refers to
    // this state.
    StateFixture f;
    FrameWindow w;
    LocationPill* pill = nullptr;
    std::shared_ptr<bool> closed = std::make_shared<bool>(false);
};
}  // namespace

// The location dialog's two ways and the pill, against the development back end.
class LocationViewsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(server.start()); }
    void init() { server.reset(); }

    // Takes one dialog through a refused text, attempts to dismiss it, a failed save and a good
    // save, then checks that it is not shown again.
    void typedCity()
    {
        LocationRig r(server);
        QVERIFY(r.w.showActive());
        QVERIFY(r.f.state->needsLocation());
        QCOMPARE(r.pill->label(), QStringLiteral("Set location"));
        QCOMPARE(r.pill->toolTip(), QStringLiteral("Set your current location"));
        auto* gate = r.openGate();
        QVERIFY(gate);
        server.clearLog();

        // Too short after trimming: the message, no request, still open.
        QTest::keyClicks(gate->cityField(), QStringLiteral(" a "));
        QTest::keyClick(gate->cityField(), Qt::Key_Return);
        // Compared without waiting: the length check answers within the key press. " a " is one
        // character once trimmed.
        QCOMPARE(gate->error(), QStringLiteral("Type your city or town."));
        QVERIFY(!gate->busy());
        QCOMPARE(countRequests(server, "PATCH", "/api/settings"), 0);

        // Neither Escape nor a click outside closes it.
        QTest::keyClick(InWindowDialog::topmost(&r.w.window), Qt::Key_Escape);
        QTest::mouseClick(InWindowDialog::topmost(&r.w.window), Qt::LeftButton, {}, QPoint(3, 3));
        QVERIFY(InWindowDialog::topmost(&r.w.window));
        QVERIFY(!*r.closed);

        // A failed save keeps the text and says so.
        gate->cityField()->setText(QStringLiteral("  Pune, Maharashtra, India  "));
        // Only the next matching request fails, so the second click on the same button goes
        // through.
        server.failNext("PATCH", "/api/settings", 500);
        gate->saveButton()->click();
        QTRY_COMPARE(gate->error(), QStringLiteral("Could not save that. Try again."));
        QVERIFY(!gate->busy());
        // The field keeps the text as typed, blanks included; trimming is seen only in what gets
        // stored.
        QCOMPARE(gate->cityField()->text(), QStringLiteral("  Pune, Maharashtra, India  "));

        gate->saveButton()->click();
        QTRY_VERIFY(*r.closed);
        const auto stored = storedLocation(*r.f.state);
        // A typed city has no coordinates, so both are stored as null. The comparison is on the
        // JSON text and so also fixes the order of the keys.
        QCOMPARE(boost::json::serialize(stored),
                 std::string(R"({"enabled":true,"lat":null,"lon":null,"city":"Pune, Maharashtra, India"})"));
        // The pill shortens the place to the part before the first comma, while the tooltip gives
        // it whole.
        QCOMPARE(r.pill->label(), QStringLiteral("Pune"));
        QCOMPARE(r.pill->toolTip(), QStringLiteral("Location: Pune, Maharashtra, India"));
        // Asked no more once the location is on.
        detach(showLocationGate(r.w.frame, *r.f.state));
        QVERIFY(!InWindowDialog::topmost(&r.w.window));
    }

    // Coordinates in a request need a decimal point whatever the user's locale: with the German
    // default, locale-aware formatting would give "48,137".
    void devicePositionInPlainNumbers()
    {
        // A default-constructed QLocale is the current default, kept here to be put back once the
        // request has been made.
        const QLocale before;
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));  // a comma decimal
        LocationRig r(server);
        r.f.position->reading = GeoPoint{48.137, 11.575};
        QVERIFY(r.w.showActive());
        auto* gate = r.openGate();
        QVERIFY(gate);
        QVERIFY(gate->noSourceNote()->isHidden());
        server.clearLog();
        gate->deviceButton()->click();
        QTRY_VERIFY(*r.closed);
        QLocale::setDefault(before);
        QString target;
        // The log's "path" lacks the query, so it finds the entry, and "target" gives the numbers
        // as they were sent.
        for (const auto& e : server.requestLog())
            if (e.as_object().at("path").as_string() == "/api/map/reverse")
                target = QString::fromStdString(std::string(e.as_object().at("target").as_string()));
        QCOMPARE(target, QStringLiteral("/api/map/reverse?lat=48.137&lon=11.575"));
        const auto stored = storedLocation(*r.f.state);
        QCOMPARE(stored.at("lat").to_number<double>(), 48.137);
        QCOMPARE(stored.at("city").as_string(), "Munich");
        QCOMPARE(r.pill->label(), QStringLiteral("Munich"));
    }

    void deviceFailures()
    {
        LocationRig r(server);
        r.f.position->reading.reset();  // the device gives no position
        QVERIFY(r.w.showActive());
        auto* gate = r.openGate();
        gate->deviceButton()->click();
        QTRY_VERIFY(!gate->error().isEmpty());
        QCOMPARE(gate->error(), QStringLiteral("Your computer did not share its location. Check that location services "
                                               "are on and allowed for Orivel AI, then try again, or type your city "
                                               "above."));
        // After a failure all three controls work again, so the user can retry or type a city
        // instead.
        QVERIFY(gate->deviceButton()->isEnabled());
        QVERIFY(gate->cityField()->isEnabled());
        QVERIFY(gate->saveButton()->isEnabled());
        QVERIFY(!*r.closed);

        // A position the back end cannot name (its lookup failing) is saved without a city.
        r.f.position->reading = GeoPoint{48.137, 11.575};
        server.failNext("GET", "/api/map/reverse", 500);
        gate->deviceButton()->click();
        QTRY_VERIFY(*r.closed);
        // The key is present with a null value. The pill then has no name to show and says
        // "Located".
        QVERIFY(storedLocation(*r.f.state).at("city").is_null());
        QCOMPARE(r.pill->label(), QStringLiteral("Located"));
        QCOMPARE(r.pill->toolTip(), QStringLiteral("Location: set"));
    }

    // While the device's position is sought and saved the whole dialog waits: the device button
    // spins, the city field and "Save city" take nothing.
    void theDeviceSearchHoldsTheWholeDialog()
    {
        LocationRig r(server);
        QVERIFY(r.w.showActive());
        auto* gate = r.openGate();
        QVERIFY(gate);
        gate->cityField()->setText(QStringLiteral("Nashik"));
        // The delay holds the lookup open long enough to look at the dialog while it is busy.
        server.delayNext("GET", "/api/map/reverse", 400);
        gate->deviceButton()->click();
        QTRY_COMPARE(countRequests(server, "GET", "/api/map/reverse"), 1);
        QVERIFY(gate->busy());
        QVERIFY(!gate->deviceButton()->isEnabled());
        QVERIFY(gate->deviceButton()->findChild<Spinner*>()->isVisible());
        QVERIFY(!gate->cityField()->isEnabled());
        QVERIFY(!gate->saveButton()->isEnabled());
        // Both presses go to disabled controls and must do nothing. The single PATCH and the
        // stored "Munich" show that "Nashik" was not saved.
        gate->saveButton()->click();
        QTest::keyClick(gate->cityField(), Qt::Key_Return);
        QTRY_VERIFY(*r.closed);
        const auto stored = storedLocation(*r.f.state);
        QCOMPARE(stored.at("city").as_string(), "Munich");
        QCOMPARE(stored.at("lat").to_number<double>(), 48.137);
        QCOMPARE(countRequests(server, "PATCH", "/api/settings"), 1);
    }

    void withoutAPositionSourceTheCityStillWorks()
    {
        LocationRig r(server);
        // Switched off before the dialog opens, since the note and the disabled button are checked
        // as soon as it is there.
        r.f.position->serviceOn = false;
        QVERIFY(r.w.showActive());
        auto* gate = r.openGate();
        QVERIFY(!gate->noSourceNote()->isHidden());
        QVERIFY(!gate->deviceButton()->isEnabled());
        gate->cityField()->setText(QStringLiteral("Nashik"));
        QTest::keyClick(gate->cityField(), Qt::Key_Return);
        QTRY_VERIFY(*r.closed);
        QCOMPARE(r.pill->label(), QStringLiteral("Nashik"));
    }

    // The menu's entries follow the state: one entry without a location, two with one. The dialog
    // stays open to show that both views share the lookup.
    void pillMenu()
    {
        LocationRig r(server);
        QVERIFY(r.w.showActive());
        QCOMPARE(menuTexts(r.pill->pillMenu()), QStringList({"Use my current location"}));
        auto* gate = r.openGate();

        // While the pill's lookup runs, the dialog's device button spins and cannot be pressed.
        server.delayNext("GET", "/api/map/reverse", 300);
        menuAction(r.pill->pillMenu(), "Use my current location")->trigger();
        // Set within the trigger itself, so the label and the dialog's button are checked without
        // waiting.
        QVERIFY(r.f.state->locating);
        QCOMPARE(r.pill->label(), QString::fromUtf8("Locating\xe2\x80\xa6"));
        QVERIFY(!gate->deviceButton()->isEnabled());
        QVERIFY(gate->deviceButton()->findChild<Spinner*>()->isVisible());
        QTRY_VERIFY(!r.f.state->locating);
        QCOMPARE(r.pill->label(), QStringLiteral("Munich"));
        QCOMPARE(menuTexts(r.pill->pillMenu()), QStringList({"Update location", "Turn off location"}));

        server.clearLog();
        menuAction(r.pill->pillMenu(), "Turn off location")->trigger();
        QTRY_COMPARE(r.pill->label(), QStringLiteral("Set location"));
        // Turning the location off also clears the city and the coordinates, not just the flag.
        QCOMPARE(boost::json::serialize(storedLocation(*r.f.state)),
                 std::string(R"({"enabled":false,"lat":null,"lon":null,"city":null})"));

        r.f.position->reading.reset();
        menuAction(r.pill->pillMenu(), "Use my current location")->trigger();
        // Unlike the dialog's message, this one does not offer typing a city, as the pill has no
        // field for it.
        QTRY_COMPARE(r.w.shownMessage(), QStringLiteral("Your computer did not share its location. Check that location "
                                                        "services are on and allowed for Orivel AI, then try again."));
        QCOMPARE(FloatingMessageHost::of(&r.w.window)->shownWidth(), 420);
    }

private:
    DevServer server;
};

LUMAQ_TEST(LocationViewsTest)
#include "tst_location.moc"
