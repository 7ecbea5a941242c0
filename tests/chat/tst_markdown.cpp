// The answer's Markdown: cut into units while it streams, it must look exactly like the whole
// text rendered at once (numbering, spacing, code, tables), and only the last unit may be
// built again as text arrives.

#include "test_registry.h"
#include "widgets/chat/markdown_document.h"
#include "widgets/chat/markdown_parse.h"
#include "widgets/chat/markdown_view.h"
#include "widgets/chat/text_block.h"

#include <QApplication>
#include <QClipboard>
#include <QToolButton>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>

namespace {

QString visible(QString text)
{
    text.replace(QChar::LineSeparator, QStringLiteral("⏎"));
    return text;
}

QString runs(const QTextBlock& block)
{
    QStringList out;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment f = it.fragment();
        const QTextCharFormat cf = f.charFormat();
        QString tag;
        if (cf.fontWeight() >= QFont::Bold)
            tag += u'b';
        if (cf.fontItalic())
            tag += u'i';
        if (cf.fontUnderline())
            tag += u'u';
        if (cf.fontStrikeOut())
            tag += u's';
        if (cf.fontFixedPitch())
            tag += u'm';
        if (cf.isAnchor())
            tag += QStringLiteral("a(") + cf.anchorHref() + u')';
        if (cf.isImageFormat())
            tag += QStringLiteral("img(") + cf.toImageFormat().name() + u')';
        out << tag + u'[' + visible(f.text()) + u']';
    }
    return out.join(QString());
}

QString blockLine(const QTextBlock& b)
{
    const QTextBlockFormat bf = b.blockFormat();
    QStringList parts;
    parts << QStringLiteral("m=%1").arg(bf.topMargin());
    if (bf.headingLevel())
        parts << QStringLiteral("h%1").arg(bf.headingLevel());
    if (const int q = bf.intProperty(QTextFormat::BlockQuoteLevel))
        parts << QStringLiteral("quote%1").arg(q);
    if (const QTextList* list = b.textList()) {
        const QString ordered = MarkdownDocument::orderedMarker(b);
        parts << QStringLiteral("list%1:%2")
                     .arg(list->format().indent())
                     .arg(ordered.isEmpty() ? QString::number(int(list->format().style())) : ordered);
    }
    if (bf.indent())
        parts << QStringLiteral("indent%1").arg(bf.indent());
    if (bf.hasProperty(QTextFormat::BlockMarker))
        parts << QStringLiteral("task%1").arg(int(bf.marker()));
    if (bf.hasProperty(QTextFormat::BlockCodeLanguage)) {
        // Code is compared by its text, as a code view shows it.
        parts << QStringLiteral("code:") + bf.stringProperty(QTextFormat::BlockCodeLanguage) << visible(b.text());
        return parts.join(u' ');
    }
    if (bf.hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth))
        parts << QStringLiteral("rule");
    if (bf.alignment() & (Qt::AlignHCenter | Qt::AlignRight))
        parts << QStringLiteral("align%1").arg(int(bf.alignment()));
    parts << QStringLiteral("lh%1").arg(bf.lineHeight());
    parts << runs(b);
    return parts.join(u' ');
}

void dumpFrame(QTextFrame* frame, QStringList& out)
{
    for (auto it = frame->begin(); !it.atEnd(); ++it) {
        if (QTextFrame* child = it.currentFrame()) {
            auto* table = qobject_cast<QTextTable*>(child);
            if (!table) {
                dumpFrame(child, out);
                continue;
            }
            out << QStringLiteral("table %1x%2 m=%3")
                       .arg(table->rows())
                       .arg(table->columns())
                       .arg(table->format().topMargin());
            for (int r = 0; r < table->rows(); ++r)
                for (int c = 0; c < table->columns(); ++c) {
                    const QTextTableCell cell = table->cellAt(r, c);
                    for (QTextBlock b = cell.begin().currentBlock();
                         b.isValid() && b.position() < cell.lastPosition() + 1; b = b.next())
                        out << QStringLiteral("  cell %1,%2 ").arg(r).arg(c) + blockLine(b);
                }
            continue;
        }
        const QTextBlock b = it.currentBlock();
        // Qt keeps an empty block around every frame, which the renderer gives no height, and
        // an empty document still has its first block, which the renderer never touched.
        const QTextBlockFormat bf = b.blockFormat();
        if (bf.lineHeightType() == QTextBlockFormat::FixedHeight && bf.lineHeight() == 0)
            continue;
        if (b.text().isEmpty() && bf.lineHeight() == 0 &&
            !bf.hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth))
            continue;
        out << blockLine(b);
    }
}

QStringList dumpWhole(const QString& markdown)
{
    QTextDocument doc;
    MarkdownDocument::render(&doc, markdown, MarkdownStyle{});
    QStringList out;
    dumpFrame(doc.rootFrame(), out);
    return out;
}

QStringList dumpView(const MarkdownView& view)
{
    QStringList out;
    for (int i = 0; i < view.unitCount(); ++i) {
        if (QTextDocument* doc = view.unitDocument(i)) {
            dumpFrame(doc->rootFrame(), out);
            continue;
        }
        auto* code = qobject_cast<CodeBlockView*>(view.unitWidget(i));
        QString text = code->code();
        text.replace(u'\n', QChar::LineSeparator);
        out << QStringLiteral("m=%1 code:%2 %3").arg(view.unitGapAbove(i)).arg(code->language(), visible(text));
    }
    return out;
}

// The text as a stream brings it: in pieces of a few characters, cut anywhere.
QStringList pieces(const QString& text, int size)
{
    QStringList out;
    for (qsizetype at = 0; at < text.size(); at += size)
        out << text.mid(at, size);
    return out;
}

// A table of `rows` body rows with a paragraph after it: long enough to be cut into parts.
QString longTable(int rows)
{
    QString out = QStringLiteral("Figures:\n\n| Item | Amount | Note |\n|:---|---:|---|\n");
    for (int i = 0; i < rows; ++i)
        out += QStringLiteral("| item %1 | %2 | note about %1 |\n").arg(i).arg(i * 17);
    return out + QStringLiteral("\nAfter the table.");
}

const char* kShapes[][2] = {
    {"paragraphs", "First paragraph with **bold** and *italic*.\n\nSecond one,\nwrapped softly.\n\nThird."},
    {"paragraphs that start with a space", " One opens with a space.\n\n  Two with two.\n\n   Three with three."},
    {"tight bullet list", "- alpha\n- beta with `code`\n- gamma\n- delta"},
    {"loose bullet list", "* alpha\n\n* beta\n\n* gamma"},
    {"list that turns loose late", "- one\n- two\n\n- three"},
    {"numbered list from 3", "3. three\n4. four\n5. five"},
    {"numbered list with parentheses", "1) one\n2) two"},
    {"numbered list broken by code", "1. step one\n\n```sh\nrun it\n```\n\n2. step two\n3. step three"},
    {"nested lists", "1. outer\n   - inner a\n   - inner b\n2. second\n   1. deep\n   2. deeper"},
    {"item with a second paragraph", "- first\n\n  more of first\n- second"},
    {"task list", "- [ ] todo\n- [x] done"},
    {"list after a paragraph", "Steps:\n- a\n- b\n\nAfter."},
    {"fenced code", "Intro\n\n```python\ndef f(x):\n    return x\n```\n\nOutro"},
    {"tilde fence and blank lines", "~~~\nline one\n\n\nline four\n~~~"},
    {"indented code", "Text\n\n    indented code\n    more\n\nText again"},
    {"code fence left open", "Look:\n\n```js\nlet a = 1;\nlet b"},
    {"code inside a list item", "1. install\n   ```bash\n   pip install x\n   ```\n2. run"},
    {"table", "| Name | Qty | Price |\n|:-----|:---:|------:|\n| tea | 2 | 3.50 |\n| cake | 1 | 4 |\n\nTotal below."},
    {"table at the start and end", "| a | b |\n|---|---|\n| 1 | 2 |"},
    {"long table in parts", nullptr},
    {"quote with a list", "> quoted\n> - item\n> - item two\n\nplain"},
    {"headings", "# Title\nIntro under it.\n\n## Part\n\nBody.\n\n### Small"},
    {"setext heading", "Title\n=====\n\ntext"},
    {"rule", "above\n\n---\n\nbelow"},
    {"hard breaks and entities", "line one  \nline two\\\nline three &amp; &copy; &#65; &bogus;"},
    {"links and pictures", "See [the site](https://example.com \"Title\") and https://auto.example.org and "
                           "![logo](https://example.com/a.png)."},
    {"lazy continuation", "> quote\ncontinued lazily\n\n- item\ncontinued too"},
};

}  // namespace

class MarkdownTest : public QObject {
    Q_OBJECT
private slots:
    void streamedUnitsLookLikeTheWholeText_data();
    void streamedUnitsLookLikeTheWholeText();
    void streamedUnitsKeepTheHeightsOfAFreshView_data();
    void streamedUnitsKeepTheHeightsOfAFreshView();
    void orderedListsShowTheirOwnNumbers_data();
    void orderedListsShowTheirOwnNumbers();
    void onlyTheLastUnitIsBuiltAgain_data();
    void onlyTheLastUnitIsBuiltAgain();
    void everyCodeBlockHasItsCorner_data();
    void everyCodeBlockHasItsCorner();
    void growingCodeKeepsItsView();
    void longTableBuildsOnlyItsLastPart();
    void unitsFollowTheWholeParse();
    void plainTextAgreesWithQtsReader_data();
    void plainTextAgreesWithQtsReader();
    void entities_data();
    void entities();
    void longParagraphComesInPiecesThatJoinUp_data();
    void longParagraphComesInPiecesThatJoinUp();
};

void MarkdownTest::streamedUnitsLookLikeTheWholeText_data()
{
    // clang-format off
    QTest::addColumn<QString>("markdown");
    QTest::addColumn<int>("piece");
    for (const auto& shape : kShapes) {
        const QString text = shape[1] ? QString::fromUtf8(shape[1]) : longTable(30);
        QTest::newRow(QByteArray(shape[0]).append(" / 1").constData()) << text << 1;
        QTest::newRow(QByteArray(shape[0]).append(" / 7").constData()) << text << 7;
    }
    // clang-format on
}

void MarkdownTest::streamedUnitsLookLikeTheWholeText()
{
    QFETCH(QString, markdown);
    QFETCH(int, piece);
    MarkdownView view;
    view.resize(600, 400);
    QString shown;
    // After every piece the units must render what the text so far renders as one document.
    for (const QString& p : pieces(markdown, piece)) {
        shown += p;
        view.setMarkdown(shown);
        const QStringList split = dumpView(view);
        const QStringList whole = dumpWhole(shown);
        if (split != whole)
            qWarning().noquote() << "after" << shown.size() << "characters:\nsplit:\n " << split.join(u"\n ")
                                 << "\nwhole:\n " << whole.join(u"\n ");
        QCOMPARE(split, whole);
    }
}

void MarkdownTest::streamedUnitsKeepTheHeightsOfAFreshView_data()
{
    // clang-format off
    QTest::addColumn<QString>("markdown");
    for (const auto& shape : kShapes)
        QTest::newRow(shape[0]) << (shape[1] ? QString::fromUtf8(shape[1]) : longTable(30));
    // clang-format on
}

void MarkdownTest::streamedUnitsKeepTheHeightsOfAFreshView()
{
    QFETCH(QString, markdown);
    // A unit is laid out once, at the width it is built for, and grows from there; what it
    // measures must be what a view that never streamed measures, at that width and at another.
    MarkdownView view;
    view.resize(520, 400);
    QString shown;
    for (const QString& p : pieces(markdown, 5)) {
        shown += p;
        view.setMarkdown(shown);
        MarkdownView fresh;
        fresh.setMarkdown(shown);
        QCOMPARE(view.heightForWidth(520), fresh.heightForWidth(520));
        for (int i = 0; i < view.unitCount(); ++i)
            QCOMPARE(view.unitWidget(i)->height(), view.unitWidget(i)->heightForWidth(520));
    }
    MarkdownView fresh;
    fresh.setMarkdown(shown);
    QCOMPARE(view.heightForWidth(300), fresh.heightForWidth(300));
    view.resize(300, 400);
    QCOMPARE(view.heightForWidth(300), fresh.heightForWidth(300));
}

void MarkdownTest::orderedListsShowTheirOwnNumbers_data()
{
    // clang-format off
    QTest::addColumn<QString>("markdown");
    QTest::addColumn<QStringList>("markers");
    QTest::newRow("from one") << QStringLiteral("1. a\n2. b\n3. c") << QStringList{"1.", "2.", "3."};
    QTest::newRow("from three") << QStringLiteral("3. a\n7. b") << QStringList{"3.", "4."};
    QTest::newRow("continued after code")
        << QStringLiteral("1. a\n\n```\nx\n```\n\n2. b\n3. c") << QStringList{"1.", "2.", "3."};
    // (A nested list may start at 5 only after a blank line: otherwise it would interrupt a
    // paragraph, which only a list starting at 1 may do.)
    QTest::newRow("nested") << QStringLiteral("2. a\n\n   5. x\n   6. y\n3. b") << QStringList{"2.", "5.", "6.", "3."};
    QTest::newRow("parenthesis") << QStringLiteral("9) a\n10) b") << QStringList{"9)", "10)"};
    // clang-format on
}

void MarkdownTest::orderedListsShowTheirOwnNumbers()
{
    QFETCH(QString, markdown);
    QFETCH(QStringList, markers);
    auto markersOf = [](QTextDocument* doc) {
        QStringList out;
        for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
            if (const QString m = MarkdownDocument::orderedMarker(b); !m.isEmpty())
                out << m;
        return out;
    };
    QTextDocument whole;
    MarkdownDocument::render(&whole, markdown, MarkdownStyle{});
    QCOMPARE(markersOf(&whole), markers);
    MarkdownView view;
    view.setMarkdown(markdown);
    QStringList split;
    for (int i = 0; i < view.unitCount(); ++i)
        if (QTextDocument* doc = view.unitDocument(i))
            split << markersOf(doc);
    QCOMPARE(split, markers);
}

void MarkdownTest::onlyTheLastUnitIsBuiltAgain_data()
{
    // clang-format off
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("separator");
    QTest::newRow("bullet list") << QStringLiteral("- point %1 about the plan") << QStringLiteral("\n");
    QTest::newRow("numbered list") << QStringLiteral("%1. step of the plan") << QStringLiteral("\n");
    QTest::newRow("paragraphs that start with a space")
        << QStringLiteral(" Paragraph %1 of the plan.") << QStringLiteral("\n\n");
    // clang-format on
}

void MarkdownTest::onlyTheLastUnitIsBuiltAgain()
{
    QFETCH(QString, item);
    QFETCH(QString, separator);
    MarkdownView view;
    view.resize(600, 400);
    QString text;
    constexpr int items = 40;
    int updates = 0;
    QList<QTextDocument*> firstDocuments;
    for (int i = 1; i <= items; ++i) {
        const QStringList words = item.arg(i).split(u' ');
        for (int w = 0; w < words.size(); ++w) {
            text += (w ? QStringLiteral(" ") : (i > 1 ? separator : QString())) + words[w];
            view.setMarkdown(text);
            ++updates;
        }
        if (i == 3)
            for (int u = 0; u < 2; ++u)
                firstDocuments << view.unitDocument(u);
    }
    QCOMPARE(view.unitCount(), items);
    // One document per update for the unit that grows, plus at most one more when a unit is
    // finished by the next one starting: never the whole answer again.
    QVERIFY2(view.documentsBuilt() <= updates + items, qPrintable(QString::number(view.documentsBuilt())));
    // Finished units kept their documents.
    QCOMPARE(view.unitDocument(0), firstDocuments[0]);
    QCOMPARE(view.unitDocument(1), firstDocuments[1]);
    QCOMPARE(dumpView(view), dumpWhole(text));
}

void MarkdownTest::everyCodeBlockHasItsCorner_data()
{
    // clang-format off
    QTest::addColumn<QString>("markdown");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("language");
    QTest::newRow("backtick fence") << QStringLiteral("Run:\n\n```sh\nmake all\n```\n") << QStringLiteral("make all")
                                    << QStringLiteral("sh");
    QTest::newRow("tilde fence") << QStringLiteral("~~~ python extra\nx = 1\n~~~") << QStringLiteral("x = 1")
                                 << QStringLiteral("python");
    QTest::newRow("indented") << QStringLiteral("Run:\n\n    make all\n      --jobs 3\n\nThen wait.")
                              << QStringLiteral("make all\n  --jobs 3") << QString();
    QTest::newRow("indented after a list") << QStringLiteral("- one\n- two\n\nThen:\n\n    code here")
                                           << QStringLiteral("code here") << QString();
    // clang-format on
}

void MarkdownTest::everyCodeBlockHasItsCorner()
{
    // Fenced or indented, a code block is the code view with its language and copy button, and
    // the button copies exactly the code.
    QFETCH(QString, markdown);
    QFETCH(QString, code);
    QFETCH(QString, language);
    QWidget window;
    MarkdownView view(&window);
    view.setMarkdown(markdown);
    window.resize(500, 400);
    view.resize(500, view.heightForWidth(500));
    window.show();
    auto* block = view.findChild<CodeBlockView*>();
    QVERIFY(block);
    QCOMPARE(block->code(), code);
    QCOMPARE(block->language(), language);
    QVERIFY(block->copyButton()->isVisibleTo(&window));
    QCOMPARE(block->copyButton()->toolTip(), QStringLiteral("Copy code"));
    QApplication::clipboard()->clear();
    QTest::mouseClick(block->copyButton(), Qt::LeftButton);
    QCOMPARE(QApplication::clipboard()->text(), code);
    // Nothing of the code is left in the prose around it.
    QCOMPARE(view.findChildren<CodeBlockView*>().size(), 1);
    for (int i = 0; i < view.unitCount(); ++i)
        if (QTextDocument* doc = view.unitDocument(i))
            QVERIFY2(!doc->toPlainText().contains(code.section(u'\n', 0, 0)), qPrintable(doc->toPlainText()));
}

void MarkdownTest::growingCodeKeepsItsView()
{
    MarkdownView view;
    view.resize(600, 400);
    QString text = QStringLiteral("Code:\n\n```cpp\n");
    view.setMarkdown(text);
    QWidget* code = nullptr;
    for (int i = 0; i < 50; ++i) {
        text += QStringLiteral("int v%1 = %1;\n").arg(i);
        view.setMarkdown(text);
        QCOMPARE(view.unitCount(), 2);
        if (!code)
            code = view.unitWidget(1);
        QCOMPARE(view.unitWidget(1), code);
    }
    auto* block = qobject_cast<CodeBlockView*>(code);
    QVERIFY(block);
    QCOMPARE(block->language(), QStringLiteral("cpp"));
    QVERIFY(block->code().endsWith(QStringLiteral("int v49 = 49;")));
    QCOMPARE(block->code().count(u'\n'), 49);
    // The closing fence and what follows leave the code as it is.
    text += QStringLiteral("```\n\nDone.");
    view.setMarkdown(text);
    QCOMPARE(view.unitCount(), 3);
    QCOMPARE(view.unitWidget(1), code);
    QCOMPARE(view.documentsBuilt(), 2);  // "Code:" once, "Done." once
}

void MarkdownTest::longTableBuildsOnlyItsLastPart()
{
    MarkdownView view;
    view.resize(600, 400);
    const QStringList lines = longTable(60).split(u'\n');
    QString text;
    int updates = 0;
    for (const QString& line : lines) {
        text += line + u'\n';
        view.setMarkdown(text);
        ++updates;
    }
    // "Figures:", the table's parts of kRowsPerPart rows, "After the table."
    constexpr int rowsPerPart = MarkdownTable::kRowsPerPart;
    const int parts = (60 + rowsPerPart - 1) / rowsPerPart;
    QCOMPARE(view.unitCount(), parts + 2);
    // Each row builds the last part again; the first part once more when the table turns long.
    QVERIFY2(view.documentsBuilt() <= updates + parts + 3, qPrintable(QString::number(view.documentsBuilt())));
    // The parts line up: one set of column widths, and no gap between them.
    QList<QTextLength> widths;
    for (int i = 1; i <= parts; ++i) {
        auto* table = qobject_cast<QTextTable*>(view.unitDocument(i)->rootFrame()->childFrames().value(0));
        QVERIFY(table);
        QCOMPARE(table->columns(), 3);
        QCOMPARE(table->rows(), i == 1 ? rowsPerPart + 1 : qMin(rowsPerPart, 60 - (i - 1) * rowsPerPart));
        if (i == 1)
            widths = table->format().columnWidthConstraints();
        QCOMPARE(table->format().columnWidthConstraints(), widths);
        QCOMPARE(table->format().topMargin(), i == 1 ? 10.0 : 0.0);
    }
    QCOMPARE(widths.size(), 3);
    QCOMPARE(dumpView(view), dumpWhole(text));
}

void MarkdownTest::unitsFollowTheWholeParse()
{
    // Fences, kinds and languages of the units; an open fence runs to the end.
    MarkdownParse parse;
    parse.parse(QStringLiteral("a\n\n```py\nx = 1\n\n```\nb\n~~~\nopen"));
    const auto& units = parse.units();
    QCOMPARE(units.size(), size_t(4));
    QCOMPARE(units[0].kind, MarkdownUnit::Prose);
    QCOMPARE(units[1].kind, MarkdownUnit::Code);
    QCOMPARE(parse.code(units[1]), QStringLiteral("x = 1\n"));
    QCOMPARE(parse.language(units[1]), QStringLiteral("py"));
    QCOMPARE(parse.code(units[3]), QStringLiteral("open"));

    // Items of a top-level list are units with their place; nested items are not.
    parse.parse(QStringLiteral("Intro\n\n4. a\n   - x\n   - y\n5. b\n\nafter\n\n    indented code\n"));
    QCOMPARE(parse.units().size(), size_t(5));
    QCOMPARE(parse.units()[1].itemIndex, 0);
    QCOMPARE(parse.units()[2].itemIndex, 1);
    QCOMPARE(parse.events()[size_t(parse.units()[2].listEvent)].number, 4u);
    QCOMPARE(parse.units()[4].kind, MarkdownUnit::Code);
    QCOMPARE(parse.code(parse.units()[4]), QStringLiteral("indented code"));

    // A unit's key changes with its own text and with its list's tightness, not with the
    // units after it.
    parse.parse(QStringLiteral("- a\n- b"));
    const quint64 a = parse.units()[0].key;
    parse.parse(QStringLiteral("- a\n- b, longer"));
    QCOMPARE(parse.units()[0].key, a);
    parse.parse(QStringLiteral("- a\n- b\n\n- c"));
    QVERIFY(parse.units()[0].key != a);
}

void MarkdownTest::plainTextAgreesWithQtsReader_data()
{
    // clang-format off
    QTest::addColumn<QString>("markdown");
    QTest::newRow("paragraphs") << QStringLiteral("One **two** three.\n\nFour *five*.");
    QTest::newRow("list") << QStringLiteral("- a\n- b `c`\n  - d");
    QTest::newRow("quote") << QStringLiteral("> quoted text\n> more");
    QTest::newRow("heading") << QStringLiteral("## Head\n\nbody");
    QTest::newRow("link") << QStringLiteral("[label](https://example.com) after");
    QTest::newRow("strike and underline") << QStringLiteral("~~gone~~ and _under_");
    // clang-format on
}

void MarkdownTest::plainTextAgreesWithQtsReader()
{
    QFETCH(QString, markdown);
    QTextDocument ours;
    MarkdownDocument::render(&ours, markdown, MarkdownStyle{});
    QTextDocument qts;
    qts.setMarkdown(markdown, QTextDocument::MarkdownFeatures(QTextDocument::MarkdownDialectGitHub |
                                                              QTextDocument::MarkdownNoHTML));
    QCOMPARE(ours.toPlainText(), qts.toPlainText());
}

void MarkdownTest::entities_data()
{
    // clang-format off
    QTest::addColumn<QString>("entity");
    QTest::addColumn<QString>("text");
    QTest::newRow("named") << QStringLiteral("&amp;") << QStringLiteral("&");
    QTest::newRow("named, not ASCII") << QStringLiteral("&eacute;") << QStringLiteral("é");
    QTest::newRow("decimal") << QStringLiteral("&#65;") << QStringLiteral("A");
    QTest::newRow("hex beyond the BMP") << QStringLiteral("&#x1F600;") << QStringLiteral("😀");
    QTest::newRow("zero") << QStringLiteral("&#0;") << QStringLiteral("\uFFFD");
    QTest::newRow("surrogate") << QStringLiteral("&#xD800;") << QStringLiteral("\uFFFD");
    QTest::newRow("too large") << QStringLiteral("&#x110000;") << QStringLiteral("\uFFFD");
    QTest::newRow("unknown name") << QStringLiteral("&nosuchthing;") << QStringLiteral("&nosuchthing;");
    // clang-format on
}

void MarkdownTest::entities()
{
    QFETCH(QString, entity);
    QFETCH(QString, text);
    QCOMPARE(MarkdownParse::decodeEntity(entity.toUtf8()), text);
}

void MarkdownTest::longParagraphComesInPiecesThatJoinUp_data()
{
    QTest::addColumn<bool>("sentences");
    QTest::newRow("sentences") << true;
    QTest::newRow("no sentence ends") << false;
}

void MarkdownTest::longParagraphComesInPiecesThatJoinUp()
{
    // A paragraph of 100,000 characters is cut into pieces laid out one by one: each is one
    // block, the later ones with no space above, and together they hold the paragraph's text
    // with nothing added (the time it takes is a benchmark's figure: bench_chat_view large).
    QFETCH(bool, sentences);
    QString text;
    for (int i = 0; text.size() < 100'000; ++i)
        text += i % 7 == 0                 ? QStringLiteral("**bold** ")
                : i % 11 == 0              ? QStringLiteral("`code` ")
                : sentences && i % 13 == 0 ? QStringLiteral("end. ")
                                           : QStringLiteral("word ");
    const QString whole = QString(text).remove(QStringLiteral("**")).remove(u'`').trimmed();
    MarkdownView view;
    view.resize(700, 400);
    view.setMarkdown(text);
    QVERIFY(view.unitCount() >= 100'000 / MarkdownView::kPieceBytes - 2);
    QString joined;
    for (int i = 0; i < view.unitCount(); ++i) {
        QTextDocument* doc = view.unitDocument(i);
        QVERIFY(doc);
        QCOMPARE(doc->blockCount(), 1);
        if (i > 0)
            QCOMPARE(doc->begin().blockFormat().topMargin(), 0.0);
        joined += doc->toPlainText();
    }
    QCOMPARE(joined, whole);
    QCOMPARE(view.plainText(), whole);
    QVERIFY(view.heightForWidth(700) > 1000);

    // Selecting all of it gives the paragraph as it is, pieces not laid out included.
    SelectionHub::markRegion(&view);
    view.setShownBand(0, 6000);
    view.show();
    QApplication::processEvents();
    QVERIFY(view.unitsLaidOut() >= 2);
    QVERIFY(view.unitsLaidOut() < view.unitCount());
    auto* first = qobject_cast<TextBlock*>(view.unitWidget(0));
    QVERIFY(first);
    SelectionHub::instance().selectAll(first);
    QCOMPARE(SelectionHub::instance().text(), whole);
    SelectionHub::instance().clear();

    // Streamed, the pieces already cut keep their documents: only the last one is built again.
    MarkdownView streamed;
    streamed.resize(700, 400);
    QTextDocument* kept = nullptr;
    for (qsizetype at = 0; at < text.size(); at += 997) {
        streamed.setMarkdown(text.left(at + 997));
        if (!kept && streamed.unitCount() >= 3)
            kept = streamed.unitDocument(0);
    }
    QVERIFY(kept);
    QCOMPARE(streamed.unitDocument(0), kept);
    QCOMPARE(streamed.unitCount(), view.unitCount());
    QCOMPARE(streamed.plainText(), whole);
}

LUMAQ_TEST(MarkdownTest)
#include "tst_markdown.moc"
