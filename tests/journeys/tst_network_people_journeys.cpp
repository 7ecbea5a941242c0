/*
 * Checks how people are shown, filtered and opted out on the network page, with two known
 * contacts, a VP and a director, posted to the development server before each test. The small
 * finders at the end of the class look widgets up again on each call, so a null result means "not
 * there" and can be waited for in both directions. Clicks on the switch and the chips go through
 * helpers that first ask whether the control can be reached. Faults are arranged on the server
 * before the action that meets them, and the outcome is read from the window or from the request
 * count.
 */
#include "journey_client.h"
#include "state_fixture.h"
#include "test_registry.h"

#include "screens/network/people_tab.h"
#include "screens/network/person_row.h"
#include "screens/network/person_sheet.h"
#include "screens/network/today_tab.h"
#include "widgets/common/bottom_sheet.h"
#include "widgets/common/chip.h"
#include "widgets/common/controls.h"
#include "widgets/common/typed_text.h"

using namespace Journey;

namespace {

// Builds one contact in the form the server takes. Only the id, name and seniority vary, and the
// label follows from the seniority: "vp" gives "VP" and every other value gives "Director". Both
// contacts start with opted_out false, which the refused switch is later compared against.
boost::json::object contact(const std::string& id, const std::string& name, const std::string& seniority)
{
    return boost::json::object{
        {"id", id},
        {"name", name},
        {"title", "Head of Product"},
        {"company", "PayLane"},
        {"city", "Singapore"},
        {"country", "Singapore"},
        {"seniority", seniority},
        {"seniority_label", seniority == "vp" ? "VP" : "Director"},
        {"facts",
         boost::json::object{
             {"messages_in", 2}, {"messages_out", 1}, {"days_since_contact", 9}, {"they_wrote_last", true}}},
        {"summary", "Runs product at a payments company."},
        {"profile_url", "https://www.linkedin.com/in/" + id},
        {"opted_out", false},
        {"thread", boost::json::array{boost::json::object{{"direction", "in"}, {"text", "Shall we catch up?"}}}}};
}

}  // namespace

// The Today and People tabs reached from the frame: a pick's sheet opened by a click, its
// "Do not contact" switch saved (the sheet closes) and refused (it stays and says why), the
// sheet closed by Escape and by a click beside it, and the People tab's chips.
class NetworkPeopleJourneys : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(server.start());
        // The seeded account hides the network page's button.
        server.offerNetwork();
        QVERIFY(client.start(server));
        J_DO(client.signIn(server));
    }

    void init()
    {
        // Posted before each test because the first one changes c1 through its switch, while the
        // later ones count on both people being listed. It precedes the opening of the page, so
        // the page loads this data.
        server.request("POST", QStringLiteral("/__dev/network"),
                       boost::json::object{{"contacts", boost::json::array{contact("c1", "Asha Rao", "vp"),
                                                                           contact("c2", "Ben Carter", "director")}}});
        J_DO(client.closeEverything());
        J_DO(backToChat());
    }

    void todayPickOpensItsSheetAndTheSwitchSaves()
    {
        J_CLICK(kNetwork);
        J_WAIT(today(), QStringLiteral("the network page opened without its Today tab"));
        J_WAIT_SHOWN("Write it");
        J_WAIT_SHOWN("Asha Rao");
        J_CLICK("Asha Rao");
        J_WAIT(sheet(), QStringLiteral("a click on the pick opened no sheet"));
        J_WAIT_SHOWN("Do not contact");
        J_WAIT_SHOWN("Intros");
        // The count is taken just before the click and compared with before + 1, so PATCH requests
        // from earlier on do not matter.
        const int before = countRequests(server, "PATCH", "/api/network/contacts/c1");
        // The switch's own control (the row's title bears the same name).
        J_DO(clickSwitch());
        J_WAIT(countRequests(server, "PATCH", "/api/network/contacts/c1") == before + 1,
               QStringLiteral("the switch sent nothing"));
        J_WAIT(!sheet(), QStringLiteral("the sheet stayed open after the switch was saved"));
    }

    void aRefusedSwitchStaysAndTheSheetClosesByEscapeOrBeside()
    {
        J_CLICK(kNetwork);
        J_WAIT(page(), QStringLiteral("the network page did not open"));
        J_DO(openPageTab(1));
        J_WAIT(people(), QStringLiteral("the People tab did not open"));
        // The chip itself: a person row's badge reads "VP" too.
        J_WAIT(people()->chip(QStringLiteral("vp")) && people()->chip(QStringLiteral("vp"))->isVisible(),
               QStringLiteral("the People tab shows no VP chip"));
        // The chip works as a toggle: the first click leaves only Asha Rao, the one VP, and the
        // second brings back both rows.
        J_DO(clickChip(QStringLiteral("vp")));
        // The row count and the end of loading are awaited together, so that the next click does
        // not meet a list still about to be replaced.
        J_WAIT(people()->rows().size() == 1 && !people()->loading(),
               QStringLiteral("the VP chip did not narrow the list"));
        J_WAIT_GONE("Ben Carter");  // a director
        J_DO(clickChip(QStringLiteral("vp")));
        J_WAIT(people()->rows().size() == 2 && !people()->loading(), QStringLiteral("the chip did not come off"));
        J_CLICK("Ben Carter");
        J_WAIT(sheet(), QStringLiteral("a click on the row opened no sheet"));
        J_WAIT_SHOWN("Do not contact");
        // Arranged before the click, so that the switch's PATCH is answered with 503. The text in
        // "detail" is what the user must then see as the message.
        server.failNext(QStringLiteral("PATCH"), QStringLiteral("/api/network/contacts/c2"), 503,
                        QStringLiteral(R"({"detail":"LinkedIn sync is running"})"));
        J_DO(clickSwitch());
        J_WAIT(client.message() == QStringLiteral("LinkedIn sync is running"),
               QStringLiteral("the refused switch said nothing"));
        // The message has already arrived, so the refusal has been handled by now: the sheet must
        // still be open and the switch back at off, the value the contact was posted with.
        QVERIFY(sheet());
        QVERIFY(!sheetContent()->optOutSwitch()->isChecked());
        J_KEY(Qt::Key_Escape);
        J_WAIT(!sheet(), QStringLiteral("Escape did not close the sheet"));

        J_CLICK("Asha Rao");
        J_WAIT(sheet(), QStringLiteral("the sheet did not open again"));
        // The sheet widget is larger than the panel it shows, so a point 6 pixels in from its top
        // left corner lies beside the content.
        click(sheet(), QPoint(6, 6));
        J_WAIT(!sheet(), QStringLiteral("a click beside the sheet did not close it"));
        J_CLICK("Back");
        J_WAIT(!page(), QStringLiteral("Back did not close the network page"));
    }

    // A question typed and not asked keeps the page from Escape, which says how to leave; once
    // asked with Enter it is no typed work, and Escape leaves the page.
    void escapeLeavesOnceTheQuestionWasAsked()
    {
        J_CLICK(kNetwork);
        J_WAIT(page(), QStringLiteral("the network page did not open"));
        J_DO(openPageTab(1));
        J_WAIT(people() && !people()->loading(), QStringLiteral("the People tab did not open"));
        J_TYPE("Search people", "Asha");
        J_KEY(Qt::Key_Escape);
        // The page must still be there after Escape, and waiting cannot prove that, since the
        // condition holds from the start. Pending events are handled first, so that a page about
        // to close has had its chance to do so.
        QCoreApplication::processEvents();
        QVERIFY2(page(), "Escape threw the question typed away with the page");
        J_WAIT(client.message() == TypedText::keptNotice(),
               QStringLiteral("Escape kept the question without a word (the message is \"%1\")").arg(client.message()));
        // The keyboard is still in the search field, so Return asks the question; "Asha" matches
        // one of the two contacts.
        J_KEY(Qt::Key_Return);
        J_WAIT(people()->rows().size() == 1 && !people()->loading(), QStringLiteral("the question was not asked"));
        J_KEY(Qt::Key_Escape);
        J_WAIT(!page(), QStringLiteral("Escape did not leave the page after the question was asked"));
    }

private:
    static inline const QString kNetwork = QString::fromUtf8("Network \u2014 people, who to message today, outreach");

    // A hidden page counts as none, so a wait for !page() ends once the page is out of sight, even
    // if its widget has not been deleted yet.
    QWidget* page() const
    {
        auto* w = client.window()->findChild<QWidget*>(QStringLiteral("networkPage"));
        return w && w->isVisible() ? w : nullptr;
    }
    // Unlike page(), this and people() do not look at visibility: a tab that exists but is hidden
    // is still returned.
    TodayTab* today() const { return client.window()->findChild<TodayTab*>(); }
    PeopleTab* people() const { return client.window()->findChild<PeopleTab*>(); }
    BottomSheet* sheet() const { return BottomSheet::topmost(client.window()); }
    // Null both when no sheet is open and when the open sheet holds something other than a person.
    PersonSheet* sheetContent() const { return sheet() ? qobject_cast<PersonSheet*>(sheet()->content()) : nullptr; }

    // A failed QVERIFY2 returns from this helper only, not from the test, which is why the tests
    // call it through J_DO.
    void clickSwitch()
    {
        QWidget* control = sheetContent() ? sheetContent()->optOutSwitch() : nullptr;
        QVERIFY2(control, "the sheet shows no switch");
        // An empty answer from whyNotReachable() means the control can be clicked. Asking first
        // makes a covered or hidden switch fail with its reason, and not later as a request that
        // never came.
        QVERIFY2(whyNotReachable(control).isEmpty(), notUsable(QStringLiteral("Do not contact"), control).constData());
        click(control);
    }

    // The People tab must already be open, since people() is used here without a null check.
    void clickChip(const QString& key)
    {
        QWidget* chip = people()->chip(key);
        QVERIFY2(whyNotReachable(chip).isEmpty(), notUsable(key, chip).constData());
        click(chip);
    }

    DevServer server;
    Client client;
};

LUMAQ_TEST(NetworkPeopleJourneys)
#include "tst_network_people_journeys.moc"
