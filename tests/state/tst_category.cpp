/*
 * Checks how AppState picks, records and ranks categories. Text is reduced to stems, which are
 * matched against the titles, prompts and topics of the loaded categories; making a category
 * active then moves a serial and a use count, and those counts decide which categories are pinned.
 * Tool steps are a second way to set the active category. The tables follow Qt Test: a slot ending
 * in _data fills the rows, and the slot of the same name without the suffix runs once for each
 * row.
 */
#include "state_fixture.h"
#include "test_registry.h"

#include <QSignalSpy>

namespace {

TopicChip topic(const char* label, const char* prompt)
{
    TopicChip t;
    t.label = QString::fromUtf8(label);
    t.prompt = QString::fromUtf8(prompt);
    return t;
}

CategoryInfo category(const char* id, const char* title, QStringList prompts = {}, std::vector<TopicChip> topics = {})
{
    CategoryInfo c;
    c.id = QString::fromUtf8(id);
    c.title = QString::fromUtf8(title);
    c.prompts = std::move(prompts);
    c.topics = std::move(topics);
    return c;
}

// Every connector made here has the same id, because the pinned cases differ just in the connected
// flag and the status.
ConnectorInfo connector(bool connected, const char* status = "available")
{
    ConnectorInfo k;
    k.id = QStringLiteral("app");
    k.connected = connected;
    k.status = QString::fromUtf8(status);
    return k;
}

// The order and the overlaps matter to the guess rows. "Review my investments" belongs to a topic
// of both finance and family, and the stem "book" occurs in health ("Book a doctor appointment")
// as well as in travel ("hotel bookings"). Moving or rewording an entry can change which category
// wins.
std::vector<CategoryInfo> guessCategories()
{
    return {
        category("finance", "Finance", {QStringLiteral("Show my spending")},
                 {topic("Budget", "Plan my monthly budget"), topic("Investments", "Review my investments")}),
        category("health", "Health", {QStringLiteral("Book a doctor appointment")},
                 {topic("Sleep", "How did I sleep"), topic("Fitness", "Plan my workouts")}),
        category("family", "Family", {}, {topic("Savings", "Review my investments")}),
        category("travel", "Travel", {QStringLiteral("Find cheap flights")},
                 {topic("Stays", "Compare hotel bookings")}),
        category("tax", "Tax", {QStringLiteral("File my return")}),
    };
}

// Folds a guess into one string so that a table row can hold it: no guess gives "none", a category
// without a topic gives "health/-", and one with a topic gives "travel/Stays".
QString describe(const std::optional<AppState::CategoryGuess>& g)
{
    if (!g)
        return QStringLiteral("none");
    return g->id + QLatin1Char('/') + g->topic.value_or(QStringLiteral("-"));
}

}  // namespace

// QFETCH finds a column by its name and expects the exact type given to addColumn, so both have to
// change together. Qt Test stores a string literal in a row as a QString, which is why the text
// columns are declared as QString.
class CategoryTest : public QObject {
    Q_OBJECT
private slots:
    void stems_data()
    {
        // clang-format off
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("expected");
        QTest::newRow("ies") << "stories" << "story";
        QTest::newRow("short ies") << "ties" << "tie";
        QTest::newRow("es") << "classes" << "class";
        // Just the s goes here, while "classes" above loses the whole "es". The result "taxe"
        // differs from "tax", and the guess row for "taxes" depends on that.
        QTest::newRow("es of a short word") << "taxes" << "taxe";
        // Endings are cut one after the other: "bookings" becomes "booking", then "book", and so
        // meets the "Book" of a prompt.
        QTest::newRow("s then ing") << "bookings" << "book";
        QTest::newRow("final e") << "recipe" << "recip";
        // Singular and plural have to end at the same stem, or "recipes" would not match a
        // category that says "recipe". The two house rows check the same for "hous".
        QTest::newRow("es then nothing") << "recipes" << "recip";
        QTest::newRow("house") << "house" << "hous";
        QTest::newRow("houses") << "houses" << "hous";
        QTest::newRow("short s kept") << "bus" << "bus";
        QTest::newRow("upper case") << "Flights" << "flight";
        // clang-format on
    }
    void stems()
    {
        QFETCH(QString, word);
        QFETCH(QString, expected);
        QCOMPARE(AppState::stem(word), expected);
    }

    void words_data()
    {
        // clang-format off
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");  // sorted
        QTest::newRow("stop and short words") << "What is the plan for my DIET?" << QStringList{"diet", "plan"};
        // The é ends a word just as the hyphen does, so "café-bills" gives "caf" and "bills", the
        // latter stemmed to "bill". The rupee sign stays attached to its number.
        QTest::newRow("accents and punctuation cut") << "café-bills, ₹500!" << QStringList{"bill", "caf", "₹500"};
        // "days" is dropped as a stop word. "dayss" is not one, so it passes and is then stemmed
        // to "days". Testing after stemming would drop both and leave an empty list.
        QTest::newRow("stop word tested before stemming") << "days dayss" << QStringList{"days"};
        QTest::newRow("nothing significant") << "  a to do  " << QStringList{};
        // clang-format on
    }
    void words()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        // Sorting keeps the comparison independent of the order in which values() hands out the
        // stems.
        QStringList got = AppState::words(text).values();
        got.sort();
        QCOMPARE(got, expected);
    }

    void guess_data()
    {
        // clang-format off
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");  // id/topic ("-" for no topic) or "none"
        QTest::newRow("blank") << "   " << "none";
        QTest::newRow("topic prompt, case and blanks") << "  PLAN MY MONTHLY BUDGET " << "finance/Budget";
        QTest::newRow("category prompt") << "book a doctor appointment" << "health/-";
        // The same prompt is a topic of finance and of family; finance stands earlier in the list.
        QTest::newRow("exact: first category wins") << "review my investments" << "finance/Investments";
        QTest::newRow("only stop and short words") << "what should you do" << "none";
        // "flight" occurs in a travel prompt, but a single stem from prompts or topics does not
        // reach the threshold. A single stem from a title does, as the next row shows.
        QTest::newRow("one vocabulary stem is too weak") << "flights" << "none";
        QTest::newRow("one title stem is enough") << "travel" << "travel/-";
        // Travel shares "hotel" and "book", health shares "book" alone, so travel wins, and Stays
        // is the topic holding both stems.
        QTest::newRow("topic with most shared stems") << "hotel bookings" << "travel/Stays";
        // Health and travel each match two prompt stems, "doctor" and "appointment" against
        // "cheap" and "flight", so list order decides.
        QTest::newRow("equal scores: earlier wins") << "doctor appointment cheap flights" << "health/-";
        QTest::newRow("taxes does not meet tax") << "taxes" << "none";
        QTest::newRow("tax title") << "my tax return" << "tax/-";
        // "finance" hits a title and "workouts" a topic of health. The title wins, and since no
        // finance topic shares a stem with the text, the topic stays empty.
        QTest::newRow("title outweighs topic words") << "finance workouts" << "finance/-";
        // clang-format on
    }
    void guess()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        StateFixture f(server);
        f.state->categories = guessCategories();
        QCOMPARE(describe(f.state->guessCategoryAndTopic(text)), expected);
    }

    void guessFollowsNewCategories()
    {
        StateFixture f(server);
        f.state->categories = guessCategories();
        QCOMPARE(describe(f.state->guessCategoryAndTopic(QStringLiteral("gardening"))), QStringLiteral("none"));
        // A reload that changes only a title must not be guessed from stale words.
        f.state->categories[2].title = QStringLiteral("Family gardening");
        QCOMPARE(describe(f.state->guessCategoryAndTopic(QStringLiteral("gardening"))), QStringLiteral("family/-"));
        // Family moves from index 2 to 1 here. Words remembered by position would now name travel,
        // which has taken index 2.
        f.state->categories.erase(f.state->categories.begin());
        QCOMPARE(describe(f.state->guessCategoryAndTopic(QStringLiteral("gardening"))), QStringLiteral("family/-"));
    }

    // Accepted means that the serial moves and the signal is sent; counted means that the use
    // count grows too. A new topic within the same category is accepted without being counted,
    // since the category itself did not change.
    void setActive_data()
    {
        // clang-format off
        QTest::addColumn<QString>("activeId");  // "" for none
        QTest::addColumn<QString>("activeTopic");
        QTest::addColumn<QString>("id");  // "" for none
        QTest::addColumn<QString>("topic");
        QTest::addColumn<bool>("force");
        QTest::addColumn<QString>("expectedId");
        QTest::addColumn<QString>("expectedTopic");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<bool>("counted");
        QTest::newRow("no id") << "finance" << "Budget" << "" << "" << true << "finance" << "Budget" << false << false;
        QTest::newRow("first") << "" << "" << "finance" << "" << false << "finance" << "" << true << true;
        QTest::newRow("same, not forced") << "finance" << "Budget" << "finance" << "" << false << "finance" << "Budget"
                                          << false << false;
        // Without force, a repeat of the category with no topic leaves Budget in place, as in the
        // row above. Force lets the missing topic clear it.
        QTest::newRow("same, forced") << "finance" << "Budget" << "finance" << "" << true << "finance" << "" << true
                                      << false;
        // Force does not turn an identical category and topic into a change.
        QTest::newRow("same topic, forced") << "finance" << "Budget" << "finance" << "Budget" << true << "finance"
                                            << "Budget" << false << false;
        QTest::newRow("same, new topic") << "finance" << "Budget" << "finance" << "Savings" << false << "finance"
                                         << "Savings" << true << false;
        QTest::newRow("other") << "finance" << "Budget" << "health" << "" << false << "health" << "" << true << true;
        QTest::newRow("other with topic") << "finance" << "Budget" << "health" << "Sleep" << true << "health"
                                          << "Sleep" << true << true;
        // clang-format on
    }
    void setActive()
    {
        QFETCH(QString, activeId);
        QFETCH(QString, activeTopic);
        QFETCH(QString, id);
        QFETCH(QString, topic);
        QFETCH(bool, force);
        QFETCH(QString, expectedId);
        QFETCH(QString, expectedTopic);
        QFETCH(bool, accepted);
        QFETCH(bool, counted);
        const auto opt = [](const QString& s) { return s.isEmpty() ? std::nullopt : std::optional<QString>(s); };

        StateFixture f(server);
        AppState& s = *f.state;
        s.activeCategory = opt(activeId);
        s.activeTopic = opt(activeTopic);
        // Starting away from zero shows that the serial is stepped by one, from 7 to 8, and not
        // set to a fixed value.
        s.activeCategorySerial = 7;
        QSignalSpy announced(&s, &AppState::categoryChanged);
        s.setActiveCategory(opt(id), opt(topic), force);

        QCOMPARE(s.activeCategory.value_or(QString()), expectedId);
        QCOMPARE(s.activeTopic.value_or(QString()), expectedTopic);
        QCOMPARE(s.activeCategorySerial, qint64(accepted ? 8 : 7));
        QCOMPARE(announced.size(), accepted ? 1 : 0);
        // A refused or uncounted call may leave no entry for the id, so a missing entry is read as
        // zero uses.
        const qint64 uses = id.isEmpty() || !s.categoryUse.contains(id) ? 0 : s.categoryUse.at(id);
        QCOMPARE(uses, qint64(counted ? 1 : 0));
    }

    void countsPersisted()
    {
        StateFixture f(server);
        AppState& s = *f.state;
        // Tax is entered before the calls, so it stays first in the stored list although it is the
        // last one activated: 4 + 1 gives "tax=5".
        s.categoryUse = {{QStringLiteral("tax"), 4}};
        for (const char* id : {"finance", "health", "health", "finance", "tax"})
            s.setActiveCategory(QString::fromUtf8(id));
        // health twice in a row counts once: only a change of category is a use. The counts keep
        // the order in which each category was first used.
        const QStringList expected{"tax=5", "finance=2", "health=1"};
        QCOMPARE(f.preferences->textList(QStringLiteral("lumaq.categoryUse")).value_or(QStringList{}), expected);
        // Five calls, one of them the ignored repeat of health, leave four steps of the serial.
        QCOMPARE(s.activeCategorySerial, qint64(4));
    }

    void fromStep_data()
    {
        // clang-format off
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QString>("expected");  // "" for no active category
        QTest::newRow("tracker, blank") << "tracker_update" << "vehicle service due" << "vehicle";
        QTest::newRow("tracker, middle dot") << "tracker_log" << "vehicle·oil" << "vehicle";
        // Blanks and separators at the front are skipped before the first word is taken, so the
        // name is "tax" and not an empty string.
        QTest::newRow("tracker, leading cuts") << "tracker_log" << " ;— tax filing" << "tax";
        QTest::newRow("tracker, unknown name") << "tracker_log" << "groceries list" << "";
        QTest::newRow("tracker, no detail") << "tracker_log" << "" << "";
        QTest::newRow("skill file") << "read_file" << "/skills/kundli/SKILL.md" << "astro";
        // The empty part between the two slashes is skipped, and the folder name "exam-prep" is
        // what gets looked up.
        QTest::newRow("skill, doubled slashes") << "read_file" << "/skills//exam-prep" << "exams";
        QTest::newRow("skill, unknown") << "read_file" << "/skills/knitting/a.md" << "";
        QTest::newRow("skill folder only") << "read_file" << "/skills/" << "";
        QTest::newRow("file outside skills") << "read_file" << "/docs/kundli/a.md" << "";
        QTest::newRow("prefix, upper case") << "GMAIL_FETCH_EMAILS" << "" << "inbox";
        QTest::newRow("prefix, case matters") << "gmail_fetch_emails" << "" << "";
        QTest::newRow("prefix, whole name") << "track_categories" << "" << "finance";
        QTest::newRow("prefix, later row") << "task_create" << "x" << "goals";
        QTest::newRow("unknown tool") << "web_search" << "" << "";
        // clang-format on
    }
    void fromStep()
    {
        QFETCH(QString, tool);
        QFETCH(QString, detail);
        QFETCH(QString, expected);
        StateFixture f(server);
        f.state->categoryFromStep(tool, detail);
        QCOMPARE(f.state->activeCategory.value_or(QString()), expected);
        // A step names a category at most, so the topic stays unset in every row, including those
        // that set a category.
        QVERIFY(!f.state->activeTopic);
    }

    void pinned_data()
    {
        // clang-format off
        QTest::addColumn<QStringList>("counts");  // as stored: id=count
        QTest::addColumn<QStringList>("expected");
        // Tax, used once, is left out, while health with two uses gets in. Connected categories
        // then fill the list up to four in list order, so family and travel enter and home no
        // longer fits.
        QTest::newRow("used, then connected") << QStringList{"finance=5", "health=2", "tax=1"}
                                              << QStringList{"finance", "health", "family", "travel"};
        QTest::newRow("only the four most used")
            << QStringList{"finance=2", "health=6", "family=3", "tax=4", "travel=5"}
            << QStringList{"health", "travel", "tax", "family"};
        QTest::newRow("unknown id ignored, no duplicate")
            << QStringList{"gone=9", "family=2"} << QStringList{"family", "travel", "home"};
        QTest::newRow("nothing used") << QStringList{} << QStringList{"family", "travel", "home"};
        // The tie goes to the category entered first in categoryUse, even though finance precedes
        // travel in the category list.
        QTest::newRow("equal counts: first used first")
            << QStringList{"travel=3", "finance=3"} << QStringList{"travel", "finance", "family", "home"};
        // clang-format on
    }
    void pinned()
    {
        QFETCH(QStringList, counts);
        QFETCH(QStringList, expected);
        StateFixture f(server);
        AppState& s = *f.state;
        s.categories = {category("finance", "Finance"), category("health", "Health"), category("family", "Family"),
                        category("school", "School"),   category("tax", "Tax"),       category("travel", "Travel"),
                        category("home", "Home")};
        s.categories[1].connectors = {connector(false)};
        // One connected connector is enough, whatever the others say.
        s.categories[2].connectors = {connector(false), connector(true)};
        // A connector with the status "builtin" does not count as connected by the user, so school
        // appears in none of the expected lists.
        s.categories[3].connectors = {connector(true, "builtin")};
        s.categories[5].connectors = {connector(true)};
        s.categories[6].connectors = {connector(true)};
        // The entries go in by row order, which the row with equal counts relies on.
        for (const QString& entry : counts)
            s.categoryUse[entry.section(QLatin1Char('='), 0, 0)] = entry.section(QLatin1Char('='), 1).toLongLong();
        QStringList got;
        for (const CategoryInfo& c : s.pinnedCategories())
            got << c.id;
        QCOMPARE(got, expected);
    }

private:
    DevServer server;  // never started: these cases stay on the device
};

// The .moc include has to stay below the class, because the meta-object code of a Q_OBJECT class
// defined in a .cpp file needs the full definition.
LUMAQ_TEST(CategoryTest)
#include "tst_category.moc"
