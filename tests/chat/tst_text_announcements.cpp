// What a screen reader hears of the answer's text, heard on the accessibility bus: a streaming
// answer grows quietly (what came, a few times a second at most, never a new name), a rewrite of
// text already shown tells only the characters that changed, what a view shows as it appears is
// no change, and headings and list items read with their level and their number or bullet.
// The bus is there only on a real display with accessibility on: the class runs on a private
// display (LUMAQ_DESKTOP_TEST).

#include "atspi_listener.h"
#include "test_registry.h"

#include "widgets/chat/markdown_view.h"
#include "widgets/chat/text_block.h"

#include <QTest>
#include <QTimer>
#include <QWindow>

namespace {

const QString kInsert = QStringLiteral("object:text-changed:insert");
const QString kTextChanged = QStringLiteral("object:text-changed");
const QString kRenamed = QStringLiteral("object:property-change:accessible-name");

// A shown window holding one Markdown view.
struct Scene {
    QWidget window;
    MarkdownView* view;

    Scene() : view(new MarkdownView(&window))
    {
        window.resize(600, 400);
        view->resize(560, 360);
        window.show();
    }
    // Shows `markdown`, and gives the text block of unit `index` once it shows and the teller has
    // had its turn with it.
    TextBlock* show(const QString& markdown, int index = 0)
    {
        view->setMarkdown(markdown);
        return shownBlock(index);
    }
    TextBlock* shownBlock(int index)
    {
        TextBlock* block = nullptr;
        const bool shown = QTest::qWaitFor([&] {
            block = index < view->unitCount() ? qobject_cast<TextBlock*>(view->unitWidget(index)) : nullptr;
            return block && block->isVisible() && window.windowHandle() && window.windowHandle()->isExposed();
        });
        TextBlock::tellWaitingChanges();
        return shown ? block : nullptr;
    }
};

// The text changes heard from `path`, one line each: "insert 10 ' grows'".
QStringList textChanges(const AtSpiListener& reader, const QString& path = QString())
{
    QStringList out;
    for (const AtSpiEvent& e : reader.events(kTextChanged))
        if (path.isEmpty() || e.path == path)
            out << QStringLiteral("%1 %2 '%3'").arg(e.kind.section(u':', -1)).arg(e.detail1).arg(e.text);
    return out;
}

int renames(const AtSpiListener& reader, const QString& path)
{
    int n = 0;
    for (const AtSpiEvent& e : reader.events(kRenamed))
        n += e.path == path ? 1 : 0;
    return n;
}

}  // namespace

class TextAnnouncementTest : public QObject {
    Q_OBJECT
private slots:
    // A paragraph that streams in for a second and a half, a word every 10 ms: what came reaches
    // the bus a few times a second, each insertion where the one before ended, and the text
    // reads whole at the end; its name never changes.
    void aStreamingAnswerGrowsQuietly()
    {
        Scene scene;
        AtSpiListener reader;
        ATSPI_LISTEN(reader);
        QString text = QStringLiteral("The");
        TextBlock* block = scene.show(text);
        QVERIFY(block);
        const QString path = AtSpiListener::pathOf(block);
        const QStringList words = QStringLiteral("a plan grows by one word at a time until it is done").split(u' ');
        QTimer tokens;
        tokens.setInterval(10);
        int sent = 0;
        connect(&tokens, &QTimer::timeout, this, [&] {
            text += u' ' + words.at(sent % words.size());
            scene.view->setMarkdown(text);
            if (++sent == 150)
                tokens.stop();
        });
        tokens.start();
        QTRY_VERIFY_WITH_TIMEOUT(!tokens.isActive(), 20'000);
        QVERIFY2(reader.waitFor([&](const AtSpiEvent& e) {
            return e.path == path && e.kind == kInsert && e.detail1 + e.detail2 == text.size();
        }),
                 qPrintable(reader.heard(kTextChanged)));
        QCOMPARE(reader.waitForText(path), std::optional<QString>(text));

        int end = -1;
        for (const AtSpiEvent& e : reader.events(kTextChanged)) {
            QVERIFY2(e.path == path && e.kind == kInsert && (end < 0 || e.detail1 == end),
                     qPrintable(reader.heard(kTextChanged)));
            QCOMPARE(e.text, text.mid(e.detail1, e.detail2));
            end = e.detail1 + e.detail2;
        }
        // Two a second as the teller goes; one or two more where the bus hands them over late.
        QVERIFY2(reader.eventsPerSecond(kTextChanged) <= 4, qPrintable(reader.heard(kTextChanged)));
        QCOMPARE(renames(reader, path), 0);
    }

    // Markdown that is rewritten as more of it comes: only the characters that changed are told,
    // and the name stays.
    void aRewriteTellsWhatChanged_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QStringList>("told");
        // clang-format off
        QTest::newRow("more text") << "The answer" << "The answer grows" << QStringList{"insert 10 ' grows'"};
        QTest::newRow("emphasis closed") << "See *this" << "See *this*" << QStringList{"delete 4 '*'"};
        QTest::newRow("a link closed") << "Read [the guide" << "Read [the guide](https://example.com)" << QStringList{"delete 5 '['"};
        QTest::newRow("a word taken back") << "The answer is yes, surely" << "The answer is no, surely" << QStringList{"delete 14 'yes'", "insert 14 'no'"};
        QTest::newRow("a list item's text") << "1. Pay" << "1. Pay the rent" << QStringList{"insert 6 ' the rent'"};
        // clang-format on
    }
    void aRewriteTellsWhatChanged()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(QStringList, told);
        Scene scene;
        AtSpiListener reader;
        ATSPI_LISTEN(reader);
        TextBlock* block = scene.show(before);
        QVERIFY(block);
        const QString path = AtSpiListener::pathOf(block);
        scene.view->setMarkdown(after);
        QCOMPARE(scene.view->unitWidget(0), block);
        TextBlock::tellWaitingChanges();
        QVERIFY2(reader.waitFor([&](const AtSpiEvent& e) { return e.path == path && e.kind.startsWith(kTextChanged); }),
                 qPrintable(reader.heard()));
        // The second of a delete and an insert is sent right after the first.
        QTRY_COMPARE(textChanges(reader, path), told);
        QCOMPARE(renames(reader, path), 0);
    }

    // A view made with its answer whole (a chat opened, a row scrolled into view) tells nothing of
    // it, nor a view shown anew after its text changed while it was hidden; a change after that
    // is told alone.
    void whatAppearsIsNoChange()
    {
        Scene scene;
        AtSpiListener reader;
        ATSPI_LISTEN(reader);
        const QString answer = QStringLiteral(
            "## Your week\n\nThree things stand out.\n\n1. Pay the rent\n2. Call the bank\n\n```\nx = 1\n```"
            "\n\nThat is all");
        QVERIFY(scene.show(answer));
        scene.view->hide();
        scene.view->setMarkdown(answer + QStringLiteral(" for now"));
        scene.view->show();
        TextBlock* last = scene.shownBlock(scene.view->unitCount() - 1);
        QVERIFY(last);

        scene.view->setMarkdown(answer + QStringLiteral(" for now, thanks"));
        TextBlock::tellWaitingChanges();
        QVERIFY2(reader.waitFor(kInsert), qPrintable(reader.heard()));
        QCOMPARE(textChanges(reader), QStringList{QStringLiteral("insert 19 ', thanks'")});
        QCOMPARE(reader.events(kInsert).front().path, AtSpiListener::pathOf(last));
    }

    // Read on the bus: a heading says its level, a list item starts with its number or bullet.
    void blocksReadWhatTheyAre_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("text");
        // clang-format off
        QTest::newRow("a heading") << "## Your week" << "heading" << "Heading level 2" << "Your week";
        QTest::newRow("a title") << "# Plan" << "heading" << "Heading level 1" << "Plan";
        QTest::newRow("a paragraph") << "Three things stand out." << "label" << "" << "Three things stand out.";
        QTest::newRow("a numbered item") << "1. Pay the rent\n2. Call the bank" << "list item" << "" << "1. Pay the rent";
        QTest::newRow("a list counting from 7") << "7) Seventh\n8) Eighth" << "list item" << "" << "7) Seventh";
        QTest::newRow("a bullet") << "- Milk\n- Eggs" << "list item" << "" << "\u2022 Milk";
        QTest::newRow("a task done") << "- [x] Paid\n- [ ] Unpaid" << "list item" << "" << "\u2611 Paid";
        QTest::newRow("a task to do") << "- [ ] Unpaid\n- [x] Paid" << "list item" << "" << "\u2610 Unpaid";
        QTest::newRow("a nested list") << "- Food\n  1. Rice\n  2. Dal" << "list item" << "" << "\u2022 Food\n1. Rice\n2. Dal";
        // clang-format on
    }
    void blocksReadWhatTheyAre()
    {
        QFETCH(QString, markdown);
        QFETCH(QString, role);
        QFETCH(QString, description);
        QFETCH(QString, text);
        Scene scene;
        AtSpiListener reader;
        ATSPI_LISTEN(reader);
        TextBlock* block = scene.show(markdown);
        QVERIFY(block);
        const QString path = AtSpiListener::pathOf(block);
        const AtSpiObject read = reader.waitForObject(path);
        QVERIFY2(read.read, qPrintable(read.toString()));
        QCOMPARE(read.role, role);
        QCOMPARE(read.description, description);
        QCOMPARE(reader.waitForText(path), std::optional<QString>(text));
    }
};

LUMAQ_DESKTOP_TEST(TextAnnouncementTest)

#include "tst_text_announcements.moc"
