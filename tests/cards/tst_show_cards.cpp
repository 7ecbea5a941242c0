/*
 * Builds the show cards from JSON payloads and checks their texts, colours, sizes and what they
 * open. One server and one StateFixture serve the whole class, and init() empties the fixture's
 * lists of opened addresses and files before each test, so a test can compare whole lists. Cards
 * that open something are built with env(), which leads them to that fixture. Widgets are looked
 * up by object name, so renaming one in a card breaks the tests that ask for it.
 */
#include "api/clock.h"
#include "card_test_support.h"
#include "line_pitch.h"
#include "services/client_files.h"
#include "state_fixture.h"
#include "test_registry.h"
#include "widgets/cards/card_frame.h"
#include "widgets/cards/show/html_card.h"
#include "widgets/cards/show/progress_cards.h"
#include "widgets/cards/show/report_card.h"
#include "widgets/common/floating_message.h"
#include "widgets/common/image_loader.h"
#include "widgets/common/in_window_dialog.h"
#include "widgets/theme/theme.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QtMath>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace ShowCards;

namespace {

// Gives the first descendant with this name and type, or null when there is none, so it serves
// both to reach a widget and to show that it is absent.
template <typename T = QWidget>
T* named(const QWidget* root, const char* name)
{
    return root->findChild<T*>(QString::fromLatin1(name));
}

// Waits until every picture of the card has arrived or failed.
void settle(QWidget* root)
{
    // A box that settled earlier sends no more signals, so its state is asked before waiting. The
    // check after a wait of up to 5 seconds covers a box that settled without the spy seeing it.
    for (ImageBox* box : root->findChildren<ImageBox*>())
        if (!box->hasImage() && !box->failed())
            QVERIFY(QSignalSpy(box, &ImageBox::settled).wait(5000) || box->hasImage() || box->failed());
}

// A role is a pointer to a member of the tokens, so it gives the colour of the theme in force at
// the time of the call.
QColor role(ColorRole r)
{
    return tokens().*r;
}

}  // namespace

class ShowCardsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void titleRowOnlyWhereTheKindHasOne();
    void listItems();
    void listRowOpensItsAddress();
    void listPictureAndPlaceholder();
    void products();
    void choicesNotLiveAreAnswered();
    void galleryColumns_data();
    void galleryColumns();
    void galleryViewer();
    void mapAddressesAndLinks();
    void mapWithoutCoordinates_data();
    void mapWithoutCoordinates();
    void fileTiles();
    void missingFile();
    void statTiles();
    void reportToggleAndMarkdown();
    void reportCopiesMarkdown();
    void reportCopiesHugeSectionsWhole();
    void progressPercent_data();
    void progressPercent();
    void progressSteps();
    void progressMovesFromTheLastValue();
    void todoAndScheduled();
    void scheduledDetail_data();
    void scheduledDetail();
    void htmlDocument_data();
    void htmlDocument();
    void htmlOpensPrivateFileThroughTheLinkSeam();
    void clientFilesRefuseOtherPaths();

private:
    // Lends the fixture's state as a plain pointer; a card built with it must be gone before
    // cleanupTestCase().
    CardEnv env() const
    {
        CardEnv e;
        e.state = m_fixture->state.get();
        return e;
    }
    // Declared before the fixture, so it is destroyed after it even if the cleanup has not run.
    DevServer m_server;
    std::unique_ptr<StateFixture> m_fixture;
};

void ShowCardsTest::initTestCase()
{
    QVERIFY(m_server.start());
    // The fixture is made from the server, which has to be running by then.
    m_fixture = std::make_unique<StateFixture>(m_server);
}

// Qt Test runs this before every test function and every data row. Within one test the lists keep
// growing, and some checks count on that.
void ShowCardsTest::init()
{
    m_fixture->links->opened.clear();
    m_fixture->links->openedFiles.clear();
}

void ShowCardsTest::cleanupTestCase()
{
    // The fixture goes first, while the server it was made from is still running.
    m_fixture.reset();
    m_server.stop();
}

void ShowCardsTest::titleRowOnlyWhereTheKindHasOne()
{
    // These kinds show the payload's title in the frame's own title row.
    for (const char* kind : {"chart", "list", "news", "products", "gallery", "map", "file", "files", "stats"}) {
        const Built b = buildCard(cardOf(kind, R"({"title": "Heading"})"));
        auto* frame = qobject_cast<CardFrame*>(b.card);
        QVERIFY2(frame, kind);
        QCOMPARE(frame->titleLabel()->text(), QStringLiteral("Heading"));
        // Asked relative to the frame because the card is never shown on screen, where isVisible()
        // would be false for every child.
        QVERIFY(frame->titleLabel()->isVisibleTo(frame));
        QCOMPARE(frame->findChildren<IconView*>().isEmpty(), false);
        const Built untitled = buildCard(cardOf(kind, R"({})"));
        // Without a title the label still exists but is hidden, so a null check would not do here.
        QVERIFY(!qobject_cast<CardFrame*>(untitled.card)->titleLabel()->isVisibleTo(untitled.card));
    }
    // These kinds leave the frame's title row hidden even when a title is given; the report and
    // the html card write it in their own content.
    for (const char* kind : {"report", "choices", "progress", "html"}) {
        const Built b = buildCard(cardOf(kind, R"({"title": "Heading", "question": "Q"})"));
        auto* frame = qobject_cast<CardFrame*>(b.card);
        QVERIFY2(!frame->titleLabel()->isVisibleTo(frame), kind);
    }
}

// Each item pins one rule: a bare text becomes the title, a subtitle wins over a summary, a
// summary stands in when there is no subtitle, and empty parts are left out of the line joined
// with dots. A number as title is written as text, and an empty address gives no action.
void ShowCardsTest::listItems()
{
    const Built b = buildCard(cardOf("news", R"({"items": [
        "Just a text",
        {"title": "Both", "subtitle": "Sub", "summary": "Not shown"},
        {"title": "Summary only", "summary": "Sum", "source": "Mint", "time": "", "meta": "5 min"},
        {"title": "Long", "subtitle": "one two three four five six seven eight nine ten eleven twelve thirteen fourteen fifteen sixteen seventeen eighteen nineteen twenty twentyone twentytwo twentythree twentyfour twentyfive twentysix"},
        {"title": 42, "url": ""}
    ]})"),
                              {}, 300);
    const auto items = b.card->findChildren<ClickableSurface*>(QStringLiteral("item"));
    QCOMPARE(items.size(), 5);
    QCOMPARE(allTexts(items[0]), QStringList{"Just a text"});
    QVERIFY(!items[0]->hasAction());
    QVERIFY(!named(items[0], "open"));
    QVERIFY(items[0]->findChildren<ImageBox*>().isEmpty());
    QCOMPARE(allTexts(items[1]), (QStringList{"Both", "Sub"}));
    QCOMPARE(allTexts(items[2]), (QStringList{"Summary only", "Sum", "Mint · 5 min"}));
    // At a card width of 300 the 26 words do not fit, so the text ends after three lines with an
    // ellipsis.
    const QStringList lines = named<ElidedLabel>(items[3], "subtitle")->shownLines();
    QCOMPARE(lines.size(), 3);
    QVERIFY(lines.last().endsWith(QChar(0x2026)));
    QCOMPARE(named<ElidedLabel>(items[3], "subtitle")->color(), tokens().mutedText);
    QCOMPARE(allTexts(items[4]), QStringList{"42"});
    QVERIFY(!items[4]->hasAction());
    QVERIFY(!named(items[4], "open"));
}

void ShowCardsTest::listRowOpensItsAddress()
{
    const Built b = buildCard(cardOf("list", R"({"items": [{"title": "Go", "url": "https://example.com/a?b=1"},
                                                           {"title": "Local", "url": "file:///etc/passwd"}]})"),
                              env());
    const auto items = b.card->findChildren<ClickableSurface*>(QStringLiteral("item"));
    QVERIFY(named(items[0], "open"));
    // Clicks the row itself near its corner, so the row as a whole has to take the click.
    QTest::mouseClick(items[0], Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(m_fixture->links->opened, QList<QUrl>{QUrl("https://example.com/a?b=1")});
    // An address of another scheme never reaches the desktop.
    items[1]->trigger();
    // Still the one address from the first row, since init() emptied the list before this test.
    QCOMPARE(m_fixture->links->opened.size(), 1);
}

// Three outcomes side by side: a picture that loads, an address of the server that yields no
// picture, and a scheme that is not fetched. Both of the latter end as failed and leave the
// placeholder.
void ShowCardsTest::listPictureAndPlaceholder()
{
    const QString base = m_server.baseUrl();
    // One arg() call fills every %1 in the text, so both addresses get the server's base.
    const QByteArray json = QString::fromUtf8(R"({"items": [{"title": "A", "image": "%1/static/img/a.png"},
                                              {"title": "B", "image": "%1/static/img/not-a-picture.png"},
                                              {"title": "C", "image": "ftp://example.com/c.png"}]})")
                                .arg(base)
                                .toUtf8();
    const Built b = buildCard(cardOf("list", json.constData()));
    settle(b.card);
    const auto boxes = b.card->findChildren<ImageBox*>();
    QCOMPARE(boxes.size(), 3);
    QVERIFY(boxes[0]->hasImage());
    QCOMPARE(boxes[0]->size(), QSize(56, 56));
    QVERIFY(boxes[1]->failed());
    QVERIFY(boxes[2]->failed());
    // The placeholder is a plain square in the second surface colour.
    const QImage shot = boxes[1]->grab().toImage();
    // The middle of the 56 x 56 box.
    QCOMPARE(shot.pixelColor(28, 28), tokens().secondSurface);
}

void ShowCardsTest::products()
{
    const Built b = buildCard(cardOf("products", R"({"items": [
        {"title": "Kettle", "price": "₹1,299", "rating": 4.5, "source": "Amazon", "note": "Free delivery", "url": "https://example.com/k"},
        {"title": "Toaster", "price": 999, "note": ""},
        "not an object"
    ]})"),
                              env());
    const auto tiles = b.card->findChildren<ClickableSurface*>(QStringLiteral("product"));
    // The entry that is not an object gets no tile, so three entries make two.
    QCOMPARE(tiles.size(), 2);
    QCOMPARE(tiles[0]->size(), QSize(180, 250));
    QCOMPARE(allTexts(tiles[0]), (QStringList{"Kettle", "₹1,299", "4.5", "Amazon · Free delivery"}));
    QVERIFY(named(tiles[0], "star"));
    // A price given as a number is written as text. The line for source and note is kept, though
    // empty.
    QCOMPARE(allTexts(tiles[1]), (QStringList{"Toaster", "999", ""}));
    QVERIFY(!named(tiles[1], "star"));
    QVERIFY(!tiles[1]->hasAction());
    QCOMPARE(named<ImageBox>(tiles[1], "picture")->failed(), true);  // no picture: the bag placeholder
    tiles[0]->trigger();
    QCOMPARE(m_fixture->links->opened, QList<QUrl>{QUrl("https://example.com/k")});

    const Built empty = buildCard(cardOf("products", R"({"items": []})"));
    // A strip without tiles keeps at least the 250 of a tile's height.
    QVERIFY(named(empty.card, "strip")->height() >= 250);
}

// A card that is no longer live shows its question and options with every button disabled and the
// answered mark visible. The payload's title appears nowhere among the texts.
void ShowCardsTest::choicesNotLiveAreAnswered()
{
    CardData card = cardOf(
        "choices",
        R"({"title": "Hidden", "question": "Which?", "options": ["One", {"label": "Yes", "value": "confirm"}, {"value": "v"}]})");
    card.live = false;
    const Built b = buildCard(card, env());
    QCOMPARE(allTexts(b.card), (QStringList{"Which?", "One", "Yes", "Answered"}));
    // An option with only a value still gets a button, with no text on it; that is why the list of
    // texts above has two labels for three buttons.
    QCOMPARE(b.card->findChildren<QPushButton*>().size(), 3);  // the third has an empty label
    for (auto* button : b.card->findChildren<QPushButton*>()) {
        QVERIFY(!button->isEnabled());
        // 14 of space inside at the sides, 10 above and below.
        const QFontMetricsF fm(button->font());
        // The text's width is rounded up to whole pixels first, so what remains is the padding: 2
        // * 14 = 28 across and 2 * 10 = 20 down.
        QCOMPARE(button->width() - qCeil(fm.horizontalAdvance(button->text())), 28);
        QCOMPARE(button->height() - qCeil(fm.height()), 20);
    }

    // Options of the wrong type count as none. The card keeps the default for live, so the
    // answered mark exists but stays hidden.
    const Built noQuestion = buildCard(cardOf("choices", R"({"options": "wrong type"})"), env());
    QVERIFY(!named(noQuestion.card, "question"));
    QVERIFY(!named(noQuestion.card, "answered")->isVisibleTo(noQuestion.card));
}

// Two columns turn into three at a width of 720. With gaps of 8 the tiles are (719 - 8) / 2 =
// 355.5 and (720 - 16) / 3 = 234.67 wide.
void ShowCardsTest::galleryColumns_data()
{
    // clang-format off
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("columns");
    QTest::addColumn<double>("tile");
    QTest::newRow("719") << 719 << 2 << 355.5;
    QTest::newRow("720") << 720 << 3 << 234.67;
    // clang-format on
}

void ShowCardsTest::galleryColumns()
{
    QFETCH(int, width);
    QFETCH(int, columns);
    QFETCH(double, tile);
    // The card takes 28 of its width for itself, so it is built that much wider to give the grid
    // the width of the row.
    const Built b =
        buildCard(cardOf("gallery", R"({"items": [{"image": "x"}, {"thumbnail": "y"}, {}, {}]})"), {}, width + 28);
    QWidget* grid = named(b.card, "gallery");
    QCOMPARE(grid->width(), width);
    const auto tiles = grid->findChildren<ImageBox*>(QStringLiteral("tile"));
    QCOMPARE(tiles.size(), 4);
    // Tiles in the same column share their left edge, so the number of different x positions is
    // the number of columns.
    QSet<int> lefts;
    for (auto* t : tiles) {
        lefts << t->x();
        // Widgets have whole sizes, so 355.5 comes out as 355 or 356; one pixel either way is
        // allowed. The height is three quarters of the width.
        QVERIFY(std::abs(t->width() - tile) <= 1);
        QVERIFY(std::abs(t->height() - tile * 3 / 4) <= 1);
    }
    QCOMPARE(lefts.size(), columns);
}

void ShowCardsTest::galleryViewer()
{
    const QString base = m_server.baseUrl();
    const QByteArray json =
        QString::fromUtf8(
            R"({"items": [{"thumbnail": "%1/static/img/t.png", "image": "%1/static/img/wide-f.png", "title": "Beach", "url": "https://example.com/p"},
                                     {"image": "%1/static/img/only.png", "title": "Fort", "source": "Album", "url": "https://example.com/q"},
                                     {"title": "No url"}]})")
            .arg(base)
            .toUtf8();
    QWidget window;
    window.resize(800, 600);
    const Built b = buildCard(cardOf("gallery", json.constData()), env());
    // The viewer opens inside the window around the card, and topmost() looks for it there.
    b.card->setParent(&window);
    window.show();
    const auto tiles = b.card->findChildren<ImageBox*>(QStringLiteral("tile"));
    // A tile shows the thumbnail when there is one, else the full image; with neither its address
    // is empty.
    QCOMPARE(tiles[0]->url(), QUrl(base + "/static/img/t.png"));
    QCOMPARE(tiles[1]->url(), QUrl(base + "/static/img/only.png"));
    QCOMPARE(tiles[2]->url(), QUrl());

    // Sends the tile's signal directly, so the result does not depend on where the tile lies in
    // the window.
    auto openViewer = [&](int i) {
        emit tiles[i]->clicked();
        InWindowDialog* dialog = InWindowDialog::topmost(&window);
        return dialog;
    };
    InWindowDialog* first = openViewer(0);
    QVERIFY(first);
    // The button is named after the item's source and says Open when there is none.
    QCOMPARE(named<TextButton>(first, "viewer-open")->text(), QStringLiteral("Open"));
    named<TextButton>(first, "viewer-open")->click();
    QCOMPARE(m_fixture->links->opened, QList<QUrl>{QUrl("https://example.com/p")});
    // Each viewer is closed before the next tile is clicked, so topmost() can only give the new
    // one.
    first->reject();
    InWindowDialog* second = openViewer(1);
    QCOMPARE(named<TextButton>(second, "viewer-open")->text(), QStringLiteral("Album"));
    second->reject();
    InWindowDialog* third = openViewer(2);
    // An item without an address gets no button, but the viewer still opens and shows its title.
    QVERIFY(!named(third, "viewer-open"));
    QCOMPARE(named<ElidedLabel>(third, "viewer-title")->text(), QStringLiteral("No url"));
    third->reject();
}

// Without an image of its own the card asks the server for the map. Whole coordinates are written
// with a decimal, 77 as 77.0, and the zoom is 11 unless the payload gives one. The same numbers go
// into both outside links.
void ShowCardsTest::mapAddressesAndLinks()
{
    const Built b = buildCard(cardOf("map", R"({"lat": 12.5, "lon": 77, "label": "Home"})"), env());
    auto* box = named<ImageBox>(b.card, "map");
    QCOMPARE(box->url(), QUrl(m_server.baseUrl() + "/api/map/static?lat=12.5&lon=77.0&zoom=11"));
    settle(b.card);
    QVERIFY(box->hasImage());  // fetched without the token
    QCOMPARE(textsNamed(b.card, "label"), QStringList{"Home"});
    named<QPushButton>(b.card, "google")->click();
    named<QPushButton>(b.card, "osm")->click();
    QCOMPARE(m_fixture->links->opened,
             (QList<QUrl>{QUrl("https://www.google.com/maps/search/?api=1&query=12.5,77.0"),
                          QUrl("https://www.openstreetmap.org/?mlat=12.5&mlon=77.0#map=11/12.5/77.0")}));

    // An image in the payload takes the place of the server's map. The zoom is cut, not rounded:
    // 9.9 becomes 9.
    const Built ready = buildCard(
        cardOf("map", R"({"lat": 1, "lon": 2.25, "zoom": 9.9, "image": "https://maps.example.com/p.png"})"), env());
    QCOMPARE(named<ImageBox>(ready.card, "map")->url(), QUrl("https://maps.example.com/p.png"));
    // The tooltip names the host first and then the whole address, so the target can be read
    // before clicking.
    QCOMPARE(named(ready.card, "osm")->toolTip(),
             QStringLiteral(
                 "Opens www.openstreetmap.org\nhttps://www.openstreetmap.org/?mlat=1.0&mlon=2.25#map=9/1.0/2.25"));
}

void ShowCardsTest::mapWithoutCoordinates_data()
{
    // clang-format off
    QTest::addColumn<QString>("payload");
    QTest::addColumn<QString>("shown");
    QTest::newRow("label only") << R"({"label": "Home"})" << "Home";
    QTest::newRow("nothing") << R"({})" << "Unknown place";
    // A number written as text is not taken as a coordinate, and one bad coordinate is enough to
    // drop the map, even though the other is valid.
    QTest::newRow("lat as text") << R"({"lat": "12.5", "lon": 77})" << "Unknown place";
    // clang-format on
}

void ShowCardsTest::mapWithoutCoordinates()
{
    QFETCH(QString, payload);
    QFETCH(QString, shown);
    const Built b = buildCard(cardOf("map", payload.toUtf8().constData()), env());
    QCOMPARE(allTexts(b.card), QStringList{shown});
    // Only the label is left, in the muted colour, with no empty box where the map would be.
    QVERIFY(!named(b.card, "map"));
    QCOMPARE(textColor(named(b.card, "label")), tokens().mutedText);
}

// A file with an address opens on click, and a path without a host is completed with the server's
// address. The size is given in units of 1024: 2411724 / 1048576 is just under 2.3 and is written
// as 2.3 MB.
void ShowCardsTest::fileTiles()
{
    const Built b = buildCard(
        cardOf("file", R"({"name": "Report.pdf", "kind": "pdf", "size": 2411724, "url": "/api/files/f1"})"), env());
    auto* row = named<ClickableSurface>(b.card, "file");
    QCOMPARE(allTexts(row), (QStringList{"Report.pdf", "PDF · 2.3 MB"}));
    QVERIFY(named(row, "open"));
    QVERIFY(!named(row, "upload"));
    row->trigger();
    QCOMPARE(m_fixture->links->opened, QList<QUrl>{QUrl(m_server.baseUrl() + "/api/files/f1")});

    // 1023 is the last size written in bytes, and a size given as text is shown as it stands. The
    // 7 is not an object and gets no row.
    const Built files =
        buildCard(cardOf("files", R"({"items": [{"size": 1023}, {"kind": "csv", "size": "12 KB", "note": "Q1"},
                                                                  {"kind": "image", "url": "https://example.com/i.png"}, 7]})"),
                  env());
    const auto rows = files.card->findChildren<ClickableSurface*>(QStringLiteral("file"));
    QCOMPARE(rows.size(), 3);
    QCOMPARE(allTexts(rows[0]), (QStringList{"File", "1023 B"}));
    // No address, so the row offers nothing to click.
    QVERIFY(!rows[0]->hasAction());
    QCOMPARE(allTexts(rows[1]), (QStringList{"File", "CSV · 12 KB · Q1"}));
    QCOMPARE(rows[2]->findChildren<ImageBox*>().size(), 1);  // an image file shows its picture
}

// The missing status changes the row: "Not attached" takes the place of the kind, the colours
// change, and the upload mark replaces the open one. 1536 / 1024 = 1.5 is written as 2 KB, since
// kilobytes are rounded to whole numbers.
void ShowCardsTest::missingFile()
{
    const Built b = buildCard(
        cardOf(
            "file",
            R"({"name": "Form 16.pdf", "kind": "pdf", "status": "missing", "size": 1536, "note": "Ask HR", "url": "https://example.com/x"})"),
        env());
    auto* row = named<ClickableSurface>(b.card, "file");
    QCOMPARE(allTexts(row), (QStringList{"Form 16.pdf", "Not attached · 2 KB · Ask HR"}));
    QCOMPARE(named<ElidedLabel>(row, "name")->color(), tokens().mutedText);
    QCOMPARE(named<ElidedLabel>(row, "meta")->color(), tokens().danger);
    QVERIFY(named(row, "upload"));
    QVERIFY(!named(row, "open"));
    // The payload does carry an address, but a missing file must not open it.
    QVERIFY(!row->hasAction());
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(5, 5));
    QVERIFY(m_fixture->links->opened.isEmpty());
}

void ShowCardsTest::statTiles()
{
    const Built b = buildCard(cardOf("stats", R"({"stats": [
        {"label": "Spend", "value": "₹1,200", "delta": "+12%", "hint": "vs May"},
        {"label": "Saved", "value": 300, "delta": "-3%"},
        {"label": "Other", "value": 1, "delta": "−2%"},
        {"value": "v"}, "skip"]})"));
    const auto tiles = b.card->findChildren<QWidget*>(QStringLiteral("stat"));
    // The text among the stats is left out, while an object with only a value still gets its tile.
    QCOMPARE(tiles.size(), 4);
    QCOMPARE(allTexts(tiles[0]), (QStringList{"Spend", "₹1,200", "+12%", "vs May"}));
    QCOMPARE(textColor(named(tiles[0], "delta")), tokens().success);
    QCOMPARE(allTexts(tiles[1]), (QStringList{"Saved", "300", "-3%"}));
    // Only a leading hyphen-minus marks a fall; any other delta here gets the success colour.
    QCOMPARE(textColor(named(tiles[1], "delta")), tokens().danger);
    QCOMPARE(textColor(named(tiles[2], "delta")), tokens().success);  // not the hyphen-minus
    // The label keeps its line even when it is empty.
    QCOMPARE(allTexts(tiles[3]), (QStringList{"", "v"}));
    // Tiles wrap to a new row before they become narrower than 120.
    for (auto* t : tiles)
        QVERIFY(t->width() >= 120);
    // The tiles of the first row without a hint line stand as tall as the one with it, their
    // lines from the same top.
    QCOMPARE(tiles[1]->y(), tiles[0]->y());
    for (auto* t : tiles) {
        // A tile that wrapped to a lower row may have another height, so only the first row is
        // compared.
        if (t->y() != tiles[0]->y())
            continue;
        QCOMPARE(t->height(), tiles[0]->height());
        QCOMPARE(named(t, "label")->y(), named(tiles[0], "label")->y());
    }
}

void ShowCardsTest::reportToggleAndMarkdown()
{
    // With a single section there is nothing to unfold, so the toggle has no text. The default
    // title is used on the card and in the copied text alike.
    const Built one = buildCard(cardOf("report", R"({"sections": [{"heading": "Only", "body": "B"}]})"));
    auto* view = one.card->findChild<ReportView*>();
    QCOMPARE(textsNamed(one.card, "title"), QStringList{"Report"});
    QVERIFY(view->markdown().startsWith("# Report\n"));
    QCOMPARE(view->toggleText(), QString());
    QCOMPARE(view->shownSections(), 1);

    const Built three = buildCard(cardOf(
        "report",
        R"({"title": "T", "sections": [{"heading": "A", "body": "a"}, {"heading": "B", "body": "**b**"}, {"heading": "C"}]})"));
    // Reused for the second card from here on; the lambda below maps into this new view.
    view = three.card->findChild<ReportView*>();
    // With several sections the card starts with the first one only, and the toggle names the full
    // number.
    QCOMPARE(view->shownSections(), 1);
    QCOMPARE(view->toggleText(), QStringLiteral("Read the full report (3 sections)"));
    auto* toggle = named<QPushButton>(three.card, "toggle");
    // The button must not be squeezed below the width its text asks for.
    QVERIFY2(toggle->width() >= toggle->sizeHint().width(),
             qPrintable(QString("%1 < %2").arg(toggle->width()).arg(toggle->sizeHint().width())));
    // Its arrowhead lines up with the report's text: its ink starts where the heading's does,
    // give or take the glyph's own margin.
    const auto inkFrom = [view](QWidget* w) {
        // The alpha test needs an image of the widget's paint alone, without the report's ground
        // behind it. Columns are scanned from the left, so the first strong pixel is the left edge
        // of the ink.
        const QImage image = paintedAlone(w);
        for (int x = 0; x < image.width(); ++x)
            for (int y = 0; y < image.height(); ++y)
                if (qAlpha(image.pixel(x, y)) >= 128)
                    return w->mapTo(view, QPoint(x, 0)).x();
        return -1000;
    };
    const int arrow = inkFrom(toggle);
    const int text = inkFrom(named(three.card, "heading"));
    QVERIFY2(std::abs(arrow - text) <= 4,
             qPrintable(QStringLiteral("arrow from %1, text from %2").arg(arrow).arg(text)));
    named<QPushButton>(three.card, "toggle")->click();
    QCOMPARE(view->shownSections(), 3);
    QCOMPARE(view->toggleText(), QStringLiteral("Show less"));
    QCOMPARE(textsNamed(three.card, "heading"), (QStringList{"A", "B", "C"}));
    // A second click folds the card back to where it started.
    named<QPushButton>(three.card, "toggle")->click();
    QCOMPARE(view->shownSections(), 1);
}

// The copy is plain Markdown: the title as a first-level heading, the subtitle right below, the
// stats as a list with the delta in brackets, and a second-level heading for each section. The
// toggle is never pressed, and both sections are in the copy.
void ShowCardsTest::reportCopiesMarkdown()
{
    QWidget window;
    window.resize(700, 500);
    const Built b = buildCard(cardOf("report", R"({"title": "T", "subtitle": "S",
        "stats": [{"label": "Spend", "value": "1,200", "delta": "-4%"}],
        "sections": [{"heading": "Notes", "body": "B"}, {"heading": "Later", "body": "L"}]})"));
    // The note that confirms the copy is looked up by window, so the card has to sit in one before
    // the click.
    b.card->setParent(&window);
    window.show();
    named<QPushButton>(b.card, "copy")->click();
    QCOMPARE(QGuiApplication::clipboard()->text(),
             QStringLiteral("# T\nS\n- **Spend**: 1,200 (-4%)\n\n## Notes\n\nB\n\n## Later\n\nL"));
    QCOMPARE(FloatingMessageHost::of(&window)->shownText(), QStringLiteral("Report copied"));
}

void ShowCardsTest::reportCopiesHugeSectionsWhole()
{
    // The card draws the start of a section of megabytes (with a note of what it left out); the
    // copy is the only way to the rest, so it holds every character.
    QString body;
    // Numbered lines make every part different, so a piece that is lost or repeated shows in the
    // comparison. The two letters outside ASCII take more than one byte in UTF-8, so bytes and
    // characters do not count alike.
    for (int i = 0; body.size() < 3'000'000; ++i)
        body += QStringLiteral("Line %1 of the long section, with ü and 中.\n\n").arg(i);
    body += QStringLiteral("The very end.");
    const QByteArray utf8 = body.toUtf8();
    boost::json::object section{{"heading", "All of it"}};
    // The length is handed over with the pointer, and the JSON string keeps its own copy of the
    // text.
    section["body"] = boost::json::string_view(utf8.constData(), size_t(utf8.size()));
    CardData card;
    card.kind = QStringLiteral("report");
    card.payload = boost::json::object{{"title", "Long"}, {"sections", boost::json::array{section}}};
    QWidget window;
    window.resize(700, 500);
    const Built b = buildCard(card);
    b.card->setParent(&window);
    window.show();
    named<QPushButton>(b.card, "copy")->click();
    // Compared with the text the section was made from, so the way through UTF-8 and back is
    // covered as well.
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("# Long\n\n## All of it\n\n") + body);
}

// The label is rounded to a whole percent and the bar is not: 37.5 reads 38% and fills 0.375.
// Values outside 0 to 100 are brought to the nearer end.
void ShowCardsTest::progressPercent_data()
{
    // clang-format off
    QTest::addColumn<QString>("payload");
    QTest::addColumn<QString>("percent");  // empty: none shown
    QTest::addColumn<double>("fill");      // -1: indeterminate
    QTest::addColumn<bool>("finished");
    QTest::newRow("37.5") << R"({"title": "T", "percent": 37.5})" << "38%" << 0.375 << false;
    // A true done sets the card to 100% whatever the percent says.
    QTest::newRow("done wins") << R"({"done": true, "percent": 20})" << "100%" << 1.0 << true;
    QTest::newRow("none") << R"({})" << "" << -1.0 << false;
    // A full bar alone does not finish the card; only done does.
    QTest::newRow("140") << R"({"percent": 140})" << "100%" << 1.0 << false;
    QTest::newRow("-5") << R"({"percent": -5})" << "0%" << 0.0 << false;
    QTest::newRow("huge") << R"({"percent": 1e308})" << "100%" << 1.0 << false;
    QTest::newRow("text") << R"({"percent": "50"})" << "" << -1.0 << false;
    // Only the JSON value true counts as done, not the text. 2.5 rounds up to 3, where rounding to
    // the even digit would give 2.
    QTest::newRow("done as text") << R"({"done": "true", "percent": 2.5})" << "3%" << 0.025 << false;
    // clang-format on
}

void ShowCardsTest::progressPercent()
{
    QFETCH(QString, payload);
    QFETCH(QString, percent);
    QFETCH(double, fill);
    QFETCH(bool, finished);
    const Built b = buildCard(cardOf("progress", payload.toUtf8().constData()));
    QCOMPARE(textsNamed(b.card, "percent"), percent.isEmpty() ? QStringList{} : QStringList{percent});
    auto* bar = b.card->findChild<ProgressBar*>();
    // The table's -1 stands for a bar without a target, which is an empty optional and not a
    // number.
    if (fill < 0) {
        QVERIFY(!bar->target());
    } else {
        QVERIFY(bar->target());
        QCOMPARE(*bar->target(), fill);
        QCOMPARE(bar->shown(), fill);  // the first value shows at once
    }
    // Compares colours, not roles, so the test follows whichever theme is set.
    QCOMPARE(role(bar->fillRole()), finished ? tokens().success : tokens().accent);
    auto* state = named<IconView>(b.card, "state");
    QCOMPARE(state->icon(), finished ? Icon::CheckCircleFilled : Icon::Spinner);
}

// The entry that is not an object is left out, so steps[0] is A, steps[1] is B and steps[2] is C.
// A number as text is written out.
void ShowCardsTest::progressSteps()
{
    const Built b = buildCard(cardOf(
        "progress",
        R"({"status": "Half way", "items": ["skip", {"state": "done", "text": "A"}, {"text": "B"}, {"state": "pending", "text": "C"}, {"state": "failed", "text": 5}]})"));
    QCOMPARE(allTexts(b.card), (QStringList{"Working…", "Half way", "A", "B", "C", "5"}));
    const auto steps = b.card->findChildren<ElidedLabel*>(QStringLiteral("step"));
    QCOMPARE(steps[1]->color(), tokens().text);        // no state: pending icon, normal text
    QCOMPARE(steps[2]->color(), tokens().subtleText);  // pending
}

void ShowCardsTest::progressMovesFromTheLastValue()
{
    // The two cards are joined by their id alone: the second takes its start from the last value
    // of the first. Another test using the same id would change the start seen here.
    const Built first = buildCard(cardOf("progress", R"({"percent": 20})", QStringLiteral("p-move")));
    QCOMPARE(first.card->findChild<ProgressBar*>()->shown(), 0.2);
    const Built later = buildCard(cardOf("progress", R"({"percent": 60})", QStringLiteral("p-move")));
    auto* bar = later.card->findChild<ProgressBar*>();
    QCOMPARE(bar->shown(), 0.2);  // starts where the card was
    // The bar moves over time, so the end value is waited for, up to 2 seconds.
    QTRY_COMPARE_WITH_TIMEOUT(bar->shown(), 0.6, 2000);
}

void ShowCardsTest::todoAndScheduled()
{
    const auto items = JsonRead::parse(std::string_view(
        R"([{"status": "completed", "content": "Read"}, {"status": "in_progress", "title": "Draw"}, "Plain", {"status": "x"}])"));
    TodoList plan(items.as_array());
    // The text comes from content or title, or from the entry itself when it is a bare text. An
    // entry with neither keeps its row, with an empty text.
    QCOMPARE(allTexts(&plan), (QStringList{"Plan", "Read", "Draw", "Plain", ""}));
    const auto icons = plan.findChildren<IconView*>(QStringLiteral("todo-state"));
    // A completed item: an outlined check-circle in the success colour.
    QCOMPARE(icons[0]->icon(), Icon::CheckCircle);
    QCOMPARE(icons[0]->role(), &LumaqTokens::success);
    QCOMPARE(icons[1]->icon(), Icon::DotRing);
    // An entry without a status gets the open circle.
    QCOMPARE(icons[2]->icon(), Icon::Circle);

    // The record lies under a key named after the type, here reminder. The heading joins the type
    // with the action, and the time is shown just as it was sent.
    ScheduledCard reminder(
        JsonRead::parse(
            std::string_view(
                R"({"type": "reminder", "action": "created", "reminder": {"text": "Call mum", "at": "2030-01-01T18:00:00Z"}})"))
            .as_object());
    QCOMPARE(allTexts(&reminder), (QStringList{"Reminder created", "Call mum", "2030-01-01T18:00:00Z"}));
    QCOMPARE(named<IconView>(&reminder, "type")->icon(), Icon::Alarm);
    // The message row draws both through the renderer.
    const Built viaRenderer =
        buildCard(cardOf("todos", R"({"items": ["One", {"status": "completed", "content": "Two"}]})"));
    QCOMPARE(allTexts(viaRenderer.card), (QStringList{"Plan", "One", "Two"}));
    // Without an action the heading is the type alone.
    const Built scheduled =
        buildCard(cardOf("scheduled", R"({"type": "goal", "goal": {"title": "Save", "cadence": "Weekly"}})"));
    QCOMPARE(allTexts(scheduled.card), (QStringList{"Goal", "Save", "Weekly check-ins"}));
    // A record of the wrong type leaves no title to show, so the type's own name is put in its
    // place.
    ScheduledCard task(JsonRead::parse(std::string_view(R"({"type": "task", "task": "not an object"})")).as_object());
    QCOMPARE(allTexts(&task), (QStringList{"Task", "task"}));
}

// Each type builds its detail from another field: a watch puts "when" before its condition, a goal
// adds "check-ins" to its cadence, and the other types here show their status. When the field is
// absent or null the detail is empty, so no lone "when" or "check-ins" is left.
void ShowCardsTest::scheduledDetail_data()
{
    // clang-format off
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("record");
    QTest::addColumn<QString>("detail");
    QTest::newRow("watch") << "watch" << R"({"condition": "price < 100"})" << "when price < 100";
    QTest::newRow("watch without condition") << "watch" << R"({})" << "";
    QTest::newRow("goal") << "goal" << R"({"cadence": "Weekly"})" << "Weekly check-ins";
    QTest::newRow("goal without cadence") << "goal" << R"({"cadence": null})" << "";
    QTest::newRow("task status") << "task" << R"({"status": "open"})" << "open";
    QTest::newRow("other without status") << "idea" << R"({})" << "";
    // clang-format on
}

void ShowCardsTest::scheduledDetail()
{
    QFETCH(QString, type);
    QFETCH(QString, record);
    QFETCH(QString, detail);
    QCOMPARE(ScheduledCard::detail(type, JsonRead::parse(record).as_object()), detail);
}

// A text that has an html tag is kept as it is, and anything else is wrapped. Capitals count too.
void ShowCardsTest::htmlDocument_data()
{
    // clang-format off
    QTest::addColumn<QString>("fragment");
    QTest::addColumn<bool>("kept");
    QTest::newRow("paragraph") << "<p>Hi</p>" << false;
    QTest::newRow("document") << "<!doctype html><html lang=\"en\"><body>x</body></html>" << true;
    QTest::newRow("capitals") << "<HTML>x</HTML>" << true;
    QTest::newRow("html tab") << "<html\tdir=ltr>" << true;
    // The tag's name has to end after html: a tab or a closing bracket ends it, another letter
    // does not.
    QTest::newRow("htmlx is not html") << "<htmlx>" << false;
    QTest::newRow("empty") << "" << false;
    // clang-format on
}

void ShowCardsTest::htmlDocument()
{
    QFETCH(QString, fragment);
    QFETCH(bool, kept);
    const QString doc = htmlDocumentFor(fragment);
    if (kept) {
        QCOMPARE(doc, fragment);
    } else {
        // Only the start and the end are pinned, so what else the head holds may change without
        // touching this test. The charset in front makes the wrapped text read as UTF-8.
        QVERIFY(doc.startsWith("<!doctype html><html><head><meta charset=\"utf-8\">"));
        QVERIFY(doc.endsWith("<body>" + fragment + "</body></html>"));
    }
}

void ShowCardsTest::htmlOpensPrivateFileThroughTheLinkSeam()
{
    // 1e999 is beyond the range of a double; the card still has to be built, with its default
    // title.
    const Built untitled = buildCard(cardOf("html", R"({"height": 1e999})"), env());
    QCOMPARE(textsNamed(untitled.card, "title"), QStringList{"Preview"});

    QWidget window;
    window.resize(600, 400);
    const Built b = buildCard(cardOf("html", R"({"title": "Page", "html": "<p>Hi</p>"})"), env());
    b.card->setParent(&window);
    window.show();
    QCOMPARE(allTexts(b.card), (QStringList{"Page", "Preview available in the web and Mac apps", "Copy HTML"}));
    QCOMPARE(named(b.card, "open")->toolTip(), QStringLiteral("Open in new tab"));
    QCOMPARE(named(b.card, "copy")->toolTip(), QStringLiteral("Copy HTML"));

    named<QPushButton>(b.card, "copy")->click();
    const QString doc = htmlDocumentFor("<p>Hi</p>");
    QCOMPARE(QGuiApplication::clipboard()->text(), doc);
    QCOMPARE(FloatingMessageHost::of(&window)->shownText(), QStringLiteral("HTML copied"));
    // Emptied so that the second copy button has to fill the clipboard itself; otherwise the text
    // of the first click would still be there.
    QGuiApplication::clipboard()->clear();
    named<QPushButton>(b.card, "frame-copy")->click();
    QCOMPARE(QGuiApplication::clipboard()->text(), doc);

    // The file name holds the milliseconds of this clock, so setting it makes the names
    // predictable.
    Clock::set(QDateTime::fromMSecsSinceEpoch(1'700'000'000'123));
    named<QPushButton>(b.card, "open")->click();
    Clock::set(QDateTime::fromMSecsSinceEpoch(1'700'000'000'124));
    named<QPushButton>(b.card, "open")->click();
    named<QPushButton>(b.card, "open")->click();  // the same millisecond: a new name, not the old file
    // Set back before the checks: a failing check leaves the function at once, and later tests
    // would run with the clock still fixed.
    Clock::reset();
    const QStringList files = m_fixture->links->openedFiles;
    QCOMPARE(files.size(), 3);
    QCOMPARE(QFileInfo(files[0]).fileName(), QStringLiteral("preview-1700000000123.html"));
    QCOMPARE(QFileInfo(files[1]).fileName(), QStringLiteral("preview-1700000000124.html"));
    QCOMPARE(QFileInfo(files[2]).fileName(), QStringLiteral("preview-1700000000124-2.html"));
    // Each click must leave a complete file that only the user can read and write.
    for (const QString& path : files) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(f.readAll()), doc);
        // The mask covers the bits for user, group and others. With the user's read and write
        // taken out, nothing may remain: no access for group or others and no right to run the
        // file.
        QCOMPARE(QFileInfo(path).permissions() & 0x0777 & ~(QFile::ReadUser | QFile::WriteUser), QFile::Permissions());
        // On Unix Qt reports the rights of the current user beside those of the owner, so both
        // sets are expected when the user owns the file.
        QCOMPARE(QFile::permissions(path), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
        QCOMPARE(QFileInfo(path).absolutePath(), ClientFiles::folder());
    }
    // A folder needs the execute right to be entered, so it has that bit while the files do not.
    QCOMPARE(QFile::permissions(ClientFiles::folder()), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                            QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
    QVERIFY(m_fixture->links->opened.isEmpty());  // nothing went through the web-address path
}

// openLocalFile() takes only files inside the client folder. A path elsewhere, a path that climbs
// out with dots and the folder itself are all refused, and so is a link whose target lies outside.
void ShowCardsTest::clientFilesRefuseOtherPaths()
{
    AppState& state = *m_fixture->state;
    QVERIFY(!state.openLocalFile(QStringLiteral("/etc/passwd")));
    QVERIFY(!state.openLocalFile(ClientFiles::folder() + "/../../etc/passwd"));
    QVERIFY(!state.openLocalFile(ClientFiles::folder()));
    const QString link = ClientFiles::folder() + "/link.html";
    // A link left from an earlier run would make QFile::link() fail, since it does not replace an
    // existing name.
    QFile::remove(link);
    QVERIFY(QFile::link(QStringLiteral("/etc/hostname"), link));
    // The link's own path is inside the folder, so looking at the text of the path would not be
    // enough; the target decides.
    QVERIFY(!state.openLocalFile(link));
    QFile::remove(link);
    const QString ok = ClientFiles::writeNew(QStringLiteral("ok.html"), "x");
    // The counterpart to the refusals: a file written through writeNew() is accepted.
    QVERIFY(state.openLocalFile(ok));
    // A name that leads out of the folder writes nothing and gives back an empty path.
    QVERIFY(ClientFiles::writeNew(QStringLiteral("../escape.html"), "x").isEmpty());
    QVERIFY(!state.openUrl(QUrl::fromLocalFile(ok).toString()));  // web addresses stay http(s) only
    QFile::remove(ok);
}

LUMAQ_TEST(ShowCardsTest)
#include "tst_show_cards.moc"
