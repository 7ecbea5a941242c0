// Line heights as drawn: an answer's paragraph, quote and code, a card's Markdown and plain body,
// a card's bulleted list (an item adds no space of its own) and a label at a half-pixel size
// stand their lines the type size times the factor apart (16 × 1.65 = 26.4), read from the text
// layout and from the painted pixels; no line's glyphs are cut at the text's edges (an emoji on
// the first line included), and a quote's rule runs beside all of its lines.

#include "api/json_read.h"
#include "chat_test_support.h"
#include "dev_server.h"
#include "line_pitch.h"
#include "test_registry.h"
#include "widgets/cards/card_kinds.h"
#include "widgets/cards/show/card_document.h"
#include "widgets/chat/markdown_view.h"
#include "widgets/chat/text_block.h"
#include "widgets/common/labels.h"

#include <QTest>

using namespace chattest;

namespace lineheights {

// The first line carries an emoji (taller than the letters); the others the same capitals, so
// their ink starts at the same height in every line.
const QStringList kLines =
    QStringList{QStringLiteral("\U0001F98A HHHH HHHH")} + QStringList(5, QStringLiteral("HHHH HHHH"));

QString joined(const QString& separator)
{
    return kLines.join(separator);
}

// The lines as an answer's Markdown: a paragraph (hard line breaks keep it one block), a quote
// or a code block.
QString answerMarkdown(const QString& kind)
{
    if (kind == u"code")
        return QStringLiteral("```\n") + joined(QStringLiteral("\n")) + QStringLiteral("\n```");
    if (kind == u"quote")
        return QStringLiteral("> ") + joined(QStringLiteral("\\\n> "));
    return joined(QStringLiteral("\\\n"));
}

// A card made by the cards' own factory in a host of a card's width.
struct HostedCard {
    std::unique_ptr<QWidget> host = std::make_unique<QWidget>();
    QWidget* card = nullptr;
};

HostedCard hostedCard(const QString& kind, const boost::json::object& payload)
{
    HostedCard h;
    CardData data;
    data.kind = kind;
    data.payload = payload;
    h.card = makeShowCard(data, {}, h.host.get());
    h.host->resize(560, h.card->heightForWidth(560));
    h.card->setGeometry(h.host->rect());
    h.host->show();
    QApplication::processEvents();
    return h;
}

}  // namespace lineheights

class LineHeightTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(m_server.start()); }
    void linesStandTheSizeTimesTheFactorApart_data();
    void linesStandTheSizeTimesTheFactorApart();

private:
    DevServer m_server;
};

void LineHeightTest::linesStandTheSizeTimesTheFactorApart_data()
{
    // clang-format off
    QTest::addColumn<QString>("text");
    QTest::addColumn<qreal>("size");
    QTest::addColumn<qreal>("factor");
    QTest::newRow("an answer's paragraph") << "answer" << 16.0 << 1.65;
    QTest::newRow("an answer's block quote") << "quote" << 16.0 << 1.65;
    QTest::newRow("an answer's code block") << "code" << 13.5 << 1.5;
    QTest::newRow("a summary card's Markdown") << "summary" << 14.5 << 1.55;
    QTest::newRow("a summary card's list") << "summary list" << 14.5 << 1.55;
    QTest::newRow("a report card's list") << "report list" << 14.5 << 1.55;
    QTest::newRow("an e-mail draft's body") << "email" << 14.0 << 1.5;
    QTest::newRow("a label at a half-pixel size") << "label" << 12.5 << 1.35;
    // clang-format on
}

void LineHeightTest::linesStandTheSizeTimesTheFactorApart()
{
    QFETCH(QString, text);
    QFETCH(qreal, size);
    QFETCH(qreal, factor);
    const qreal pitch = size * factor;

    // The text as the client shows it, and the document that lays it out (a label has none).
    std::optional<ChatHarness> chat;
    lineheights::HostedCard card;
    std::unique_ptr<ElidedLabel> label;
    QWidget* painted = nullptr;  // what draws the text and nothing else
    QTextDocument* document = nullptr;
    const bool quote = text == u"quote";
    if (text == u"answer" || quote || text == u"code") {
        chat.emplace(m_server);
        auto m = answer(lineheights::answerMarkdown(text));
        chat->setMessages({m});
        MessageRow* row = chat->row(m);
        QVERIFY(row);
        auto* view = row->findChild<MarkdownView*>();
        QVERIFY(view);
        QCOMPARE(view->unitCount(), 1);
        QWidget* unit = view->unitWidget(0);
        QVERIFY(unit);
        auto* block = text == u"code" ? unit->findChild<TextBlock*>() : qobject_cast<TextBlock*>(unit);
        QVERIFY(block);
        painted = block;
        document = block->document();
    } else if (text == u"summary list" || text == u"report list") {
        const QString body = QStringLiteral("- ") + lineheights::joined(QStringLiteral("\n- "));
        const boost::json::object section{{"body", JsonRead::toJsonString(body)}};
        card = text == u"summary list"
                   ? lineheights::hostedCard(QStringLiteral("summary"), {{"body", JsonRead::toJsonString(body)}})
                   : lineheights::hostedCard(QStringLiteral("report"), {{"sections", boost::json::array{section}}});
        if (auto* shown = card.card->findChild<ShowCards::CardDocument*>()) {
            painted = shown;
            document = shown->findChild<QTextDocument*>();
        } else {
            painted = card.card->findChild<QWidget*>(QStringLiteral("body"));  // a report's section
        }
        QVERIFY(painted);
    } else if (text == u"summary" || text == u"email") {
        const QString body = lineheights::joined(text == u"summary" ? QStringLiteral("\\\n") : QStringLiteral("\n"));
        card = lineheights::hostedCard(text == u"summary" ? QStringLiteral("summary") : QStringLiteral("email_draft"),
                                       {{"body", JsonRead::toJsonString(body)}});
        auto* shown = card.card->findChild<ShowCards::CardDocument*>();
        QVERIFY(shown);
        painted = shown;
        document = shown->findChild<QTextDocument*>();
        QVERIFY(document);
    } else {
        label = std::make_unique<ElidedLabel>(lineheights::joined(QStringLiteral("\n")), 0, &LumaqTokens::text, size);
        label->setLineHeight(factor);
        label->resize(400, label->heightForWidth(400));
        painted = label.get();
    }

    // The layout: every line after the first (whose emoji may place it otherwise) one pitch on.
    if (document) {
        const QList<qreal> tops = layoutLineTops(document);
        QCOMPARE(tops.size(), lineheights::kLines.size());
        for (int i = 2; i < tops.size(); ++i)
            QVERIFY2(qAbs(tops[i] - tops[i - 1] - pitch) < 0.1,
                     qPrintable(
                         QStringLiteral("lines %1 apart in the layout, not %2").arg(tops[i] - tops[i - 1]).arg(pitch)));
    }

    // The pixels: each line's capitals start a whole pitch below the line before, within a
    // pixel, and five lines take four pitches within a pixel (no rounding adds up).
    const QImage image = paintedAlone(painted);
    // A quote's text stands right of its rule.
    const int textLeft = quote ? 12 : 0;
    const QList<int> ink = inkTops(image, textLeft);
    QCOMPARE(ink.size(), lineheights::kLines.size());
    for (int i = 2; i < ink.size(); ++i)
        QVERIFY2(qAbs(ink[i] - ink[i - 1] - qRound(pitch)) <= 1,
                 qPrintable(QStringLiteral("lines %1 apart on screen, not %2").arg(ink[i] - ink[i - 1]).arg(pitch)));
    const int span = ink.last() - ink[1];
    QVERIFY2(qAbs(span - 4 * pitch) <= 1,
             qPrintable(QStringLiteral("four lines take %1 on screen, not %2").arg(span).arg(4 * pitch)));
    // Nothing is cut: the text's first and last rows are clear of ink.
    QVERIFY2(!rowHasInk(image, 0, textLeft), "the first line's glyphs are cut at the top");
    QVERIFY2(!rowHasInk(image, image.height() - 1, textLeft), "the last line's glyphs are cut at the bottom");
    if (quote) {
        const auto [ruleTop, ruleBottom] = inkRows(image, 0, textLeft - 1);
        const auto [textTop, textBottom] = inkRows(image, textLeft);
        QVERIFY2(ruleTop >= 0 && ruleTop <= textTop && ruleBottom >= textBottom,
                 qPrintable(QStringLiteral("the rule runs from %1 to %2 beside text from %3 to %4")
                                .arg(ruleTop)
                                .arg(ruleBottom)
                                .arg(textTop)
                                .arg(textBottom)));
    }
}

LUMAQ_TEST(LineHeightTest)
#include "tst_line_heights.moc"
