/*
 * Checks describeClientAction, titleForm and workTabIndex against tables of inputs and expected
 * results. Qt Test runs a slot ending in _data first, then calls the slot of the same name once
 * for each row it added. The column names and types given there must therefore match the QFETCH
 * lines. The rows share no state, so each can be added or removed alone.
 */
#include "api/json_read.h"
#include "models/client_action.h"
#include "test_registry.h"

#include <QTest>

class ClientActionTest : public QObject {
    Q_OBJECT
private slots:
    void notes_data();
    void notes();
    void titleForm_data();
    void titleForm();
    void workTab_data();
    void workTab();
};

void ClientActionTest::notes_data()
{
    // clang-format off
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("args");
    QTest::addColumn<QString>("note");

    QTest::newRow("open_url host") << "open_url" << R"({"url":"https://news.example.com/a?b=1"})"
                                   << "Opened news.example.com";
    // A mailto address parses as a URL but has no host to show, so the note falls back to "a
    // link".
    QTest::newRow("open_url no host") << "open_url" << R"({"url":"mailto:x@y.z"})" << "Opened a link";
    QTest::newRow("open_url absent") << "open_url" << "{}" << "Opened a link";
    // The id goes through the same word form as titles: weekly_review-plan becomes Weekly Review
    // Plan.
    QTest::newRow("navigate label and id") << "navigate" << R"({"to":"work","id":"weekly_review-plan"})"
                                           << "Opened Tasks & goals → Weekly Review Plan";
    // Targets match by exact case, so WORK gets no label, and an empty id adds no arrow.
    QTest::newRow("navigate as it came") << "navigate" << R"({"to":"WORK","id":""})" << "Opened WORK";
    QTest::newRow("navigate other target") << "navigate" << R"({"to":"network"})" << "Opened network";
    QTest::newRow("navigate numeric id") << "navigate" << R"({"to":"dashboards","id":12})"
                                         << "Opened Dashboards → 12";
    QTest::newRow("appearance not lower-cased") << "set_appearance" << R"({"value":"Dark"})"
                                                << "Switched to Dark appearance";
    QTest::newRow("copy") << "copy_text" << R"({"text":"x"})" << "Copied to clipboard";
    // The trailing space is expected: the missing name leaves nothing after "save ".
    QTest::newRow("download without name") << "download_text" << "{}" << "Offered to save ";
    QTest::newRow("highlight") << "highlight_category" << R"({"id":"personal-finance"})"
                               << "Highlighted Personal Finance in the panel";
    QTest::newRow("read aloud") << "read_aloud" << "{}" << "Read aloud";
    QTest::newRow("scroll as it came") << "scroll_to" << R"({"target":"TOP"})" << "Scrolled to the TOP";
    QTest::newRow("toast") << "show_toast" << R"({"text":"Saved"})" << "Showed: Saved";
    QTest::newRow("unknown") << "launch_the_rocket" << "{}" << "Couldn't do launch the rocket";
    // Only the separators change in an unknown name; its capitals stay.
    QTest::newRow("case matters") << "Copy_Text" << "{}" << "Couldn't do Copy Text";
    // clang-format on
}

void ClientActionTest::notes()
{
    QFETCH(QString, name);
    QFETCH(QString, args);
    QFETCH(QString, note);
    // as_object throws on anything but an object, so args must hold "{}" even when an action takes
    // none.
    QCOMPARE(describeClientAction(name, JsonRead::parse(args).as_object()), note);
}

void ClientActionTest::titleForm_data()
{
    // clang-format off
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("title");
    QTest::newRow("empty") << "" << "";
    QTest::newRow("dash") << "personal-finance" << "Personal Finance";
    QTest::newRow("runs of separators") << "__a--b_" << "A B";
    // Only the first letter of each word is raised; later letters are not lowered.
    QTest::newRow("rest unchanged") << "iPhone_SALES" << "IPhone SALES";
    QTest::newRow("non-ascii") << "été-über" << "Été Über";
    QTest::newRow("only separators") << "-_-" << "";
    // clang-format on
}

void ClientActionTest::titleForm()
{
    QFETCH(QString, text);
    QFETCH(QString, title);
    // The leading :: is needed because this slot hides the free function of the same name.
    QCOMPARE(::titleForm(text), title);
}

void ClientActionTest::workTab_data()
{
    // clang-format off
    QTest::addColumn<QString>("name");  // a null QString stands for none
    QTest::addColumn<int>("tab");       // -1: none
    QTest::newRow("none") << QString() << -1;
    QTest::newRow("goals padded, capital") << " Goals " << 1;
    QTest::newRow("notifications") << "notifications" << 4;
    // Numbers outside 0 to 4 are clamped to the nearer end: 7 gives 4 and -2 gives 0.
    QTest::newRow("number above") << "7" << 4;
    QTest::newRow("negative") << "-2" << 0;
    QTest::newRow("in range") << " 2 " << 2;
    // Too long for a 64-bit integer, yet still clamped to 4 and not taken as unknown.
    QTest::newRow("huge") << "123456789012345678901234" << 4;
    QTest::newRow("unknown") << "inbox" << -1;
    QTest::newRow("fraction") << "1.5" << -1;
    // Unlike the first row, this string is empty but not null, so it reaches workTabIndex as a
    // value.
    QTest::newRow("empty") << "" << -1;
    // clang-format on
}

void ClientActionTest::workTab()
{
    QFETCH(QString, name);
    QFETCH(int, tab);
    const auto got = workTabIndex(name.isNull() ? std::nullopt : std::optional<QString>(name));
    // -1 can stand for none because a negative number is clamped to 0 and so cannot yield it.
    QCOMPARE(got.value_or(-1), tab);
}

LUMAQ_TEST(ClientActionTest)
#include "tst_client_action.moc"
