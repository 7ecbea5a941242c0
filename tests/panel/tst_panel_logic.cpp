/*
 * Each check feeds literal values to a plain function, or to one small widget, and compares what
 * comes back, without a server. Qt Test calls the slot ending in _data first, then runs the slot
 * of the same name once for each row, where QFETCH reads the columns by name. The filter checks
 * share one small list of made-up categories. The date checks hand in their own "now", so the
 * results do not depend on the day the tests run.
 */
#include "test_registry.h"

#include "widgets/avatar/user_avatar.h"
#include "widgets/brand/date_labels.h"
#include "widgets/panel/panel_logic.h"

#include <QBuffer>
#include <QImage>
#include <QTest>
#include <QTimeZone>

namespace {

// Builds one category whose texts are chosen to tell the searched fields from the others. Each
// connector gets its name in lower case as its id, so "Gmail" has the id "gmail".
CategoryInfo category(const char* id, const char* title, std::vector<TopicChip> topics = {},
                      std::vector<const char*> connectorNames = {})
{
    CategoryInfo c;
    c.id = QString::fromUtf8(id);
    c.title = QString::fromUtf8(title);
    c.topics = std::move(topics);
    for (const char* name : connectorNames) {
        ConnectorInfo k;
        k.id = QString::fromUtf8(name).toLower();
        k.name = QString::fromUtf8(name);
        // The word "zebra" stands in no other field, so a query for it can only match if
        // descriptions are searched. "walrus" does the same for the prompts below.
        k.description = QStringLiteral("describes zebra");
        c.connectors.push_back(k);
    }
    c.prompts = {QStringLiteral("try walrus")};
    return c;
}

TopicChip topic(const char* label, const char* prompt)
{
    TopicChip t;
    t.label = QString::fromUtf8(label);
    t.prompt = QString::fromUtf8(prompt);
    return t;
}

// The second entry has the id "wealth" but the title "Money". That difference lets a query for
// "wealth" prove that ids are left out of the search. The third has no topics, so it can be found
// only through its title or its connector.
std::vector<CategoryInfo> sample()
{
    return {category("inbox", "Inbox", {topic("Unread", "Summarise my unread mail")}, {"Gmail", "Slack"}),
            category("wealth", "Money", {topic("Spending", "Where did my money go")}, {"Bank"}),
            category("health", "Health", {}, {"Fitbit"})};
}

}  // namespace

// The rules the panel applies to plain data: the filter, the shown name, the date headings of
// chats and the time labels of the schedule, and the avatar's picture or initial.
class PanelLogicTest : public QObject {
    Q_OBJECT
private slots:
    void filter_data()
    {
        // clang-format off
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("kept");
        // Three blanks trim to an empty query, which keeps the whole list in its original order.
        QTest::newRow("blank keeps all") << QStringLiteral("   ") << QStringList{"inbox", "wealth", "health"};
        QTest::newRow("title, any case, trimmed") << QStringLiteral("  MONEY ") << QStringList{"wealth"};
        QTest::newRow("connector name only") << QStringLiteral("fitb") << QStringList{"health"};
        // The label is "Unread" and the prompt "Summarise my unread mail", so the two words
        // together are found only in the prompt.
        QTest::newRow("topic prompt, not its label") << QStringLiteral("unread mail") << QStringList{"inbox"};
        QTest::newRow("topic label") << QStringLiteral("spend") << QStringList{"wealth"};
        QTest::newRow("id is not searched") << QStringLiteral("wealth") << QStringList{};
        QTest::newRow("try prompts are not searched") << QStringLiteral("walrus") << QStringList{};
        QTest::newRow("descriptions are not searched") << QStringLiteral("zebra") << QStringList{};
        // clang-format on
    }
    void filter()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, kept);
        // The filter gives back pointers, so the list is held in a local that lives until the loop
        // is done.
        const auto categories = sample();
        QStringList ids;
        for (const auto* c : PanelLogic::filtered(categories, query))
            ids << c->id;
        // Comparing the lists checks the order as well as the members.
        QCOMPARE(ids, kept);
    }

    void topicsShownUnderFilter()
    {
        const auto categories = sample();
        const auto& inbox = categories[0];
        // Matched by its title: every topic shows; matched through a topic: only that topic.
        QVERIFY(PanelLogic::showTopic(inbox, inbox.topics[0], QStringLiteral("inbox")));
        QVERIFY(PanelLogic::showTopic(inbox, inbox.topics[0], QStringLiteral("unread")));
        // "gmail" matches the category through a connector, so the category stays in the filtered
        // list, yet its topic is hidden because neither the title nor the topic has the word.
        QVERIFY(!PanelLogic::showTopic(inbox, inbox.topics[0], QStringLiteral("gmail")));
        QVERIFY(PanelLogic::showTopic(inbox, inbox.topics[0], QStringLiteral("  ")));
    }

    void shownName_data()
    {
        // clang-format off
        QTest::addColumn<QString>("me");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("userId");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("initial");
        QTest::newRow("display name") << R"({"display_name":"ada lovelace"})" << "a@x.org" << "u1" << "ada lovelace" << "A";
        // The name is looked for in the record, then the e-mail, then the user id, and last comes
        // the fixed word "User". An empty text counts as missing at each step.
        QTest::newRow("empty display name") << R"({"display_name":""})" << "bob@x.org" << "u1" << "bob@x.org" << "B";
        // The number 7 is not taken as a name and must not throw. The e-mail is empty too, so the
        // user id is shown.
        QTest::newRow("display name not a text") << R"({"display_name":7})" << "" << "zed_1" << "zed_1" << "Z";
        QTest::newRow("no record, no e-mail") << "" << "" << "u_42" << "u_42" << "U";
        QTest::newRow("nothing at all") << "" << "" << "" << "User" << "U";
        // clang-format on
    }
    void shownName()
    {
        QFETCH(QString, me);
        QFETCH(QString, email);
        QFETCH(QString, userId);
        QFETCH(QString, name);
        QFETCH(QString, initial);
        std::optional<boost::json::object> record;
        // An empty column means no record at all, which is a different case from a record without
        // a usable name.
        if (!me.isEmpty())
            record = boost::json::parse(me.toStdString()).as_object();
        // Turns an empty column into nullopt, so the rows can write a missing value as "".
        const auto opt = [](const QString& s) { return s.isEmpty() ? std::nullopt : std::optional<QString>(s); };
        const QString shown = PanelLogic::shownName(record, opt(email), opt(userId));
        QCOMPARE(shown, name);
        QCOMPARE(PanelLogic::initialOf(shown), initial);
    }

    void sectionLabel_data()
    {
        // clang-format off
        QTest::addColumn<QDateTime>("at");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("label");
        const QDateTime now(QDate(2026, 3, 14), QTime(10, 0));
        QTest::newRow("earlier today") << QDateTime(QDate(2026, 3, 14), QTime(0, 5)) << now << "Today";
        // A date after "now" also falls under "Today", so a back end whose clock runs ahead opens
        // no heading for a future day.
        QTest::newRow("tomorrow (clock ahead)") << QDateTime(QDate(2026, 3, 15), QTime(9, 0)) << now << "Today";
        // Only 11 hours lie between the two times, but the calendar day differs, so the heading is
        // a date.
        QTest::newRow("yesterday") << QDateTime(QDate(2026, 3, 13), QTime(23, 0)) << now << "13th Mar";
        QTest::newRow("june") << QDateTime(QDate(2026, 6, 1), QTime(1, 0)) << QDateTime(QDate(2026, 7, 2), QTime(1, 0)) << "1st June";
        // The year is added when it differs from that of "now", even though the two dates are one
        // day apart.
        QTest::newRow("last year") << QDateTime(QDate(2025, 12, 31), QTime(12, 0))
                                   << QDateTime(QDate(2026, 1, 1), QTime(8, 0)) << "31st Dec 2025";
        QTest::newRow("september") << QDateTime(QDate(2026, 9, 22), QTime(12, 0))
                                   << QDateTime(QDate(2026, 10, 1), QTime(8, 0)) << "22nd Sept";
        // clang-format on
    }
    void sectionLabel()
    {
        QFETCH(QDateTime, at);
        QFETCH(QDateTime, now);
        QFETCH(QString, label);
        QCOMPARE(threadSectionLabel(at, now), label);
    }

    void ordinals()
    {
        // The last two digits decide before the last one does: 11, 12 and 13 take "th" while 21,
        // 22 and 23 do not. 111 and 112 show that this holds above one hundred too.
        const QList<int> days{1, 2, 3, 4, 11, 12, 13, 21, 22, 23, 31, 111, 112};
        const QStringList expected{"1st",  "2nd",  "3rd",  "4th",  "11th",  "12th", "13th",
                                   "21st", "22nd", "23rd", "31st", "111th", "112th"};
        for (int i = 0; i < days.size(); ++i)
            QCOMPARE(ordinalDay(days[i]), expected[i]);
    }

    void whenLabel_data()
    {
        // clang-format off
        QTest::addColumn<QString>("value");  // a JSON value
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("label");
        // Times are local; "now" is 14 March 2026 at 15:00.
        QTest::newRow("absent") << "null" << "weekly \u00B7 next " << "";
        // A text that cannot be read as a date gives an empty label, and the prefix is dropped
        // with it.
        QTest::newRow("not a date") << "\"soon\"" << "x " << "";
        QTest::newRow("earlier today") << "\"2026-03-14T08:05:00\"" << "" << "today 8:05 AM";
        // Midnight is written as 12 on the 12-hour clock. The time is only nine and a half hours
        // after "now", but it lies past midnight and so counts as tomorrow.
        QTest::newRow("half an hour into tomorrow") << "\"2026-03-15T00:30:00\"" << "" << "tomorrow 12:30 AM";
        QTest::newRow("47 hours after midnight") << "\"2026-03-15T23:00:00\"" << "" << "tomorrow 11:00 PM";
        // Tomorrow ends at this exact minute. From here on the label has the weekday and date, as
        // it also does for past days.
        QTest::newRow("48 hours after midnight") << "\"2026-03-16T00:00:00\"" << "" << "Mon 16 Mar 12:00 AM";
        QTest::newRow("yesterday") << "\"2026-03-13T09:00:00\"" << "" << "Fri 13 Mar 9:00 AM";
        QTest::newRow("with prefix") << "\"2026-03-14T18:00:00\"" << "weekly \u00B7 next " << "weekly \u00B7 next today 6:00 PM";
        // clang-format on
    }
    void whenLabel()
    {
        QFETCH(QString, value);
        QFETCH(QString, prefix);
        QFETCH(QString, label);
        const boost::json::value v = boost::json::parse(value.toStdString());
        const QDateTime now(QDate(2026, 3, 14), QTime(15, 0));
        QCOMPARE(PanelLogic::whenLabel(&v, prefix, now), label);
        // A null pointer stands for a field that is not there. It gives the same empty label as a
        // JSON null, whatever the prefix.
        QCOMPARE(PanelLogic::whenLabel(nullptr, prefix, now), QString());
    }

    void avatar_data()
    {
        // clang-format off
        QTest::addColumn<QString>("avatar");
        QTest::addColumn<bool>("picture");
        QTest::addColumn<bool>("decoded");
        QImage pixel(2, 2, QImage::Format_ARGB32);
        pixel.fill(Qt::red);
        QByteArray png;
        // The picture is encoded in memory, so the test needs no file. The buffer writes straight
        // into the byte array and must be open before the save.
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        pixel.save(&buffer, "PNG");
        QTest::newRow("data address") << QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64()) << true << true;
        // The avatar still reports a picture here, since that goes by the form of the address;
        // only the decoded image is null.
        QTest::newRow("data address, broken base64") << QStringLiteral("data:image/png;base64,@@not*base64") << true << false;
        QTest::newRow("web address is never loaded") << QStringLiteral("https://example.org/me.png") << false << false;
        QTest::newRow("upper-case scheme is not data") << QStringLiteral("DATA:image/png;base64,AAAA") << false << false;
        QTest::newRow("none") << QString() << false << false;
        // clang-format on
    }
    void avatar()
    {
        QFETCH(QString, avatar);
        QFETCH(bool, picture);
        QFETCH(bool, decoded);
        UserAvatar view(16);
        view.set(avatar.isEmpty() ? std::nullopt : std::optional<QString>(avatar), QStringLiteral("K"));
        QCOMPARE(view.showsPicture(), picture);
        QCOMPARE(!view.picture().isNull(), decoded);
        QCOMPARE(view.size(), QSize(32, 32));
        // Drawn: the initial's colour shows at the centre-left when no picture is drawn.
        const QImage shot = view.grab().toImage();
        // The grabbed image may be larger than 32 pixels a side on a scaled screen, so the point
        // is taken from its own size. At scale 1 it is (16, 24).
        const QColor middle = shot.pixelColor(shot.width() / 2, 3 * shot.height() / 4);
        // With a picture that fails to decode, neither branch compares a colour.
        if (!picture)
            QCOMPARE(middle.rgb(), UserAvatar::colorFor(QStringLiteral("K")).rgb());
        else if (decoded)
            QCOMPARE(middle.rgb(), QColor(Qt::red).rgb());
    }

    // The colour is made from the first code unit alone: hue = unit × 37 mod 360, with a fixed
    // saturation and lightness.
    void avatarColourFollowsTheInitial_data()
    {
        // clang-format off
        QTest::addColumn<QString>("initial");
        QTest::addColumn<int>("hue");
        QTest::newRow("A (65)") << QStringLiteral("A") << 245;
        QTest::newRow("B (66)") << QStringLiteral("B") << 282;
        QTest::newRow("only the first unit counts") << QStringLiteral("Bea") << 282;
        QTest::newRow("K (75)") << QStringLiteral("K") << 255;
        QTest::newRow("accented (233)") << QStringLiteral("\u00E9") << 341;
        QTest::newRow("none") << QString() << 0;
        // clang-format on
    }
    void avatarColourFollowsTheInitial()
    {
        QFETCH(QString, initial);
        QFETCH(int, hue);
        const QColor colour = UserAvatar::colorFor(initial);
        // 65 × 37 is 2405, and 2405 mod 360 is 245. An empty initial gives hue 0, not the -1 that
        // Qt reports for a grey.
        QCOMPARE(colour.hslHue(), hue);
        // The small tolerance leaves room for rounding, as QColor stores its parts as integers.
        QVERIFY(qAbs(colour.hslSaturationF() - 0.45) < 0.01);
        QVERIFY(qAbs(colour.lightnessF() - 0.6) < 0.01);
    }
};

LUMAQ_TEST(PanelLogicTest)
#include "tst_panel_logic.moc"
