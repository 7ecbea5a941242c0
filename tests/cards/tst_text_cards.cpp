/*
 * Feeds JSON payloads to the card renderer and checks the widgets that come out: their texts,
 * icons, geometry and, for one table, painted pixels. A test wraps a kind and its payload with
 * cardOf, then either calls buildCard to get the card widget or puts the payload in a CardView,
 * which also tells whether the fallback drawing was used. Widgets are then looked up by type or by
 * object name ("kv", "footer", "itemText" and so on), so those names are part of what the renderer
 * must keep. The test class has no fields, so its slots can run alone or in any order.
 */
#include "card_test_support.h"
#include "test_registry.h"
#include "widgets/cards/card_frame.h"
#include "widgets/cards/card_view.h"
#include "widgets/cards/show/card_document.h"
#include "widgets/cards/show/text_cards.h"
#include "widgets/theme/theme.h"

#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>

// The kinds the renderer draws from text (facts, comparison, checklist, summary, e-mail draft,
// event), built from payloads as a run sends them, and the key/value view they share rows with.

using namespace ShowCards;

namespace {

// Label/value pairs of the rows shown, in order.
QList<QPair<QString, QString>> rowsOf(const QWidget* card)
{
    // Finds rows at any depth below the given widget by the object name "kv", so it serves both a
    // bare card and a whole CardView. Hidden rows are left out. Each visible row must hold a
    // kvLabel and a kvValue, because both lookups are dereferenced unchecked.
    QList<QPair<QString, QString>> out;
    for (const QWidget* row : card->findChildren<QWidget*>(QStringLiteral("kv"))) {
        // Visibility is asked relative to the card, so a row counts as shown even when the card
        // itself is not on screen; only hiding the row, or something between it and the card,
        // drops it.
        if (!row->isVisibleTo(card))
            continue;
        out.append({row->findChild<QLabel*>(QStringLiteral("kvLabel"))->text(),
                    row->findChild<QLabel*>(QStringLiteral("kvValue"))->text()});
    }
    return out;
}

// The kind icon of the title row, when one is drawn.
std::optional<Icon> titleIcon(const QWidget* card)
{
    // Gives nullopt in three cases: the widget is not a CardFrame, its title is hidden, or the
    // title row has no icon. A caller that must tell these apart has to check the frame and the
    // title itself.
    auto* frame = qobject_cast<const CardFrame*>(card);
    if (!frame || !frame->titleLabel()->isVisibleTo(card))
        return std::nullopt;
    // Only direct children of the title label's parent are searched, so icons nested deeper in the
    // card are not mistaken for the kind icon. The loop returns at the first hit.
    for (auto* icon : frame->titleLabel()->parentWidget()->findChildren<IconView*>(Qt::FindDirectChildrenOnly))
        return icon->icon();
    return std::nullopt;
}

}  // namespace

// Qt Test runs each private slot as a test; a slot ending in _data runs before its namesake and
// supplies the rows that QFETCH reads there.
class TextCardsTest : public QObject {
    Q_OBJECT
private slots:
    void eachKindIsDrawnWithItsIcon_data();
    void eachKindIsDrawnWithItsIcon();
    void facts();
    void factRowsThatShowNothing();
    void comparisonTable();
    void comparisonHighlightOutOfRange_data();
    void comparisonHighlightOutOfRange();
    void comparisonScrollsSideways();
    void checklist();
    void summaryRendersMarkdownInertly();
    void emailDraft();
    void emailDraftWithoutHeaders();
    void eventCard_data();
    void eventCard();
    void keyValueViewSkipsEmptyTexts();
    void askCardsTitleRow();
};

void TextCardsTest::eachKindIsDrawnWithItsIcon_data()
{
    // clang-format off
    QTest::addColumn<QString>("kind");
    // The enum travels through the table as an int and is cast back to Icon where it is compared.
    QTest::addColumn<int>("glyph");
    QTest::newRow("facts") << "facts" << int(Icon::FactCheck);
    QTest::newRow("comparison") << "comparison" << int(Icon::Table);
    QTest::newRow("checklist") << "checklist" << int(Icon::Checklist);
    QTest::newRow("summary") << "summary" << int(Icon::Summary);
    QTest::newRow("email_draft") << "email_draft" << int(Icon::Mail);
    QTest::newRow("event") << "event" << int(Icon::CalendarEvent);
    // clang-format on
}

void TextCardsTest::eachKindIsDrawnWithItsIcon()
{
    QFETCH(QString, kind);
    QFETCH(int, glyph);
    CardView view(cardOf(kind, R"({"title": "Heading"})"), CardEnv{});
    // A kind without a renderer of its own would also produce a body, so this has to be ruled out
    // before the frame is examined. The kind is printed on failure.
    QVERIFY2(!view.fallback(), qPrintable(kind));
    auto* frame = qobject_cast<CardFrame*>(view.body());
    QVERIFY(frame);
    view.show();
    QCOMPARE(frame->titleLabel()->text(), QStringLiteral("Heading"));
    QCOMPARE(titleIcon(frame), std::optional<Icon>(Icon(glyph)));
    // With no title the body is still a CardFrame, but its title label is hidden rather than shown
    // empty.
    CardView untitled(cardOf(kind, R"({})"), CardEnv{});
    untitled.show();
    QVERIFY(!qobject_cast<CardFrame*>(untitled.body())->titleLabel()->isVisibleTo(&untitled));
}

void TextCardsTest::facts()
{
    // The rows use three shapes: a two-element list, an object with "label", and an object with
    // "key" in its place. The number 3.5 must come out as the text "3.5", and the order of the
    // payload must be kept.
    const Built b = buildCard(cardOf("facts", R"({
        "title": "Your HDFC savings account",
        "rows": [["Balance", "₹1,24,500"], {"label": "Interest rate", "value": 3.5},
                 {"key": "Branch", "value": "Koramangala"}, ["Nominee", "Asha Rao"]],
        "footer": "As of 31 March"})"));
    QCOMPARE(
        rowsOf(b.card),
        (QList<QPair<QString, QString>>{
            {"Balance", "₹1,24,500"}, {"Interest rate", "3.5"}, {"Branch", "Koramangala"}, {"Nominee", "Asha Rao"}}));
    // The wide layout: a 150-wide label column and the value in medium weight.
    auto* label = b.card->findChild<QLabel*>(QStringLiteral("kvLabel"));
    auto* value = b.card->findChild<QLabel*>(QStringLiteral("kvValue"));
    QCOMPARE(label->width(), 150);
    QCOMPARE(value->font().weight(), QFont::Medium);
    QCOMPARE(textColor(label), tokens().subtleText);
    auto* footer = b.card->findChild<QLabel*>(QStringLiteral("footer"));
    QVERIFY(footer);
    QCOMPARE(footer->text(), QStringLiteral("As of 31 March"));
    QCOMPARE(footer->font().pixelSize(), 12);
    // The label's parent is the row that holds it, so this places the footer below that row.
    QVERIFY(footer->geometry().top() >= label->parentWidget()->geometry().bottom());
}

void TextCardsTest::factRowsThatShowNothing()
{
    // A one-element list has an empty value, so neither it nor its label shows; an empty list,
    // a text and a number are not rows at all; an object without "value" shows nothing either.
    const Built b = buildCard(cardOf("facts", R"({"rows": [["Lonely"], [], "loose text", 7,
        {"label": "No value"}, {"value": "No label"}, ["Kept", ""], ["Shown", "yes"]]})"));
    // Eight entries go in and two come out. The value decides: "Kept" has an empty value and is
    // dropped, while the entry that has only a value stays, with an empty label.
    QCOMPARE(rowsOf(b.card), (QList<QPair<QString, QString>>{{"", "No label"}, {"Shown", "yes"}}));
    // Without a "footer" key the label is not created at all, which is stricter than being hidden.
    QVERIFY(!b.card->findChild<QLabel*>(QStringLiteral("footer")));
}

void TextCardsTest::comparisonTable()
{
    // One row is a list, one is an object without "Data", and one is a list with four elements for
    // three columns. All three must count as rows.
    const Built b = buildCard(cardOf("comparison", R"({
        "title": "Phone plans",
        "columns": ["Plan", "Data", "Price"],
        "rows": [["Basic", "5 GB", 199], {"Plan": "Plus", "Price": 399}, ["Max", "Unlimited", 699, "extra"]],
        "highlight": 1.9})"));
    auto* table = b.card->findChild<ComparisonTable*>();
    QVERIFY(table);
    QCOMPARE(table->columns(), (QStringList{"Plan", "Data", "Price"}));
    QCOMPARE(table->rowCount(), 3);
    QCOMPARE(table->cell(0, 2), QStringLiteral("199"));
    // An object row is read by column name; a missing column is an empty cell.
    QCOMPARE(table->cell(1, 0), QStringLiteral("Plus"));
    QCOMPARE(table->cell(1, 1), QString());
    QCOMPARE(table->cell(1, 2), QStringLiteral("399"));
    // Elements past the last column are not shown.
    QCOMPARE(table->cell(2, 3), QString());
    // The whole part of "highlight" names the row.
    QCOMPARE(table->highlighted(), std::optional<int>(1));

    // The highlighted row is tinted with the accent at 10 %, the others are not.
    QImage shot(table->size(), QImage::Format_ARGB32);
    // A new QImage has undefined content, so it is filled first; the untinted rows are later
    // compared with exactly this colour.
    shot.fill(tokens().surface);
    // As the card draws it: without a background of its own, over the card's surface.
    table->render(&shot, QPoint(), QRegion(), QWidget::DrawChildren);
    auto blend = [](QColor over, qreal alpha, QColor under) {
        return QColor::fromRgbF(over.redF() * alpha + under.redF() * (1 - alpha),
                                over.greenF() * alpha + under.greenF() * (1 - alpha),
                                over.blueF() * alpha + under.blueF() * (1 - alpha));
    };
    // Each channel is a tenth of the accent plus nine tenths of the surface: an accent value of
    // 200 over a surface value of 100 would give 110.
    const QColor expected = blend(tokens().accent, 0.10, tokens().surface);
    // The header takes 38 pixels and each row 34, so y = 38 + 34 + 4 = 76 lies four pixels into
    // row 1. A change to either height in the table moves the samples and must be repeated here.
    const QColor tinted = shot.pixelColor(table->width() - 2, 38 + 34 + 4);
    // Two steps of difference per channel are allowed, since blending while painting may round
    // differently from the floating-point formula.
    QVERIFY2(std::abs(tinted.red() - expected.red()) <= 2 && std::abs(tinted.green() - expected.green()) <= 2 &&
                 std::abs(tinted.blue() - expected.blue()) <= 2,
             qPrintable(tinted.name() + u' ' + expected.name()));
    // Rows 0 and 2 are sampled at y = 42 and y = 110. The match is exact because nothing may be
    // painted over the fill there.
    QCOMPARE(shot.pixelColor(table->width() - 2, 38 + 4), tokens().surface);
    QCOMPARE(shot.pixelColor(table->width() - 2, 38 + 2 * 34 + 4), tokens().surface);
}

void TextCardsTest::comparisonHighlightOutOfRange_data()
{
    // clang-format off
    QTest::addColumn<QString>("highlight");
    // The table has two rows, so the valid indexes are 0 and 1.
    QTest::newRow("past the rows") << "5";
    QTest::newRow("negative") << "-1";
    // The inner quotes make this a JSON string. As a number, 1 would be a valid row, so the case
    // shows that texts are not converted.
    QTest::newRow("a text") << "\"1\"";
    QTest::newRow("absent") << "null";
    // clang-format on
}

void TextCardsTest::comparisonHighlightOutOfRange()
{
    QFETCH(QString, highlight);
    // The value is pasted into the payload as raw JSON, so a data row must hold a complete JSON
    // literal, quotes included.
    const QString json =
        QStringLiteral(R"({"columns": ["A"], "rows": [["x"], ["y"]], "highlight": %1})").arg(highlight);
    const Built b = buildCard(cardOf("comparison", json.toUtf8().constData()));
    QCOMPARE(b.card->findChild<ComparisonTable*>()->highlighted(), std::nullopt);
}

void TextCardsTest::comparisonScrollsSideways()
{
    // Six columns with long cells at a width of 320 leave the table more than it can fit, which
    // forces the sideways scrolling.
    const Built narrow = buildCard(cardOf("comparison", R"({
        "columns": ["Flight", "Departs", "Arrives", "Stops", "Aircraft", "Fare with one checked bag"],
        "rows": [["6E 2131", "06:10 Bengaluru (BLR) Terminal 1", "08:55 Delhi (DEL) Terminal 2", "Non-stop",
                  "Airbus A321neo", "₹6,430 including taxes and the convenience fee"]]})"),
                                   {}, 320);
    auto* scroll = narrow.card->findChild<SideScroller*>();
    QVERIFY(scroll);
    // The table keeps the width its columns need instead of being squeezed into the viewport.
    QVERIFY(scroll->widget()->width() > scroll->viewport()->width());
    QVERIFY(scroll->horizontalScrollBar()->maximum() > 0);
    // The strip is as high as the table and its scroll bar: nothing scrolls up and down.
    QCOMPARE(scroll->verticalScrollBar()->maximum(), 0);
    QCOMPARE(scroll->heightForWidth(scroll->width()),
             scroll->widget()->height() + scroll->horizontalScrollBar()->sizeHint().height());

    const Built wide = buildCard(cardOf("comparison", R"({"columns": ["A", "B"], "rows": [["1", "2"]]})"));
    auto* fits = wide.card->findChild<SideScroller*>();
    QCOMPARE(fits->horizontalScrollBar()->maximum(), 0);
    // With nothing to scroll, no room is reserved for a scroll bar: the height is that of the
    // table alone, unlike the narrow case above.
    QCOMPARE(fits->heightForWidth(fits->width()), fits->widget()->height());
}

void TextCardsTest::checklist()
{
    const Built b = buildCard(cardOf("checklist", R"({
        "title": "Before you fly",
        "items": [{"done": true, "text": "Web check-in", "note": "Seat 14C"},
                  {"done": "yes", "title": "Print the boarding pass"},
                  "Carry the PAN card",
                  {"done": false}]})"));
    // The state of an item is its row's object name, and the pattern matches both names while its
    // anchors keep out longer ones. The indexes below rely on the rows being found in item order.
    const QList<QWidget*> rows = b.card->findChildren<QWidget*>(QRegularExpression(QStringLiteral("^(un)?checked$")));
    // The last item has no text but still gets a row; its text is checked to be empty further
    // down.
    QCOMPARE(rows.size(), 4);
    QCOMPARE(rows[0]->objectName(), QStringLiteral("checked"));
    // Only the JSON true ticks an item.
    QCOMPARE(rows[1]->objectName(), QStringLiteral("unchecked"));
    QCOMPARE(rows[2]->objectName(), QStringLiteral("unchecked"));
    auto mark = [](QWidget* row) { return row->findChild<IconView*>(); };
    QCOMPARE(mark(rows[0])->icon(), Icon::CheckCircleFilled);
    // The role is a pointer to a member of LumaqTokens, so this checks which token is used, not a
    // colour value of the current theme.
    QCOMPARE(mark(rows[0])->role(), &LumaqTokens::success);
    QCOMPARE(mark(rows[0])->width(), 18);
    QCOMPARE(mark(rows[2])->icon(), Icon::Circle);
    QCOMPARE(mark(rows[2])->role(), &LumaqTokens::subtleText);
    auto text = [](QWidget* row) { return row->findChild<QLabel*>(QStringLiteral("itemText"))->text(); };
    QCOMPARE(text(rows[0]), QStringLiteral("Web check-in"));
    // This item has no "text", so its "title" is used.
    QCOMPARE(text(rows[1]), QStringLiteral("Print the boarding pass"));
    QCOMPARE(text(rows[2]), QStringLiteral("Carry the PAN card"));
    QCOMPARE(text(rows[3]), QString());
    auto* note = rows[0]->findChild<QLabel*>(QStringLiteral("itemNote"));
    QVERIFY(note);
    QCOMPARE(note->text(), QStringLiteral("Seat 14C"));
    QCOMPARE(textColor(note), tokens().subtleText);
    QVERIFY(!rows[1]->findChild<QLabel*>(QStringLiteral("itemNote")));
}

void TextCardsTest::summaryRendersMarkdownInertly()
{
    // The delimiter "json" is needed because the payload contains a closing parenthesis followed
    // by a quote, which would end a plain raw string early. The \n sequences reach the JSON parser
    // as escapes and become line breaks there.
    const Built b = buildCard(cardOf("summary", R"json({
        "title": "What changed this month",
        "body": "Spending fell **12%**.\n\n- Food: ₹18,200\n- Travel: ₹4,100\n\n[Details](https://example.com/d) <b>raw</b> ![x](https://example.com/x.png)"})json"));
    auto* body = b.card->findChild<CardDocument*>(QStringLiteral("summaryBody"));
    QVERIFY(body);
    const QString shown = body->plainText();
    QVERIFY(shown.contains(QStringLiteral("Spending fell 12%.")));
    // The list in the payload uses dashes, so an asterisk left over could only come from
    // unrendered bold marks.
    QVERIFY(!shown.contains(u'*'));
    QVERIFY(shown.contains(QStringLiteral("Food: ₹18,200")));
    // Raw HTML stays text; the link is shown but nothing takes a click.
    QVERIFY(shown.contains(QStringLiteral("<b>raw</b>")));
    QVERIFY(shown.contains(QStringLiteral("Details")));
    QCOMPARE(body->focusPolicy(), Qt::NoFocus);
    // The formatted body must be taller than 45 pixels at a width of 500, while the one-word body
    // below must stay under 40 at the same width.
    QVERIFY(body->heightForWidth(500) > 3 * 15);
    // Shrink-wrapped: a short summary is as high as its one line.
    const Built small = buildCard(cardOf("summary", R"({"body": "Done."})"));
    auto* one = small.card->findChild<CardDocument*>();
    QVERIFY(one->heightForWidth(500) < 40);
    // Without a body the card draws an empty text.
    const Built empty = buildCard(cardOf("summary", R"({"title": "T"})"));
    QCOMPARE(empty.card->findChild<CardDocument*>()->plainText(), QString());
}

void TextCardsTest::emailDraft()
{
    const Built b = buildCard(cardOf("email_draft", R"({
        "title": "Reply to Priya",
        "to": "priya.sharma@example.com",
        "subject": "Re: Rent for April",
        "body": "Hi Priya,\n\nI transferred ₹32,000 this morning; the reference is UTR 4411.\n\nThanks,\nAnil"})"));
    // The labels "To" and "Subject" come from the card, not from the payload's lower-case keys,
    // and the title is not repeated as a row.
    QCOMPARE(rowsOf(b.card),
             (QList<QPair<QString, QString>>{{"To", "priya.sharma@example.com"}, {"Subject", "Re: Rent for April"}}));
    // The narrow layout: a 90-wide label column, the value in normal weight.
    QCOMPARE(b.card->findChild<QLabel*>(QStringLiteral("kvLabel"))->width(), 90);
    QCOMPARE(b.card->findChild<QLabel*>(QStringLiteral("kvValue"))->font().weight(), QFont::Normal);
    auto* body = b.card->findChild<CardDocument*>(QStringLiteral("emailBody"));
    QVERIFY(body);
    // The whole body, line breaks kept, nothing cut.
    QCOMPARE(
        body->plainText(),
        QStringLiteral("Hi Priya,\n\nI transferred ₹32,000 this morning; the reference is UTR 4411.\n\nThanks,\nAnil"));
    QVERIFY(body->geometry().top() > b.card->findChild<QWidget*>(QStringLiteral("kv"))->geometry().bottom());
}

void TextCardsTest::emailDraftWithoutHeaders()
{
    // An empty "to" and a missing "subject" are treated alike: neither gives a row.
    const Built b = buildCard(cardOf("email_draft", R"({"body": "Just the text", "to": ""})"));
    QVERIFY(rowsOf(b.card).isEmpty());
    QCOMPARE(b.card->findChild<CardDocument*>()->plainText(), QStringLiteral("Just the text"));
    // Even an empty payload yields a body document, so the lookup may be dereferenced.
    const Built bare = buildCard(cardOf("email_draft", R"({})"));
    QCOMPARE(bare.card->findChild<CardDocument*>()->plainText(), QString());
}

void TextCardsTest::eventCard_data()
{
    // clang-format off
    QTest::addColumn<QString>("json");
    // Labels and values alternate in one flat list, so each expected row takes two entries.
    QTest::addColumn<QStringList>("rows");
    // "start" is present but must not appear, because "when" wins over it. The attendees are
    // joined with a comma and a space into a single value.
    QTest::newRow("full") << R"({"title": "Dentist", "when": "Thu 10 Apr, 4:30 PM", "start": "ignored",
        "location": "Smile Clinic, Indiranagar", "attendees": ["Dr. Mehta", "You"]})"
                          << QStringList{"When", "Thu 10 Apr, 4:30 PM", "Where", "Smile Clinic, Indiranagar", "With",
                                         "Dr. Mehta, You"};
    // The timestamp is shown exactly as sent, without being parsed or reformatted.
    QTest::newRow("start stands in for when") << R"({"start": "2025-04-10T16:30:00+05:30"})"
                                              << QStringList{"When", "2025-04-10T16:30:00+05:30"};
    QTest::newRow("attendees as one text") << R"({"attendees": "The whole team"})"
                                           << QStringList{"With", "The whole team"};
    // An empty list and an empty text both give no row, so the expected list is empty.
    QTest::newRow("empty attendees") << R"({"attendees": [], "location": ""})" << QStringList{};
    // clang-format on
}

void TextCardsTest::eventCard()
{
    QFETCH(QString, json);
    QFETCH(QStringList, rows);
    const Built b = buildCard(cardOf("event", json.toUtf8().constData()));
    QStringList shown;
    // Flattens the pairs into the same alternating form as the data column, so a wrong order fails
    // as well as a wrong text.
    for (const auto& [label, value] : rowsOf(b.card))
        shown << label << value;
    QCOMPARE(shown, rows);
}

void TextCardsTest::keyValueViewSkipsEmptyTexts()
{
    // No renderer claims the kind "reading_stats", so the view falls back to listing the payload's
    // keys and values.
    CardView view(cardOf("reading_stats", R"({"title": "Stats", "note": "", "pages": 312, "tags": [], "gone": null,
                                              "by": "Asha"})"),
                  CardEnv{});
    view.show();
    QVERIFY(view.fallback());
    // The empty text, the empty list and the null are skipped, and 312 becomes a text. "pages"
    // comes before "by" as in the payload, so the keys must not be sorted on the way.
    QCOMPARE(rowsOf(&view), (QList<QPair<QString, QString>>{{"pages", "312"}, {"by", "Asha"}}));
    QCOMPARE(titleIcon(view.body()), std::nullopt);
}

void TextCardsTest::askCardsTitleRow()
{
    CardView secret(cardOf("secret_request", R"({"title": "Statement password", "issuer": "HDFC", "source_id": "s1"})"),
                    CardEnv{});
    secret.show();
    auto* frame = qobject_cast<CardFrame*>(secret.body());
    QVERIFY(frame);
    // The title must be seen to be visible first: titleIcon also gives nullopt for a hidden title,
    // and the check for a missing icon below would then prove nothing.
    QVERIFY(frame->titleLabel()->isVisibleTo(&secret));
    QCOMPARE(frame->titleLabel()->text(), QStringLiteral("Statement password"));
    QCOMPARE(titleIcon(frame), std::nullopt);

    // The title row and its icon do not depend on the form having fields.
    CardView form(cardOf("form", R"({"title": "Trip details", "fields": []})"), CardEnv{});
    form.show();
    QCOMPARE(titleIcon(form.body()), std::optional<Icon>(Icon::EditNote));
}

// Because the Q_OBJECT class is defined in a .cpp file, the moc output has to be included here,
// after the class definition.
LUMAQ_TEST(TextCardsTest)
#include "tst_text_cards.moc"
