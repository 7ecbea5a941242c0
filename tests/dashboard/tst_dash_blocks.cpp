/*
 * Checks the dashboards' small building blocks from two sides. The text functions for ages, dates,
 * due days and masked addresses run through tables that sit on the limits where the wording
 * changes. The widgets are shown in real windows and asked for their padding, line limits and
 * geometry, with a grid resized across its dense limit to make them switch. Age texts depend on a
 * shared clock, which is fixed for each row and released afterwards.
 */
#include "dash_test_util.h"
#include "test_registry.h"

#include "api/clock.h"
#include "widgets/dashboard/dash_blocks.h"
#include "widgets/dashboard/dash_dates.h"
#include "widgets/dashboard/dashboard_layout.h"

#include <QTest>
#include <QVBoxLayout>
#include <boost/json/parse.hpp>

// The dashboards' date texts and the blocks every section is built from, alone and inside a
// grid that turns dense and roomy again.
class DashBlocksTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this after each test function and each data row, also after a failure, so a
    // clock fixed by agoText() does not leak into the next one.
    void cleanup() { Clock::reset(); }

    void agoText_data()
    {
        // clang-format off
        QTest::addColumn<qint64>("secondsAgo");
        QTest::addColumn<QString>("shown");
        // The rows sit on both sides of each limit: 59 s is still "just now", 60 s is a minute.
        QTest::newRow("59 s") << qint64(59) << "just now";
        QTest::newRow("exactly a minute") << qint64(60) << "1 min ago";
        // Units are cut off, not rounded: 3599 s is one second short of an hour and still reads 59
        // min.
        QTest::newRow("59:59") << qint64(59 * 60 + 59) << "59 min ago";
        QTest::newRow("an hour") << qint64(3600) << "1 h ago";
        QTest::newRow("exactly a day") << qint64(86400) << "1 d ago";
        QTest::newRow("6 d 23 h") << qint64(6 * 86400 + 23 * 3600) << "6 d ago";
        // From seven days on, the text changes to a date and clock time. Seven days before the
        // fixed Dec 20 19:05:30 is Dec 13, 7:05 PM.
        QTest::newRow("exactly a week: the date") << qint64(7 * 86400) << "Dec 13 7:05 PM";
        // 31 days back from Dec 20 is Nov 19, and 12 hours more turn 7:05 PM into 7:05 AM, which
        // covers the morning half of the clock.
        QTest::newRow("morning, a month back") << qint64(31 * 86400 + 12 * 3600) << "Nov 19 7:05 AM";
        // A time in the future, as when two clocks disagree, reads as "just now" and not as a
        // negative age.
        QTest::newRow("five minutes ahead") << qint64(-300) << "just now";
        // clang-format on
    }
    void agoText()
    {
        QFETCH(qint64, secondsAgo);
        QFETCH(QString, shown);
        // Local time, because the longer ages are shown as a local date and clock time.
        const QDateTime now(QDate(2026, 12, 20), QTime(19, 5, 30), Qt::LocalTime);
        Clock::set(now);
        QCOMPARE(Dash::agoText(now.addSecs(-secondsAgo)), shown);
    }

    void dates_data()
    {
        // clang-format off
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shortForm");
        QTest::addColumn<QString>("dayForm");
        QTest::newRow("date") << "2026-12-13" << "13 Dec" << "Sun 13 Dec";
        // Late in the evening in universal time, so converting to a zone east of it would show 14
        // Dec.
        QTest::newRow("universal time") << "2026-12-13T23:30:00Z" << "13 Dec" << "Sun 13 Dec";
        // An offset is shown as written, never moved to another day by conversion.
        QTest::newRow("offset") << "2026-12-13T23:30:00-05:00" << "13 Dec" << "Sun 13 Dec";
        QTest::newRow("space for T") << "2026-01-02 08:00:00" << "2 Jan" << "Fri 2 Jan";
        // Text that holds no date is passed through unchanged by both forms.
        QTest::newRow("no date") << "soon" << "soon" << "soon";
        QTest::newRow("empty") << "" << "" << "";
        // clang-format on
    }
    void dates()
    {
        QFETCH(QString, text);
        QFETCH(QString, shortForm);
        QFETCH(QString, dayForm);
        QCOMPARE(Dash::shortDate(text), shortForm);
        // dayDate() takes a pointer to a JSON value, so the text is wrapped in one, while
        // shortDate() takes the text itself.
        const boost::json::value v = boost::json::string(text.toStdString());
        QCOMPARE(Dash::dayDate(&v), dayForm);
    }

    void dayDateOfOtherValues()
    {
        // A null pointer gives an empty text, and a number is shown as its digits instead of being
        // read as a date.
        QCOMPARE(Dash::dayDate(nullptr), QString());
        const boost::json::value n = 5;
        QCOMPARE(Dash::dayDate(&n), QStringLiteral("5"));
    }

    void dueLabels_data()
    {
        // clang-format off
        QTest::addColumn<qint64>("days");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("role");
        // Negative days are overdue and use the danger role, 0 to 3 days use warning, and from 4
        // on the label is muted. One day takes the singular on either side of today.
        QTest::newRow("four late") << qint64(-4) << "4 days overdue" << "danger";
        QTest::newRow("one late") << qint64(-1) << "1 day overdue" << "danger";
        QTest::newRow("today") << qint64(0) << "Due today" << "warning";
        QTest::newRow("tomorrow") << qint64(1) << "Due in 1 day" << "warning";
        QTest::newRow("three") << qint64(3) << "Due in 3 days" << "warning";
        QTest::newRow("four") << qint64(4) << "Due in 4 days" << "muted";
        // clang-format on
    }
    void dueLabels()
    {
        QFETCH(qint64, days);
        QFETCH(QString, text);
        QFETCH(QString, role);
        const auto due = Dash::dueLabel(days);
        QCOMPARE(due.text, text);
        // A role is a pointer to a member of the tokens. Comparing roles checks which token is
        // chosen, whatever colour the current theme gives it.
        const ColorRole expected = role == u"danger"    ? &LumaqTokens::danger
                                   : role == u"warning" ? &LumaqTokens::warning
                                                        : &LumaqTokens::mutedText;
        QVERIFY(due.role == expected);
    }

    void maskEmail_data()
    {
        // clang-format off
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("masked");
        QTest::newRow("empty") << "" << "";
        // Without an at sign the same limit of three applies: "abc" stays whole, and "abcd" is cut
        // and marked.
        QTest::newRow("three letters") << "abc" << "abc";
        QTest::newRow("four letters") << "abcd" << "abc…";
        QTest::newRow("at sign first") << "@x.io" << "…@x.io";
        QTest::newRow("short local part keeps both letters") << "ab@x.io" << "ab…@x.io";
        QTest::newRow("long local part") << "alexander@mail.example" << "ale…@mail.example";
        QTest::newRow("first at sign counts") << "abcd@e@f" << "abc…@e@f";
        // The cut would fall inside the emoji's surrogate pair: one unit fewer.
        QTest::newRow("surrogate pair") << QString::fromUtf8("ab😀cd@x.io") << "ab…@x.io";
        // clang-format on
    }
    void maskEmail()
    {
        QFETCH(QString, text);
        QFETCH(QString, masked);
        QCOMPARE(Dash::maskEmail(text), masked);
    }

    // A card's padding is clamped while its grid is dense and comes back when the grid narrows
    // to one column; outside a grid it is as given.
    void cardPaddingFollowsTheGrid_data()
    {
        // clang-format off
        QTest::addColumn<QMargins>("padding");
        QTest::addColumn<QMargins>("dense");
        // Dense limits the left and right to 12 and the top and bottom to 10. The margins are
        // given as left, top, right, bottom.
        QTest::newRow("16 all round") << QMargins(16, 16, 16, 16) << QMargins(12, 10, 12, 10);
        // Each side is limited by itself: only the bottom, 12, exceeds its limit and becomes 10.
        // Sides below the limit are never raised.
        QTest::newRow("8, 8, 8, 12") << QMargins(8, 8, 8, 12) << QMargins(8, 8, 8, 10);
        QTest::newRow("already small") << QMargins(4, 2, 4, 2) << QMargins(4, 2, 4, 2);
        // clang-format on
    }
    void cardPaddingFollowsTheGrid()
    {
        QFETCH(QMargins, padding);
        QFETCH(QMargins, dense);
        // A card with neither content nor a grid keeps the padding it was given.
        QCOMPARE(DashCard(nullptr, padding).shownPadding(), padding);

        DashGrid grid;
        auto* card = new DashCard(new QWidget, padding);
        grid.addCell(QStringLiteral("compare"), card);
        grid.resize(1200, 300);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        // The padding is read directly after the grid is shown, and again directly after the
        // resize below, so the switch must not wait for a later pass of the event loop.
        QCOMPARE(card->shownPadding(), dense);
        grid.resize(600, 300);
        QCOMPARE(card->shownPadding(), padding);
        // A card moved into a dense grid reads the grid's flag there.
        auto* later = new DashCard(nullptr, padding);
        // The grid is made dense before the card is added, so the card cannot rely on hearing of a
        // change and has to pick up the state when it joins.
        grid.resize(900, 300);
        grid.addCell(QStringLiteral("todo"), later);
        QCOMPARE(later->shownPadding(), dense);
    }

    void captionsAndSentences()
    {
        // Long enough to wrap at both widths used here, so that the limits on lines have something
        // to cut.
        const QString longText = QStringLiteral("Groceries took the largest share this month, mostly on weekends, "
                                                "with two large orders in the first week and smaller ones after that. ")
                                     .repeated(3);
        DashGrid grid;
        auto* column = new QWidget;
        auto* layout = new QVBoxLayout(column);
        auto* caption = new DashCaption(longText);
        auto* sentence = new DashSentence(longText);
        auto* empty = new DashSentence(QString());
        layout->addWidget(caption);
        layout->addWidget(sentence);
        grid.addCell(QStringLiteral("hero"), column);
        grid.resize(500, 800);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        // One column: nothing is cut.
        QCOMPARE(caption->label()->maxLines(), 0);
        QVERIFY(caption->label()->shownLines().size() > 1);
        QCOMPARE(sentence->maxLines(), 0);
        QCOMPARE(sentence->font().pixelSize(), 14);

        grid.resize(1200, 800);
        // Polled, because the lines depend on the width the layout gives the label after the grid
        // turns dense. Once the caption is down to one line it must end in an ellipsis. The
        // sentence may keep three lines but drops from 14 to 13 pixels.
        QTRY_VERIFY(caption->label()->shownLines().size() == 1);
        QVERIFY(caption->label()->isElided());
        QCOMPARE(sentence->maxLines(), 3);
        QCOMPARE(sentence->font().pixelSize(), 13);
        QVERIFY(sentence->shownLines().size() <= 3);

        // An empty sentence takes no room in its section.
        layout->activate();
        // The height is measured for the same column width before and after, so only the added
        // widget could change it. The sentence stays hidden even when added to a visible column,
        // and a box layout gives a hidden widget neither height nor spacing.
        const int before = layout->totalHeightForWidth(column->width());
        layout->addWidget(empty);
        layout->activate();
        QVERIFY(empty->isHidden());
        QCOMPARE(layout->totalHeightForWidth(column->width()), before);
    }

    void headerAndChip()
    {
        SectionHeader header(QStringLiteral("Where it went"), QStringLiteral("Last 30 days"),
                             QStringLiteral("4 actions"));
        header.resize(400, header.sizeHint().height());
        header.show();
        QVERIFY(QTest::qWaitForWindowExposed(&header));
        // The label holds the capitals in its text itself; they are not just a way of drawing it.
        QCOMPARE(header.titleLabel()->text(), QStringLiteral("WHERE IT WENT"));
        QVERIFY(header.trailingLabel());
        // QRect::right() is the last pixel inside the rectangle, so a label flush with the edge
        // ends at width - 1.
        QCOMPARE(header.trailingLabel()->geometry().right(), header.width() - 1);
        QVERIFY(header.subtitleLabel()->y() >= header.titleLabel()->geometry().bottom());
        SectionHeader bare(QStringLiteral("Items"));
        // Labels for texts that were not given are not created, so callers must expect null from
        // these two getters.
        QVERIFY(!bare.trailingLabel());
        QVERIFY(!bare.subtitleLabel());

        ToneChip chip(QStringLiteral("Delivered"), &LumaqTokens::success, Icon::Check);
        QCOMPARE(chip.focusPolicy(), Qt::NoFocus);  // a tag, not a control
        // Drawn at its own size hint, whose height is the font's line height plus 6 pixels.
        const QImage image = DashTest::render(chip, chip.sizeHint());
        QCOMPARE(chip.sizeHint().height(), chip.fontMetrics().height() + 6);
        // Samples the background close to the left edge at half height. The tint is the success
        // colour at 14 % over the surface, and a tolerance of 4 replaces the usual 12 because so
        // faint a tint is close to the bare surface.
        QVERIFY(DashTest::near(image.pixelColor(3, image.height() / 2), DashTest::over(tokens().success, 0.14), 4));

        DashEmpty empty(QStringLiteral("<b>Nothing</b> yet"));
        // Plain text, so markup inside a message is shown as typed and not interpreted.
        QCOMPARE(empty.label()->textFormat(), Qt::PlainText);
        QCOMPARE(empty.shownPadding(), QMargins(16, 16, 16, 16));
    }
};

LUMAQ_TEST(DashBlocksTest)
#include "tst_dash_blocks.moc"
