/*
 * Checks how SseParser turns a byte stream into events: which type and JSON a block gives, how a
 * text delta is carried without an object, and what becomes of blocks that are malformed, too deep
 * or too long. Data rows hold raw streams with the expected results; the test slots feed them
 * whole, cut in two or byte by byte, and the outcome must not depend on the cuts. feedUtf8 appends
 * to a vector the caller owns, so events read before an exception remain. A parser carries
 * unfinished text from one feed to the next, so runs start with a new one.
 */
#include "api/json_read.h"
#include "api/sse_parser.h"
#include "api/utf8_validator.h"
#include "test_registry.h"

#include <QTest>

namespace {
// Goes through json() rather than the data member, since a text delta leaves data empty and json()
// then builds the object from the content. The result is compact text with keys in the order they
// were inserted, so comparing it also checks key order.
QString dataText(const SseEvent& e)
{
    return QString::fromStdString(boost::json::serialize(e.json()));
}

// {"kind":"tree","node":[[…["leaf"]…]]}: an object that nests `depth` levels in all.
std::string nestedCard(int depth)
{
    // The outer object is itself one level, so the lists make up the rest: depth 3 gives two
    // lists, {"kind":"tree","node":[["leaf"]]}. The depth must be at least 1, as a negative count
    // would turn into a huge size_t in the string constructors.
    const int lists = depth - 1;
    return R"({"kind":"tree","node":)" + std::string(size_t(lists), '[') + R"("leaf")" +
           std::string(size_t(lists), ']') + "}";
}
}  // namespace

// Qt Test runs the private slots as tests and calls a slot ending in _data first, to get the rows
// for the slot of the same name without that ending. Renaming one of a pair without the other cuts
// the test off from its rows.
class SseParserTest : public QObject {
    Q_OBJECT
private slots:
    void blocks_data();
    void blocks();
    void textDeltas_data();
    void textDeltas();
    void blockSplitAcrossChunksWaitsForBlankLine();
    void everySplitPointGivesTheSameEvents();
    void crlfStreamFedByteByByte();
    void textAfterLastBlankLineIsDropped();
    void nonTextTypeFailsButKeepsEarlierEvents();
    void deepEvents_data();
    void deepEvents();
    void oversizedBlockIsSkippedAtEverySplit_data();
    void oversizedBlockIsSkippedAtEverySplit();
    void streamWithoutBlankLineStaysBounded();
};

void SseParserTest::blocks_data()
{
    // clang-format off
    QTest::addColumn<QString>("stream");
    // types and data run in parallel, one entry for each expected event, so two empty lists mean
    // that the stream must give no event at all.
    QTest::addColumn<QStringList>("types");
    QTest::addColumn<QStringList>("data");

    QTest::newRow("type from data") << "data: {\"type\":\"token\",\"content\":\"hi\"}\n\n"
                                    << QStringList{"token"} << QStringList{R"({"type":"token","content":"hi"})"};
    QTest::newRow("event line wins") << "event: step\ndata: {\"type\":\"other\"}\n\n"
                                     << QStringList{"step"} << QStringList{R"({"type":"other"})"};
    QTest::newRow("not json") << "data: hello there\n\n" << QStringList{"message"}
                              << QStringList{R"({"raw":"hello there"})"};
    // Valid JSON that is not an object gives an empty object, not a "raw" text, so the list itself
    // is not carried on.
    QTest::newRow("json list") << "data: [1,2]\n\n" << QStringList{"message"} << QStringList{"{}"};
    QTest::newRow("event only") << "event: end\n\n" << QStringList{"end"} << QStringList{"{}"};
    // Two comment lines form a block with neither type nor data, and such a block gives no event,
    // unlike the event line alone in the row before.
    QTest::newRow("comments only") << ": keep-alive\n: again\n\n" << QStringList{} << QStringList{};
    QTest::newRow("two data lines join") << "data: {\"a\":\ndata: 1}\n\n" << QStringList{"message"}
                                         << QStringList{R"({"a":1})"};
    // The empty line in the middle adds nothing: x, an empty text and y come out as x, one line
    // break, y, not two breaks.
    QTest::newRow("empty data line between") << "data: x\ndata:\ndata: y\n\n" << QStringList{"message"}
                                             << QStringList{R"({"raw":"x\ny"})"};
    QTest::newRow("empty data line first") << "data:\ndata: y\n\n" << QStringList{"message"}
                                           << QStringList{R"({"raw":"y"})"};
    QTest::newRow("leading spaces dropped") << "data:     {\"type\":\"t\"}\n\n" << QStringList{"t"}
                                            << QStringList{R"({"type":"t"})"};
    QTest::newRow("ignored fields") << "id: 4\nretry: 10\ndata\ndata: {\"type\":\"t\"}\n\n" << QStringList{"t"}
                                    << QStringList{R"({"type":"t"})"};
    QTest::newRow("crlf") << "event: a\r\ndata: {}\r\n\r\nevent: b\r\n\r\n" << QStringList{"a", "b"}
                          << QStringList{"{}", "{}"};
    // Line endings may be mixed within one block: the event line ends in CR LF and the blank line
    // is a bare LF. The CR must not end up in the type.
    QTest::newRow("lone cr at line end") << "event: a\r\n\n" << QStringList{"a"} << QStringList{"{}"};
    // An event line with only spaces still counts as given, so the type is the empty text and the
    // "token" in the data does not replace it.
    QTest::newRow("blank event name") << "event:   \ndata: {\"type\":\"token\"}\n\n" << QStringList{""}
                                      << QStringList{R"({"type":"token"})"};
    QTest::newRow("later event line replaces") << "event: a\nevent: b\n\n" << QStringList{"b"} << QStringList{"{}"};
    // A null type is treated as no type and gives "message"; a number there is an error, as
    // nonTextTypeFailsButKeepsEarlierEvents shows.
    QTest::newRow("null type") << "data: {\"type\":null}\n\n" << QStringList{"message"}
                               << QStringList{R"({"type":null})"};
    // Integers too long for the quick reading of flat objects go to the full parser.
    QTest::newRow("long integers") << "data: {\"a\":-922337203685477580,\"b\":9223372036854775807,"
                                      "\"c\":18446744073709551615,\"d\":6666666666666666666666666}\n\n"
                                   << QStringList{"message"}
                                   << QStringList{R"({"a":-922337203685477580,"b":9223372036854775807,)"
                                                  R"("c":18446744073709551615,"d":6.666666666666667E24})"};
    // Escapes in keys, texts and the type, read by the quick reader of flat objects (\u only by
    // the full parser): the same texts either way.
    QTest::newRow("escaped texts") << "data: {\"type\":\"to\\/ken\",\"content\":\"a\\\"b\\\\c\\nd\\/\"}\n\n"
                                   << QStringList{"to/ken"} << QStringList{R"({"type":"to/ken","content":"a\"b\\c\nd/"})"};
    // Four backslashes on the wire are two in the text. The quote after them ends the text, since
    // an even run of backslashes leaves it unescaped; a reader that looked at just the one
    // character before it would run on into the next key.
    QTest::newRow("escaped key, escapes only") << "data: {\"c\\/d\":\"\\\\\\\\\",\"type\":\"plain\"}\n\n"
                                               << QStringList{"plain"} << QStringList{R"({"c/d":"\\\\","type":"plain"})"};
    QTest::newRow("type key as \\u escape") << "data: {\"typ\\u0065\":\"deep\"}\n\n" << QStringList{"deep"}
                                             << QStringList{R"({"type":"deep"})"};
    // clang-format on
}

void SseParserTest::blocks()
{
    QFETCH(QString, stream);
    QFETCH(QStringList, types);
    QFETCH(QStringList, data);
    SseParser parser;
    const auto events = parser.feed(stream);
    QStringList gotTypes, gotData;
    for (const auto& e : events) {
        gotTypes << e.type;
        gotData << dataText(e);
    }
    QCOMPARE(gotTypes, types);
    QCOMPARE(gotData, data);
}

void SseParserTest::textDeltas_data()
{
    // clang-format off
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<bool>("delta");  // read as a text delta, without an object
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("json");

    QTest::newRow("type in data") << QByteArray("data: {\"type\":\"token\",\"content\":\"hi\"}\n\n")
                                  << true << "token" << R"({"type":"token","content":"hi"})";
    QTest::newRow("event line") << QByteArray("event: reasoning\ndata: {\"content\":\"hm\"}\n\n")
                                << true << "reasoning" << R"({"content":"hm"})";
    QTest::newRow("escapes") << QByteArray("data: {\"type\":\"token\",\"content\":\"a\\\"b\\\\c\\nd\\/e\\tf\\b\\f\\r\"}\n\n")
                             << true << "token" << R"({"type":"token","content":"a\"b\\c\nd/e\tf\b\f\r"})";
    QTest::newRow("multi-byte") << QByteArray("event: token\ndata: {\"content\":\"caf\xc3\xa9 \xe6\x9d\xb1 \xf0\x9f\x98\x80\"}\n\n")
                                << true << "token" << QString::fromUtf8("{\"content\":\"caf\xc3\xa9 \xe6\x9d\xb1 \xf0\x9f\x98\x80\"}");
    QTest::newRow("empty content") << QByteArray("data: {\"type\":\"token\",\"content\":\"\"}\n\n")
                                   << true << "token" << R"({"type":"token","content":""})";
    // Every other shape keeps its object.
    QTest::newRow("surrogate pair") << QByteArray("data: {\"type\":\"token\",\"content\":\"x\\ud83d\\ude00\"}\n\n")
                                    << false << "token" << QString::fromUtf8("{\"type\":\"token\",\"content\":\"x\xf0\x9f\x98\x80\"}");
    QTest::newRow("extra field") << QByteArray("data: {\"type\":\"token\",\"content\":\"x\",\"id\":3}\n\n")
                                 << false << "token" << R"({"type":"token","content":"x","id":3})";
    QTest::newRow("extra field, event line") << QByteArray("event: token\ndata: {\"content\":\"x\",\"final\":true}\n\n")
                                             << false << "token" << R"({"content":"x","final":true})";
    // A delta's object is rebuilt with the type first, so this key order can only be kept by
    // keeping the object.
    QTest::newRow("type after content") << QByteArray("data: {\"content\":\"x\",\"type\":\"token\"}\n\n")
                                        << false << "token" << R"({"content":"x","type":"token"})";
    QTest::newRow("type escaped") << QByteArray("data: {\"type\":\"tok\\u0065n\",\"content\":\"x\"}\n\n")
                                  << false << "token" << R"({"type":"token","content":"x"})";
    QTest::newRow("key escaped") << QByteArray("data: {\"type\":\"token\",\"cont\\u0065nt\":\"x\"}\n\n")
                                 << false << "token" << R"({"type":"token","content":"x"})";
    // The event line gives the type, while the data names another one. Content and type alone
    // could not bring "reasoning" back, so the object stays.
    QTest::newRow("type in data and event line") << QByteArray("event: token\ndata: {\"type\":\"reasoning\",\"content\":\"x\"}\n\n")
                                                 << false << "token" << R"({"type":"reasoning","content":"x"})";
    QTest::newRow("content not a text") << QByteArray("data: {\"type\":\"token\",\"content\":7}\n\n")
                                        << false << "token" << R"({"type":"token","content":7})";
    QTest::newRow("other type") << QByteArray("data: {\"type\":\"ack\",\"content\":\"x\"}\n\n")
                                << false << "ack" << R"({"type":"ack","content":"x"})";
    QTest::newRow("repeated content") << QByteArray("event: token\ndata: {\"content\":\"x\",\"content\":\"y\"}\n\n")
                                      << false << "token" << R"({"content":"y"})";
    // Near the back end's framings, but not byte for byte: read by the general path.
    QTest::newRow("space before brace") << QByteArray("data: {\"type\":\"token\",\"content\":\"x\" }\n\n")
                                        << true << "token" << R"({"type":"token","content":"x"})";
    QTest::newRow("comment after") << QByteArray("event: token\ndata: {\"content\":\"x\"}\n: ping\n\n")
                                   << true << "token" << R"({"content":"x"})";
    // Both lines belong to one block, and joined they are no single JSON value, so the whole text
    // goes under "raw" and its type is not used.
    QTest::newRow("second data line") << QByteArray("data: {\"type\":\"token\",\"content\":\"x\"}\ndata: {}\n\n")
                                      << false << "message" << R"({"raw":"{\"type\":\"token\",\"content\":\"x\"}\n{}"})";
    QTest::newRow("raw tab in content") << QByteArray("data: {\"type\":\"token\",\"content\":\"a\tb\"}\n\n")
                                        << false << "message" << R"({"raw":"{\"type\":\"token\",\"content\":\"a\tb\"}"})";
    // clang-format on
}

void SseParserTest::textDeltas()
{
    QFETCH(QByteArray, stream);
    QFETCH(bool, delta);
    QFETCH(QString, type);
    QFETCH(QString, json);
    // Fed whole and byte by byte (splitting every multi-byte character), checked as a run does.
    for (const qsizetype chunk : {stream.size(), qsizetype(1)}) {
        SseParser parser;
        Utf8Validator utf8;
        std::vector<SseEvent> got;
        for (qsizetype at = 0; at < stream.size(); at += chunk) {
            const QByteArrayView piece = QByteArrayView(stream).sliced(at, std::min(chunk, stream.size() - at));
            // The validator keeps its state between pieces, so the first bytes of a character fed
            // alone must pass here and be completed by later pieces.
            QVERIFY(utf8.feed(piece));
            parser.feedUtf8(piece, got);
        }
        QCOMPARE(got.size(), size_t(1));
        const SseEvent& e = got[0];
        QCOMPARE(e.type, type);
        QCOMPARE(e.content.has_value(), delta);
        QCOMPARE(dataText(e), json);
        if (delta) {
            // The content stands in for the object, so data has to stay empty; json() must still
            // give back the same object, with the type in it only if the data had it.
            QVERIFY(e.data.empty());
            QCOMPARE(QString::fromStdString(*e.content), JsonRead::text(e.json(), "content"));
        }
        // The block read on its own, line by line, gives the very same event.
        const auto alone = SseParser::parseBlock(std::string_view(stream.constData(), size_t(stream.size() - 2)));
        // The two bytes left off are the line end of the last line and the blank line, as every
        // row ends in \n\n.
        QVERIFY(alone);
        QCOMPARE(alone->type, e.type);
        QCOMPARE(alone->typeInData, e.typeInData);
        QCOMPARE(alone->content, e.content);
        QCOMPARE(dataText(*alone), json);
    }
}

void SseParserTest::blockSplitAcrossChunksWaitsForBlankLine()
{
    SseParser parser;
    // The first cut falls inside the field name and the second after a complete line. One line end
    // does not finish a block, so nothing may come out before the third piece brings the blank
    // line; its "event: end" stays pending.
    QVERIFY(parser.feed(QStringLiteral("event: step\nda")).empty());
    QVERIFY(parser.feed(QStringLiteral("ta: {\"tool\":\"web\"}\n")).empty());
    const auto events = parser.feed(QStringLiteral("\nevent: end"));
    QCOMPARE(events.size(), size_t(1));
    QCOMPARE(events[0].type, QStringLiteral("step"));
    QCOMPARE(JsonRead::text(events[0].json(), "tool"), QStringLiteral("web"));
}

void SseParserTest::everySplitPointGivesTheSameEvents()
{
    // Includes a CR LF pair and a multi-byte character that any split may cut.
    const QByteArray stream = "event: token\r\ndata: {\"content\":\"h\xc3\xa9llo \xf0\x9f\x98\x80\"}\r\n\r\n"
                              ": note\n\ndata: {\"type\":\"end\"}\n\n";
    SseParser whole;
    std::vector<SseEvent> expected;
    whole.feedUtf8(stream, expected);
    QCOMPARE(expected.size(), size_t(2));
    // Both pieces are non-empty at each cut. The block with just a comment gives no event, hence
    // two events from three blocks.
    for (qsizetype cut = 1; cut < stream.size(); ++cut) {
        SseParser parser;
        std::vector<SseEvent> got;
        parser.feedUtf8(QByteArrayView(stream).first(cut), got);
        parser.feedUtf8(QByteArrayView(stream).sliced(cut), got);
        QCOMPARE(got.size(), expected.size());
        for (size_t i = 0; i < got.size(); ++i) {
            QCOMPARE(got[i].type, expected[i].type);
            QCOMPARE(dataText(got[i]), dataText(expected[i]));
        }
    }
    QCOMPARE(JsonRead::text(expected[0].json(), "content"), QString::fromUtf8("h\xc3\xa9llo \xf0\x9f\x98\x80"));
}

void SseParserTest::crlfStreamFedByteByByte()
{
    // Every CR LF pair is split between two chunks here, blank lines included.
    const QByteArray stream = "event: a\r\ndata: {\"n\":1}\r\n\r\nevent: b\r\n\r\ndata: {\"type\":\"c\"}\r\n\r\n";
    SseParser parser;
    std::vector<SseEvent> got;
    // The view points at the loop variable, which is gone after this pass, so the parser has to
    // copy what it keeps.
    for (const char byte : stream)
        parser.feedUtf8(QByteArrayView(&byte, 1), got);
    QStringList types;
    for (const auto& e : got)
        types << e.type;
    QCOMPARE(types, (QStringList{"a", "b", "c"}));
    QCOMPARE(JsonRead::whole(got[0].json(), "n", 0), 1);
}

void SseParserTest::textAfterLastBlankLineIsDropped()
{
    SseParser parser;
    QCOMPARE(parser.feed(QStringLiteral("data: {\"type\":\"a\"}\n\ndata: {\"type\":\"b\"}\n")).size(), size_t(1));
    QVERIFY(parser.pendingBytes() > 0);
}

void SseParserTest::nonTextTypeFailsButKeepsEarlierEvents()
{
    SseParser parser;
    std::vector<SseEvent> out;
    const QByteArray stream = "data: {\"type\":\"token\"}\n\ndata: {\"type\":7}\n\ndata: {\"type\":\"late\"}\n\n";
    // The exception ends the feed at the second block: the "token" event is already in out, and
    // the "late" one does not come out.
    QVERIFY_THROWS_EXCEPTION(MalformedJson, parser.feedUtf8(stream, out));
    QCOMPARE(out.size(), size_t(1));
    QCOMPARE(out[0].type, QStringLiteral("token"));
}

// An event nests as deep as a real one may (far past the JSON parser's own default of 32) and
// keeps its type and data; past the limit it is refused out loud, never passed on as text.
void SseParserTest::deepEvents_data()
{
    // clang-format off
    QTest::addColumn<int>("depth");
    QTest::addColumn<bool>("kept");
    // nestedCard counts the object as a level, so this row is the object and 32 lists, and the
    // limit lies between 1000 and 1001 levels in all.
    QTest::newRow("33 levels") << 33 << true;
    QTest::newRow("1000 levels") << 1000 << true;
    QTest::newRow("1001 levels") << 1001 << false;
    // clang-format on
}

void SseParserTest::deepEvents()
{
    QFETCH(int, depth);
    QFETCH(bool, kept);
    const std::string json = nestedCard(depth);
    const QByteArray stream =
        QByteArray("data: {\"type\":\"token\"}\n\nevent: card\ndata: ") + QByteArray::fromStdString(json) + "\n\n";
    SseParser parser;
    std::vector<SseEvent> out;
    if (!kept) {
        QVERIFY_THROWS_EXCEPTION(JsonTooDeep, parser.feedUtf8(stream, out));
        QCOMPARE(out.size(), size_t(1));  // the events before it are delivered
        return;
    }
    parser.feedUtf8(stream, out);
    QCOMPARE(out.size(), size_t(2));
    QCOMPARE(out[1].type, QStringLiteral("card"));
    QVERIFY(!out[1].json().contains("raw"));
    QCOMPARE(boost::json::serialize(out[1].json()), json);
}

namespace {

// The types of the events, with a skipped block written as "cut".
QStringList typesOf(const std::vector<SseEvent>& events)
{
    QStringList out;
    for (const auto& e : events)
        out << (e.cutBytes ? QStringLiteral("cut") : e.type);
    return out;
}

}  // namespace

void SseParserTest::oversizedBlockIsSkippedAtEverySplit_data()
{
    // clang-format off
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<qsizetype>("cutBytes");  // 0: only checked to be past the limit
    const QByteArray big(200, 'x');
    // The count covers the whole skipped block with its blank line: 6 bytes for "data: ", 200 for
    // big and 2 line ends make 208.
    QTest::newRow("lf") << "data: {\"type\":\"a\"}\n\ndata: " + big + "\n\ndata: {\"type\":\"b\"}\n\n" << qsizetype(208);
    QTest::newRow("crlf") << "data: {\"type\":\"a\"}\r\n\r\nevent: e\r\ndata: " + big +
                                 "\r\n\r\ndata: {\"type\":\"b\"}\r\n\r\n"
                          << qsizetype(0);
    // CR CR LF does not make a blank line here, so both runs of big belong to one block and must
    // be reported as one cut, not two.
    QTest::newRow("lone cr inside") << "data: {\"type\":\"a\"}\n\ndata: " + big + "\r\r\n" + big +
                                           "\n\ndata: {\"type\":\"b\"}\n\n"
                                    << qsizetype(0);
    const QByteArray deltaHead = "data: {\"type\":\"token\",\"content\":\"";
    QTest::newRow("text delta") << "data: {\"type\":\"a\"}\n\n" + deltaHead + big + "\"}\n\ndata: {\"type\":\"b\"}\n\n"
                                << qsizetype(deltaHead.size() + 204);
    QTest::newRow("last block") << "data: {\"type\":\"a\"}\n\ndata: {\"type\":\"b\"}\n\ndata: " + big + "\n\n"
                                << qsizetype(208);
    // clang-format on
}

void SseParserTest::oversizedBlockIsSkippedAtEverySplit()
{
    QFETCH(QByteArray, stream);
    QFETCH(qsizetype, cutBytes);
    const qsizetype limit = 64;
    // Just the "last block" row ends in the long text, so the end of the stream tells where the
    // cut must stand among the events.
    const QStringList expected =
        stream.endsWith(QByteArray(200, 'x') + "\n\n") ? QStringList{"a", "b", "cut"} : QStringList{"a", "cut", "b"};
    const auto check = [&](const std::vector<SseEvent>& got) {
        QCOMPARE(typesOf(got), expected);
        for (const auto& e : got) {
            if (!e.cutBytes)
                continue;
            QVERIFY(e.type.isEmpty() && e.json().empty());
            if (cutBytes)
                QCOMPARE(e.cutBytes, cutBytes);
            else
                QVERIFY(e.cutBytes > limit);
        }
    };
    {
        SseParser parser(limit);
        std::vector<SseEvent> got;
        parser.feedUtf8(stream, got);
        check(got);
    }
    {
        SseParser parser(limit);
        std::vector<SseEvent> got;
        for (const char byte : stream) {
            parser.feedUtf8(QByteArrayView(&byte, 1), got);
            // Even inside a long block the parser holds at most the limit and the byte just fed,
            // 65 here, so it must drop text while it still waits for the blank line.
            QVERIFY(parser.pendingBytes() <= limit + 1);
        }
        check(got);
    }
    for (qsizetype cut = 1; cut < stream.size(); ++cut) {
        SseParser parser(limit);
        std::vector<SseEvent> got;
        parser.feedUtf8(QByteArrayView(stream).first(cut), got);
        parser.feedUtf8(QByteArrayView(stream).sliced(cut), got);
        check(got);
    }
}

void SseParserTest::streamWithoutBlankLineStaysBounded()
{
    // 8 MB in 4 KB pieces with no blank line: the parser keeps at most about one event's worth.
    const qsizetype limit = 64 * 1024;
    SseParser parser(limit);
    std::vector<SseEvent> got;
    parser.feedUtf8("data: ", got);
    const QByteArray piece(4096, 'x');
    qsizetype most = 0;
    for (int i = 0; i < 2048; ++i) {
        parser.feedUtf8(piece, got);
        most = std::max(most, parser.pendingBytes());
    }
    QVERIFY(got.empty());
    // The bound allows one piece on top of the limit: 65536 + 4096 = 69632 bytes, against more
    // than 8 million fed.
    QVERIFY2(most <= limit + piece.size(), qPrintable(QString::number(most)));
    parser.feedUtf8("\n\ndata: {\"type\":\"end\"}\n\n", got);
    QCOMPARE(typesOf(got), (QStringList{"cut", "end"}));
    // 6 for "data: ", 8388608 for the pieces and 2 line ends give 8388616, so dropped bytes are
    // still counted.
    QCOMPARE(got[0].cutBytes, qsizetype(6 + 2048 * 4096 + 2));
}

LUMAQ_TEST(SseParserTest)
#include "tst_sse_parser.moc"
