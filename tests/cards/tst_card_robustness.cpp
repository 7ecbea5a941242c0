/*
 * Builds cards of many kinds from payloads in which one odd value stands under every key of a key
 * list, and grabs each card at three widths. The data function crosses kinds, values and a flat or
 * nested shape into rows; a row carries only an index into hostileValues(), which the test
 * function calls again to get the value. A row passes when a card exists and its grab is an image
 * or its size is empty. A second test pins the texts some kinds show when their fields have the
 * wrong type.
 */
#include "card_test_support.h"
#include "models/chat_message.h"
#include "test_registry.h"
#include "widgets/cards/show/progress_cards.h"

#include <QTest>
#include <limits>

// Every kind built from payloads whose keys hold values of the wrong type, empty lists, NaN,
// infinities and huge numbers: the card keeps its defaults, lays out and paints at any width.

namespace {

using boost::json::array;
using boost::json::object;
using boost::json::value;

// A kind missing from this list gets no rows. The 21 kinds, 20 values and 2 shapes make 840 rows.
const char* const kinds[] = {"chart",     "list",  "news",       "products",  "choices",  "gallery",     "map",
                             "file",      "files", "stats",      "report",    "progress", "html",        "todos",
                             "scheduled", "facts", "comparison", "checklist", "summary",  "email_draft", "event"};

// The fields of all kinds in one list, so a card meets the odd value under its own keys and finds
// keys meant for other kinds beside them.
const char* const keys[] = {
    "title",   "type",  "labels",  "series",  "unit",  "values",   "name",      "items",    "question",
    "options", "value", "lat",     "lon",     "zoom",  "image",    "thumbnail", "label",    "kind",
    "size",    "note",  "url",     "status",  "stats", "sections", "heading",   "body",     "subtitle",
    "summary", "done",  "percent", "state",   "text",  "html",     "height",    "delta",    "hint",
    "rating",  "price", "source",  "time",    "meta",  "id",       "rows",      "columns",  "highlight",
    "footer",  "key",   "to",      "subject", "when",  "start",    "location",  "attendees"};

// Each value comes with the label used in its row name. Rows refer to a value by position, so the
// list must come out the same on every call.
std::vector<std::pair<const char*, value>> hostileValues()
{
    // JSON text has no way to write NaN or infinity, so the values are built directly and not
    // parsed.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<std::pair<const char*, value>> out;
    out.emplace_back("null", value(nullptr));
    out.emplace_back("true", value(true));
    out.emplace_back("negative", value(-1));
    out.emplace_back("huge", value(1e308));
    out.emplace_back("minus huge", value(-1e308));
    out.emplace_back("nan", value(nan));
    out.emplace_back("infinity", value(inf));
    out.emplace_back("minus infinity", value(-inf));
    out.emplace_back("max int", value(std::numeric_limits<int64_t>::max()));
    // Above the range of int64_t, so it is held as an unsigned number, a different kind of JSON
    // value from the line before.
    out.emplace_back("uint", value(std::numeric_limits<uint64_t>::max()));
    out.emplace_back("empty text", value(""));
    out.emplace_back("text", value("x"));
    out.emplace_back("not an image", value("http://127.0.0.1:9/not-an-image.txt"));
    out.emplace_back("file address", value("file:///etc/passwd"));
    // One word of 4000 letters offers no space to break a line at.
    out.emplace_back("long text", value(std::string(4000, 'w')));
    out.emplace_back("empty list", value(array{}));
    out.emplace_back("list of nulls", value(array{nullptr, nullptr}));
    out.emplace_back("mixed list", value(array{1, "a", array{}, object{}, nan, -inf, 1e308}));
    out.emplace_back("empty object", value(object{}));
    out.emplace_back("object", value(object{{"a", 1}}));
    return out;
}

object everyKey(const value& v)
{
    object o;
    for (const char* key : keys)
        o[key] = v;
    return o;
}

}  // namespace

class CardRobustnessTest : public QObject {
    Q_OBJECT
private slots:
    void hostilePayloads_data();
    void hostilePayloads();
    void defaultsSurviveWrongTypes();
};

void CardRobustnessTest::hostilePayloads_data()
{
    // clang-format off
    QTest::addColumn<QString>("kind");
    // The position in hostileValues(), not the value itself.
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("nested");
    const auto values = hostileValues();
    for (const char* kind : kinds)
        for (int i = 0; i < int(values.size()); ++i)
            for (bool nested : {false, true})
                QTest::addRow("%s %s%s", kind, values[std::size_t(i)].first, nested ? " nested" : "")
                    << QString::fromLatin1(kind) << i << nested;
    // clang-format on
}

void CardRobustnessTest::hostilePayloads()
{
    QFETCH(QString, kind);
    QFETCH(int, value);
    QFETCH(bool, nested);
    // The fetched int named value hides the alias for the JSON type, hence the full name here.
    const boost::json::value v = hostileValues()[std::size_t(value)].second;
    CardData card;
    card.kind = kind;
    card.payload = everyKey(v);
    if (nested) {
        // Lists of objects whose keys all hold the hostile value, at every list key.
        const object inner = everyKey(v);
        object series = inner;
        // A list where a chart expects numbers: two odd entries, then a plain 1.
        series["values"] = array{v, v, 1};
        for (const char* key : {"items", "series", "options", "stats", "sections", "rows", "columns", "attendees"})
            card.payload[key] = array{inner, series, v};
        card.payload["labels"] = array{v, v, v};
    }
    // A new card for each width, so no layout carries over from one to the next.
    for (int width : {1, 60, 560}) {
        const Built b = buildCard(card, {}, width);
        QVERIFY2(b.card, qPrintable(kind));
        const QImage shot = b.card->grab().toImage();
        // Grabbing a widget without any area gives a null image, so that is accepted only for an
        // empty size.
        QVERIFY(!shot.isNull() || b.card->size().isEmpty());
    }
}

void CardRobustnessTest::defaultsSurviveWrongTypes()
{
    // Wrong types fall back on the defaults of each kind.
    QCOMPARE(allTexts(buildCard(cardOf("progress", R"({"title": null, "percent": "x", "items": {}})")).card),
             QStringList{"Working…"});
    QCOMPARE(allTexts(buildCard(cardOf("html", R"({"title": null, "html": 5})")).card).first(),
             QStringLiteral("Preview"));
    QCOMPARE(allTexts(buildCard(cardOf("map", R"({"lat": [1], "lon": {}, "label": null})")).card),
             QStringList{"Unknown place"});
    QCOMPARE(allTexts(buildCard(cardOf("chart", R"({"series": "x", "type": 5})")).card), QStringList{"No data"});
    // The size is the exception here: a list is not dropped but shown as its JSON text.
    QCOMPARE(allTexts(buildCard(cardOf("file", R"({"name": null, "size": [1]})")).card), (QStringList{"File", "[1]"}));
    QCOMPARE(allTexts(buildCard(cardOf("report", R"({"title": null, "sections": 3, "stats": "x"})")).card),
             QStringList{"Report"});
}

LUMAQ_TEST(CardRobustnessTest)
#include "tst_card_robustness.moc"
