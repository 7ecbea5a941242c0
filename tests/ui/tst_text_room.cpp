#include "scene_check.h"
#include "test_registry.h"

#include "widgets/common/flow_layout.h"
#include "widgets/common/grow_with_lines.h"
#include "widgets/common/labels.h"
#include "widgets/common/tile_grid.h"
#include "widgets/theme/theme.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QAbstractTextDocumentLayout>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

namespace {
const QString kSummary =
    QStringLiteral("From your Gmail pri\u2026@gmail.com, ord\u2026@gmail.com \u00b7 6 months of mails "
                   "(1 Jul \u2192 17 Dec) \u00b7 248 purchases \u00b7 synced 5 min ago");

}  // namespace

// Wrapped text and the layouts around it: the text takes the room its line offers, and the room
// it is given is as high as the text needs at the width it gets.
class TextRoomTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        m_theme.setTransitionMs(0);
        m_theme.select(Brightness::Light, QStringLiteral("default"), false);
    }

    // In a wrapping run a text takes the line's width before it wraps: on one line where the line
    // holds it, else across the whole line, with what follows it under it.
    void flowTextTakesTheLineBeforeItWraps_data()
    {
        // clang-format off
        QTest::addColumn<bool>("elided");  // the kit's ElidedLabel, else a word-wrapped QLabel
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("oneLine");
        QTest::newRow("label, wide line") << true << 1270 << true;
        QTest::newRow("label, narrow line") << true << 500 << false;
        QTest::newRow("QLabel, wide line") << false << 1270 << true;
        QTest::newRow("QLabel, narrow line") << false << 500 << false;
        // clang-format on
    }
    void flowTextTakesTheLineBeforeItWraps()
    {
        QFETCH(bool, elided);
        QFETCH(int, width);
        QFETCH(bool, oneLine);
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        auto* run = new FlowBox(10, 6);
        QWidget* text = nullptr;
        if (elided) {
            text = new ElidedLabel(kSummary, 0, &LumaqTokens::text, 13);
        } else {
            auto* label = new QLabel(kSummary);
            label->setWordWrap(true);
            text = label;
        }
        auto* chip = new QPushButton(QStringLiteral("Get more history"));
        run->add(text);
        run->add(chip);
        column->addWidget(run);
        column->addStretch(1);
        window.resize(width, 400);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        SceneCheck::settleLayouts();
        const int single = text->heightForWidth(QWIDGETSIZE_MAX);
        if (oneLine) {
            QCOMPARE(text->height(), single);
            QVERIFY2(chip->geometry().center().y() < text->geometry().bottom(), "the chip went under the text");
        } else {
            QCOMPARE(text->width(), width);
            QVERIFY(text->height() > single);
            QVERIFY(chip->y() > text->geometry().bottom());
        }
        QCOMPARE(text->height(), text->heightForWidth(text->width()));
    }

    // Tiles put into a grid get their room, also when the grid's part of the page is made and
    // filled while the page shows (the overview's panel of what needs you).
    void tilesPutIntoAGridGetTheirRoom()
    {
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        column->addWidget(new QLabel(QStringLiteral("Your life")));
        column->addStretch(1);
        window.resize(600, 500);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        SceneCheck::settleLayouts();

        auto* panel = new QWidget(&window);
        auto* inPanel = new QVBoxLayout(panel);
        inPanel->addWidget(new QLabel(QStringLiteral("Needs you")));
        auto* box = new QWidget(panel);
        auto* grid = new TileGrid(
            box, [](int) { return 2; }, 10, 10);
        inPanel->addWidget(box);
        column->insertWidget(1, panel);
        for (int i = 0; i < 3; ++i) {
            auto* tile = new QWidget(box);
            tile->setFixedHeight(60);
            grid->addWidget(tile);
        }
        panel->show();
        SceneCheck::settleLayouts();
        QCOMPARE(box->height(), 60 + 10 + 60);

        // Emptied and filled again in one go, with one tile less.
        QList<QWidget*> kept;
        while (QLayoutItem* item = grid->takeAt(0)) {
            kept << item->widget();
            delete item;
        }
        delete kept.takeLast();
        for (QWidget* tile : kept)
            grid->addWidget(tile);
        SceneCheck::settleLayouts();
        QCOMPARE(box->height(), 60);
    }

    // A growing field follows its width: narrowed, its text wraps onto more lines and every one
    // of them shows.
    void aGrowingFieldFollowsItsWidth()
    {
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        auto* edit = new QPlainTextEdit;
        growWithLines(edit, 1, 8);
        edit->setPlainText(QStringLiteral("Big expenses coming up: the car's service in May, a wedding in June and "
                                          "the school fees for the next term, all in the same quarter"));
        column->addWidget(edit);
        column->addStretch(1);
        window.resize(900, 400);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        SceneCheck::settleLayouts();
        const int wide = edit->height();
        window.resize(260, 400);
        SceneCheck::settleLayouts();
        const int lines = shownLineCount(edit);
        QVERIFY(lines >= 3);
        QVERIFY(edit->height() > wide);
        QVERIFY2(edit->viewport()->height() >= lines * edit->fontMetrics().lineSpacing(),
                 qPrintable(QStringLiteral("%1 lines in %2 px").arg(lines).arg(edit->viewport()->height())));
    }

    // Typed into until it grows, a growing field shows its first line again: the lines it
    // scrolled by while it was one line short are all in view once it is tall enough.
    void aGrowingFieldShowsEveryLineItHolds()
    {
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        auto* edit = new QPlainTextEdit;
        growWithLines(edit, 3, 6);
        column->addWidget(edit);
        column->addStretch(1);
        window.resize(420, 400);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        edit->setFocus();
        QTest::keyClicks(edit, QStringLiteral("Big expenses coming up: the car service in May, a wedding in June and "
                                              "the school fees for the next term."));
        QTest::keyClick(edit, Qt::Key_Return);
        QTest::keyClicks(edit, QStringLiteral("And a new laptop."));
        QTest::keyClick(edit, Qt::Key_Return);
        QTest::keyClicks(edit, QStringLiteral("Maybe."));
        SceneCheck::settleLayouts();
        const int lines = shownLineCount(edit);
        QVERIFY(lines >= 4 && lines <= 6);
        // QPlainTextEdit lets a line scroll off unless the text area holds its lines, the margin
        // over and under them and one pixel more.
        const QTextDocument* doc = edit->document();
        qreal text = doc->documentMargin();  // the last block's rectangle holds the margin under it
        for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
            text += doc->documentLayout()->blockBoundingRect(b).height();
        QVERIFY2(text + 1 <= edit->viewport()->height(),
                 qPrintable(QStringLiteral("%1 px of text in %2").arg(text).arg(edit->viewport()->height())));
        QCOMPARE(edit->verticalScrollBar()->value(), 0);
    }

    // A growing field made with its text already in it, out of sight, fits its lines once it is
    // placed (a read-only form drawn again).
    void aGrowingFieldMadeWithItsTextFitsWhenPlaced()
    {
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        column->addStretch(1);
        window.resize(420, 400);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* box = new QWidget(&window);
        auto* inBox = new QVBoxLayout(box);
        auto* edit = new QPlainTextEdit(box);
        edit->setPlainText(QStringLiteral("Big expenses coming up: the car service in May, a wedding in June and the "
                                          "school fees for the next term.\nAnd a new laptop.\nMaybe."));
        growWithLines(edit, 3, 6);
        edit->setEnabled(false);
        inBox->addWidget(edit);
        column->insertWidget(0, box);
        SceneCheck::settleLayouts();
        const QStringList faults = SceneCheck::faults(window, window.grab().toImage());
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    }

private:
    ThemeManager m_theme;
};

LUMAQ_TEST(TextRoomTest)
#include "tst_text_room.moc"
