/*
 * Drives cards, chat rows, the image loader, the text cutters and the stream parser with extreme
 * input, then checks what reaches the screen, the tooltips, the opened addresses and the fetch
 * counts. Card tests build a payload, lay out a card and find its child widgets by object name, so
 * those names are part of the contract. One server and one state fixture serve the whole class.
 * The content limits and the image loader's back end are shared by the process, and tests change
 * them; init and cleanup put both back around each run.
 */
#include "../cards/card_test_support.h"
#include "../chat/chat_test_support.h"

#include "api/content_limits.h"
#include "api/lumaq_api.h"
#include "api/web_address.h"
#include "plain_text_guard.h"
#include "test_registry.h"
#include "widgets/cards/card_view.h"
#include "widgets/cards/lazy_list.h"
#include "widgets/charts/chart.h"
#include "widgets/chat/text_block.h"
#include "widgets/common/image_loader.h"
#include "widgets/common/plain_text.h"

#include <QAbstractButton>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolTip>
#include <cmath>
#include <limits>

// What the server or the agent can put into a reply, at its worst: markup where text belongs,
// addresses that lead elsewhere than they read, pictures on this computer, and sizes far past
// anything sensible. Each must show as text, open nothing it should not, and stay small and
// quick, with a note wherever something was left out.

using namespace ShowCards;
using boost::json::array;
using boost::json::object;
using boost::json::value;

namespace {

// Every kind a run may send, those drawn by a view of their own and those shown by key and value.
const char* const kKinds[] = {"progress",     "form",        "html",  "secret_request", "facts",     "comparison",
                              "checklist",    "list",        "news",  "chart",          "products",  "choices",
                              "gallery",      "map",         "file",  "files",          "stats",     "report",
                              "summary",      "email_draft", "event", "todos",          "scheduled", "input_request",
                              "something_new"};

// Field names that receive the hostile text. A card field whose name is not here is not exercised
// by outsideTextStaysText, so a new text, address or picture field needs its name added.
const char* const kKeys[] = {"title",    "subtitle",    "summary", "image", "thumbnail", "url",     "source",
                             "time",     "meta",        "label",   "value", "name",      "kind",    "note",
                             "status",   "question",    "heading", "body",  "text",      "content", "delta",
                             "hint",     "price",       "rating",  "to",    "subject",   "when",    "start",
                             "location", "attendees",   "footer",  "key",   "task_id",   "unit",    "type",
                             "html",     "placeholder", "reason",  "app",   "id"};

// Puts the same text under each name in kKeys, so a card meets it whether it reads the field as a
// title, an address or a picture. hostilePayload uses the result both as the top level and as list
// entries.
object everyKey(const QString& text)
{
    object o;
    for (const char* key : kKeys)
        o[key] = JsonRead::toJsonString(text);
    return o;
}

// The hostile text at every key, and in every list as objects full of it and as a plain entry.
object hostilePayload(const QString& text)
{
    object payload = everyKey(text);
    const value entry = everyKey(text);
    // Each list gets two objects and one bare string, since an entry may be read in either form.
    // None of these names is in kKeys, so no value set above is overwritten.
    for (const char* key : {"items", "options", "stats", "sections", "rows", "series", "fields", "columns", "labels"})
        payload[key] = array{entry, entry, JsonRead::toJsonString(text)};
    // Plain numbers in place of the hostile text, so a card that reads a position gets a valid one
    // and goes on to draw its other fields.
    payload["lat"] = 12.5;
    payload["lon"] = 77.0;
    return payload;
}

// Every resource that text asks for when shown as QToolTip and an automatic-format QLabel would
// show it: rich text loads what its markup names.
QStringList resourcesOf(const QString& shown)
{
    return PlainTextGuard::readToolTip(shown).resources;
}

// Gives the characters a reader would see, choosing between HTML and plain text by Qt's own guess,
// as a tooltip does. "<b>bold</b>" comes back as "bold", with the tags gone; markup that was
// escaped inside rich text comes back with its "<" intact. That difference is what
// outsideTextStaysText looks for.
QString renderedText(const QString& shown)
{
    QTextDocument doc;
    if (Qt::mightBeRichText(shown))
        doc.setHtml(shown);
    else
        doc.setPlainText(shown);
    return doc.toPlainText();
}

}  // namespace

// Qt Test runs initTestCase and cleanupTestCase once, and init and cleanup around every data row
// as well as every plain test. A slot ending in _data fills the table for the slot of the same
// name without the ending.
class HostileContentTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void outsideTextStaysText_data();
    void outsideTextStaysText();
    void addressesNameTheirRealHost_data();
    void addressesNameTheirRealHost();
    void answerLinksNameTheirRealHost();
    void picturesFollowTheHostRules();
    void picturesAreFetchedAFewAtATime();
    void longListsAreDrawnLazily_data();
    void longListsAreDrawnLazily();
    void longTextsAreCutWithANote();
    void bytesAreCutAsTheirTextWouldBe_data();
    void bytesAreCutAsTheirTextWouldBe();
    void chartsDrawABoundedNumberOfValues_data();
    void chartsDrawABoundedNumberOfValues();
    void hostileStreamsEndInAVisibleNote_data();
    void hostileStreamsEndInAVisibleNote();
    void fileSizeExtremes_data();
    void fileSizeExtremes();

private:
    // Only the state is filled in. The pointer is borrowed from the fixture, so a card built with
    // it has to be gone before cleanupTestCase resets the fixture.
    CardEnv env() const
    {
        CardEnv e;
        e.state = m_fixture->state.get();
        return e;
    }
    // Declared before the fixture that is built on it, so it is also destroyed after it.
    DevServer m_server;
    std::unique_ptr<StateFixture> m_fixture;
    ContentLimits m_limits;
};

void HostileContentTest::initTestCase()
{
    // The server has to run before the fixture is made from it; a failure here stops the whole
    // class.
    QVERIFY(m_server.start());
    m_fixture = std::make_unique<StateFixture>(m_server);
    // A copy of the limits as they stand before a test lowers them; cleanup writes it back.
    m_limits = ContentLimits::current();
}

void HostileContentTest::init()
{
    // The tests count the opened addresses from zero, so clicks of an earlier row must not remain
    // in the list.
    m_fixture->links->opened.clear();
    // The loader is one object for the whole process, and picturesFollowTheHostRules leaves it
    // without a back end, so it is set again before each run.
    ImageLoader::instance().setBackend(&m_fixture->state->api());
}

void HostileContentTest::cleanup()
{
    // Runs after a failed check too, so the small limits set by the chart and stream tests do not
    // reach the next test.
    ContentLimits::current() = m_limits;
}

void HostileContentTest::cleanupTestCase()
{
    // The fixture goes first, while the server it was built on still runs.
    m_fixture.reset();
    m_server.stop();
}

void HostileContentTest::outsideTextStaysText_data()
{
    // clang-format off
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("hostile");
    // The position in this list becomes part of the row name: "list 3" is the list card with the
    // address that hides its host behind user info. The first three start with "<", which the
    // tooltip check relies on.
    const QStringList texts{
        QStringLiteral("<img src=\"/dev/zero\">"),
        QStringLiteral("<img src=\"file:///dev/zero\" width=\"99999\" height=\"99999\"> and more"),
        QStringLiteral("<b>bold</b> <a href=\"https://evil.example/\">click</a>"),
        QStringLiteral("https://accounts.example.com@evil.example/login"),
        QStringLiteral("javascript:alert(1)"),
        QStringLiteral("file:///dev/zero"),
    };
    // 25 kinds by 6 texts make 150 rows, so a failure names both the view and the text that broke
    // it.
    for (const char* kind : kKinds)
        for (int i = 0; i < texts.size(); ++i)
            QTest::addRow("%s %d", kind, i) << QString::fromLatin1(kind) << texts[i];
    // clang-format on
}

void HostileContentTest::outsideTextStaysText()
{
    QFETCH(QString, kind);
    QFETCH(QString, hostile);
    // The loader's count runs on across tests, so only the difference from this value says
    // something about this card.
    const int fetchesBefore = ImageLoader::instance().fetches();
    CardData card{kind, hostilePayload(hostile), QStringLiteral("c1"), true};
    QWidget host;
    host.resize(560, 900);
    auto* view = new CardView(card, env(), &host);
    // At least 40 pixels high, since a view with an empty size hint would otherwise have no area
    // and the grab below would give a null picture.
    view->setGeometry(0, 0, 560, std::max(view->sizeHint().height(), 40));
    host.show();
    QCoreApplication::processEvents();
    // Grabbing runs the paint code, which layout alone does not reach. The height is capped at
    // 1200 so that a tall card does not need a huge pixmap.
    QVERIFY(!view->grab(QRect(0, 0, 560, std::min(view->height(), 1200))).isNull());

    // A piece of the hostile text that is still readable when its markup is shown as characters.
    // It is used just for the three texts starting with "<", and each of those contains one of the
    // two pieces.
    const QString inside = hostile.contains(u"bold") ? QStringLiteral("bold") : QStringLiteral("dev/zero");
    for (QWidget* w : view->findChildren<QWidget*>()) {
        if (auto* label = qobject_cast<QLabel*>(w)) {
            // A label left on automatic format draws markup as soon as Qt takes its text for rich
            // text, so it must either be set to plain text or hold a text that Qt does not take
            // for rich.
            QVERIFY2(label->textFormat() == Qt::PlainText || !Qt::mightBeRichText(label->text()),
                     qPrintable(label->text()));
        }
        const QString tip = w->toolTip();
        if (tip.isEmpty())
            continue;
        // A tooltip has no plain text setting, so the string itself has to be harmless. An
        // interpreted img tag leaves no readable text behind and would slip past the "<" check
        // below; it is caught here, by the resource it asks for.
        QVERIFY2(resourcesOf(tip).isEmpty(), qPrintable(tip));
        // Markup in the text shows as the characters it is made of.
        const QString shown = renderedText(tip);
        // A tooltip that shows "bold" without any "<" has had its tags interpreted. Tooltips that
        // do not carry the hostile text are passed over.
        if (hostile.startsWith(u'<') && shown.contains(inside))
            QVERIFY2(shown.contains(u'<'), qPrintable(shown));
    }
    // Nothing it offers to open leads anywhere but an http(s) address without user info.
    for (ClickableSurface* area : view->findChildren<ClickableSurface*>())
        area->trigger();
    // The list holds what the clicks above asked to open. A card that offers nothing leaves it
    // empty, which passes as well.
    for (const QUrl& opened : std::as_const(m_fixture->links->opened))
        QVERIFY2(WebAddress::acceptable(opened), qPrintable(opened.toString()));
    // None of these is a picture address the client fetches.
    QCOMPARE(ImageLoader::instance().fetches(), fetchesBefore);
}

void HostileContentTest::addressesNameTheirRealHost_data()
{
    // clang-format off
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("payload");
    QTest::addColumn<QString>("rowName");
    QTest::addColumn<QString>("tip");  // empty: the row offers nothing to open

    // The expected tooltip is the host on the first line and the full address on the second, so
    // the host can be read apart from a long path.
    QTest::newRow("list row") << "list" << R"({"items": [{"title": "Go", "url": "https://www.example.com/a"}]})"
                              << "item" << "Opens www.example.com\nhttps://www.example.com/a";
    // Everything before the "@" is user info, so the host here is evil.example although the
    // address begins like another site. Such a row must offer nothing.
    QTest::newRow("list row with user info")
        << "list" << R"({"items": [{"title": "Sign in", "url": "https://accounts.example.com@evil.example/login"}]})"
        << "item" << "";
    QTest::newRow("news row of another scheme") << "news" << R"j({"items": [{"title": "x", "url": "javascript:alert(1)"}]})j"
                                                << "item" << "";
    QTest::newRow("product tile") << "products" << R"({"items": [{"title": "Kettle", "url": "https://shop.example/k"}]})"
                                  << "product" << "Opens shop.example\nhttps://shop.example/k";
    // The ":80" looks like a port but is a password: the user is "shop.example" and the host is
    // "evil".
    QTest::newRow("product with user info")
        << "products" << R"({"items": [{"title": "Kettle", "url": "http://shop.example:80@evil/k"}]})" << "product" << "";
    // An address with just a path belongs to the back end. The %1 stands for the server's base
    // address, known only once it runs.
    QTest::newRow("file on the back end") << "file" << R"({"name": "a.pdf", "url": "/api/files/f1"})" << "file"
                                          << "Opens 127.0.0.1\n%1/api/files/f1";
    // The JSON decodes to a path starting with "/\". URL readers that follow the web's rules take
    // "\" for "/", which would turn this into "//" and make evil.example the host.
    QTest::newRow("file path that changes the host") << "file" << R"({"name": "a.pdf", "url": "/\\@evil.example/x"})"
                                                     << "file" << "";
    QTest::newRow("file with user info") << "file" << R"({"name": "a.pdf", "url": "https://me@files.example/a"})"
                                         << "file" << "";
    // The host stays in its xn-- form in the tooltip. Shown as decoded letters it could not be
    // told from the name it imitates.
    QTest::newRow("look-alike host") << "list" << R"({"items": [{"title": "x", "url": "https://xn--pple-43d.com/"}]})"
                                     << "item" << "Opens xn--pple-43d.com\nhttps://xn--pple-43d.com/";
    // clang-format on
}

void HostileContentTest::addressesNameTheirRealHost()
{
    QFETCH(QString, kind);
    QFETCH(QString, payload);
    QFETCH(QString, rowName);
    QFETCH(QString, tip);
    tip.replace(QStringLiteral("%1"), m_server.baseUrl());
    const Built b = buildCard(cardOf(kind, payload.toUtf8().constData()), env());
    auto* row = b.card->findChild<ClickableSurface*>(rowName);
    QVERIFY(row);
    QCOMPARE(row->toolTip(), tip);
    // Tooltip, action and click have to agree: a row without a tooltip has no action, and
    // triggering it opens nothing, while any other row opens exactly one address.
    QCOMPARE(row->hasAction(), !tip.isEmpty());
    row->trigger();
    QCOMPARE(m_fixture->links->opened.size(), tip.isEmpty() ? 0 : 1);
}

void HostileContentTest::answerLinksNameTheirRealHost()
{
    chattest::ChatHarness h(m_server);
    auto reply = chattest::answer(QStringLiteral("[Your bank](https://accounts.example.com@evil.example/x) and "
                                                 "[the docs](https://docs.example.org/a)"));
    h.setMessages({ChatMessage::user(QStringLiteral("Links?")), reply});
    MessageRow* row = h.row(reply);
    QVERIFY(row);
    // Hover every point of the answer's text and collect the tooltips its links give.
    QStringList tips;
    for (TextBlock* block : row->findChildren<TextBlock*>()) {
        // Steps of 4 pixels down and 6 across are finer than a line of text and a short word, so a
        // link in the answer is hit at several points.
        for (int y = 2; y < block->height(); y += 4) {
            for (int x = 2; x < block->width(); x += 6) {
                // The help event is sent straight to the block, so the test needs neither a real
                // pointer nor the wait before a tooltip.
                QHelpEvent help(QEvent::ToolTip, QPoint(x, y), block->mapToGlobal(QPoint(x, y)));
                QCoreApplication::sendEvent(block, &help);
                const QString tip = QToolTip::isVisible() ? QToolTip::text() : QString();
                // Neighbouring points hit the same link, so repeats are dropped and the list holds
                // each distinct tooltip once.
                if (!tip.isEmpty() && !tips.contains(tip))
                    tips << tip;
                QToolTip::hideText();
            }
        }
    }
    // The bank's link leads elsewhere than it reads and is not offered; the other names its host.
    QCOMPARE(tips, QStringList{"Opens docs.example.org\nhttps://docs.example.org/a"});
}

void HostileContentTest::picturesFollowTheHostRules()
{
    ImageLoader& loader = ImageLoader::instance();
    loader.clear();
    const QString base = m_server.baseUrl();
    // Turns the loader's callback into a text that can be compared: the size for a picture, "none"
    // for a null image, and "no answer" when nothing came within ten seconds. A refusal is thus
    // kept apart from a request that hangs.
    const auto fetch = [&](const QString& address) {
        QImage got;
        bool called = false;
        QObject receiver;
        loader.load(QUrl(address), &receiver, [&](const QImage& image) {
            got = image;
            called = true;
        });
        if (!QTest::qWaitFor([&] { return called; }, 10'000))
            return QStringLiteral("no answer");
        return got.isNull() ? QStringLiteral("none") : QStringLiteral("%1x%2").arg(got.width()).arg(got.height());
    };
    const QString picture = base + QStringLiteral("/static/img/rules.png");

    // The back end is on loopback: its pictures come.
    const int before = loader.fetches();
    QCOMPARE(fetch(picture), QStringLiteral("240x180"));
    // A user name in the address is refused without a request.
    const QString withUser = QStringLiteral("http://me@127.0.0.1:%1/static/img/user.png").arg(QUrl(base).port());
    QCOMPARE(fetch(withUser), QStringLiteral("none"));
    // One more than before, for the first picture; the address with a user name added no request.
    QCOMPARE(loader.fetches(), before + 1);
    // A redirect is checked like the address it came from.
    m_server.redirectNext(QStringLiteral("GET"), QStringLiteral("/static/img/moved.png"), withUser);
    QCOMPARE(fetch(base + QStringLiteral("/static/img/moved.png")), QStringLiteral("none"));
    m_server.redirectNext(QStringLiteral("GET"), QStringLiteral("/static/img/moved2.png"),
                          base + QStringLiteral("/static/img/there.png"));
    // A redirect to an acceptable address is followed, so the refusal before it is due to the
    // target and not to redirects as such.
    QCOMPARE(fetch(base + QStringLiteral("/static/img/moved2.png")), QStringLiteral("240x180"));

    // A back end elsewhere: nothing on this computer is fetched, in any spelling.
    LumaqApi remote(QStringLiteral("https://api.example.com"));
    loader.setBackend(&remote);
    const int fetchesNow = loader.fetches();
    for (const QString& address : {base + QStringLiteral("/static/img/a.png"),
                                   QStringLiteral("http://2130706433:%1/static/img/b.png").arg(QUrl(base).port()),
                                   QStringLiteral("http://[::1]:%1/c.png").arg(QUrl(base).port()),
                                   QStringLiteral("http://0.0.0.0:%1/d.png").arg(QUrl(base).port())})
        QCOMPARE(fetch(address), QStringLiteral("none"));
    // The count is unchanged, so the refusals came before any request and were not failed
    // connections.
    QCOMPARE(loader.fetches(), fetchesNow);
    // The loader was given the address of a local object, so it has to be taken away before that
    // object goes out of scope.
    loader.setBackend(nullptr);
    // Without a back end even the picture that loaded at the start of this test is refused.
    QVERIFY(!ImageLoader::acceptable(QUrl(picture)));
}

void HostileContentTest::picturesAreFetchedAFewAtATime()
{
    ImageLoader& loader = ImageLoader::instance();
    loader.clear();
    const QString base = m_server.baseUrl();
    array items;
    // Each tile has an address of its own, so no two can be served by one request and the counts
    // reflect the number of tiles that asked.
    for (int i = 0; i < 10'000; ++i)
        items.push_back(object{{"image", (base + QStringLiteral("/static/img/g%1.png").arg(i)).toStdString()},
                               {"title", "Picture " + std::to_string(i)}});
    CardData card{QStringLiteral("gallery"), object{{"items", std::move(items)}}, std::nullopt, true};
    const int before = loader.fetches();
    {
        // The card lives only inside this block; the checks after it depend on its destruction.
        const Built b = buildCard(card, env(), 700);
        QVERIFY(loader.inFlight() <= loader.maxInFlight);
        // Running and waiting requests together. The lower bound matters as well: a card that
        // asked for nothing would satisfy any upper one.
        const int asked = loader.inFlight() + loader.queued();
        // Only the tiles in view (and a margin) ask for their picture.
        QVERIFY2(asked > 0 && asked <= 60, qPrintable(QString::number(asked)));
        QVERIFY(QTest::qWaitFor([&] { return loader.inFlight() == 0 && loader.queued() == 0; }, 20'000));
        QVERIFY(loader.fetches() - before <= 60);
        // Scrolled to the end, the last tiles ask for theirs and the first ones are let go.
        auto* rows = b.card->findChild<LazyRows*>();
        QVERIFY(rows);
        rows->scrollToRow(rows->count() - 1);
        QVERIFY(loader.inFlight() + loader.queued() > 0);
    }
    // The card is gone: what was still waiting is dropped, what was running is cut off.
    QCOMPARE(loader.queued(), 0);
    QCOMPARE(loader.inFlight(), 0);
    // Up to 60 for the first view and up to 60 more for the last one, out of 10,000 tiles.
    QVERIFY(loader.fetches() - before <= 120);
}

void HostileContentTest::longListsAreDrawnLazily_data()
{
    // clang-format off
    QTest::addColumn<QString>("kind");
    // An empty list key asks for a flat object of fields instead of a list. An empty row name
    // skips the count of built rows, and an empty text name searches all texts of the card.
    QTest::addColumn<QString>("listKey");
    QTest::addColumn<QString>("rowName");
    QTest::addColumn<QString>("textName");

    QTest::newRow("list") << "list" << "items" << "item" << "title";
    QTest::newRow("news") << "news" << "items" << "item" << "title";
    QTest::newRow("files") << "files" << "items" << "file" << "name";
    QTest::newRow("progress") << "progress" << "items" << "" << "step";
    QTest::newRow("todos") << "todos" << "items" << "" << "todo";
    QTest::newRow("products") << "products" << "items" << "product" << "title";
    QTest::newRow("key and value") << "something_new" << "" << "" << "";
    // clang-format on
}

void HostileContentTest::longListsAreDrawnLazily()
{
    QFETCH(QString, kind);
    QFETCH(QString, listKey);
    QFETCH(QString, rowName);
    QFETCH(QString, textName);
    const int n = 100'000;
    CardData card{kind, {}, std::nullopt, true};
    if (listKey.isEmpty()) {
        for (int i = 0; i < n; ++i)
            card.payload["field_" + std::to_string(i)] = "value " + std::to_string(i);
    } else {
        array items;
        items.reserve(std::size_t(n));
        // The same text is stored under title, name, text and content, so one builder serves every
        // list kind whichever of these it reads.
        for (int i = 0; i < n; ++i)
            items.push_back(object{{"title", "Entry " + std::to_string(i)},
                                   {"name", "Entry " + std::to_string(i)},
                                   {"text", "Entry " + std::to_string(i)},
                                   {"content", "Entry " + std::to_string(i)},
                                   {"url", "https://example.com/" + std::to_string(i)}});
        card.payload[listKey.toStdString()] = std::move(items);
    }
    QWidget host;
    auto* view = new CardView(card, env(), &host);
    host.resize(560, 700);
    // A widget without height-for-width returns -1 here, and its size hint is used instead.
    view->setGeometry(0, 0, 560, view->heightForWidth(560) > 0 ? view->heightForWidth(560) : view->sizeHint().height());
    host.show();
    QCoreApplication::processEvents();
    QVERIFY(!view->grab().isNull());

    // The card stays a box of bounded height with a few dozen rows built.
    QVERIFY2(view->height() < 700, qPrintable(QString::number(view->height())));
    // Counts every descendant, so 100,000 entries built eagerly would exceed it many times over.
    QVERIFY2(view->findChildren<QWidget*>().size() < 1500,
             qPrintable(QString::number(view->findChildren<QWidget*>().size())));
    if (!rowName.isEmpty())
        QVERIFY(view->findChildren<QWidget*>(rowName).size() < 60);

    // The rows read the message's own payload, not a copy of it; the payload changing before the
    // card is rebuilt (a newer revision of it arriving) leaves what they read alone.
    if (listKey.isEmpty())
        card.payload["field_99999"] = "changed";
    else
        card.payload[listKey.toStdString()] = array{};
    // The caller's payload is now empty, so finding entry 99999 after the scroll proves that the
    // view holds on to the data it was built from.
    card.payload = object{};

    // Scrolled to the last entry, that entry is there.
    const QString last = listKey.isEmpty() ? QStringLiteral("value 99999") : QStringLiteral("Entry 99999");
    if (auto* rows = view->findChild<LazyRows*>()) {
        rows->scrollToRow(rows->count() - 1);
    } else {
        // A card without lazy rows must have a lazy strip, which is moved through its scroll bar.
        auto* strip = view->findChild<LazyStrip*>();
        QVERIFY(strip);
        auto* bar = strip->findChild<QScrollBar*>();
        QVERIFY(bar);
        bar->setValue(bar->maximum());
    }
    QCoreApplication::processEvents();
    const QStringList shown = textName.isEmpty() ? allTexts(view) : textsNamed(view, textName);
    QVERIFY2(shown.contains(last), qPrintable(shown.mid(0, 6).join(u'|')));
    // Checked again after the jump, so rows built for the new position must not pile up on top of
    // the old ones.
    QVERIFY(view->findChildren<QWidget*>().size() < 1500);
}

void HostileContentTest::longTextsAreCutWithANote()
{
    // A title of 8 MB: the row shows its start and says how much was left out.
    const std::string title(8 * 1024 * 1024, 'w');
    CardData card{QStringLiteral("list"), object{{"title", title}, {"items", array{object{{"title", title}}}}},
                  std::nullopt, true};
    const Built b = buildCard(card, env());
    auto* row = b.card->findChild<ElidedLabel*>(QStringLiteral("title"));
    QVERIFY(row);
    QCOMPARE(row->text().size(), 20'000);
    // The note counts towards the 20,000. It is 39 characters long, so 19,961 are kept, and
    // 8,388,608 - 19,961 = 8,368,647 are reported as left out.
    QVERIFY(row->text().endsWith(QStringLiteral("… [8,368,647 more characters not shown]")));
    QVERIFY(row->text().startsWith(QStringLiteral("wwww")));
    // A tooltip keeps a few lines' worth.
    QLabel label;
    setPlainToolTip(&label, QString::fromStdString(title));
    QVERIFY(label.toolTip().size() < 700);
}

void HostileContentTest::bytesAreCutAsTheirTextWouldBe_data()
{
    // clang-format off
    // A card's huge texts are cut from their bytes without decoding them whole; what shows must be
    // what cutting the decoded text shows, whatever the width of its characters.
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("limit");
    QTest::addColumn<bool>("cut");
    QTest::newRow("short") << QStringLiteral("hello") << 50 << false;
    // 50 letters are 100 bytes but 50 UTF-16 units. The limit counts units, so a cut decided by
    // the byte length would be wrong here.
    QTest::newRow("exactly the limit in two-byte letters") << QString(50, QChar(0xE9)) << 50 << false;
    QTest::newRow("three-byte letters, at the limit") << QString(50, QChar(0x4E2D)) << 50 << false;
    // The note "… [473 more characters not shown]" takes 33 of the 60 units, which leaves 27
    // letters, and 500 - 27 = 473.
    QTest::newRow("ascii") << QString(500, u'a') << 60 << true;
    QTest::newRow("two-byte letters") << QString(500, QChar(0xE9)) << 60 << true;
    QTest::newRow("three-byte letters") << QString(500, QChar(0x4E2D)) << 60 << true;
    // 60 - 33 (the note) leaves 27 units, which would end inside the 14th pair.
    QTest::newRow("pairs over the cut") << QString::fromUtf8("\U0001F600").repeated(300) << 60 << true;
    // Each repeat mixes characters of two, three, four and one bytes: 10 bytes but 5 units, so
    // byte and unit positions drift apart all along the text.
    QTest::newRow("mixed") << QString::fromUtf8("Ä中😀x").repeated(200) << 80 << true;
    // Long enough to be counted in several runs of words, every lane of a word full.
    QTest::newRow("long, mixed") << QString::fromUtf8("Ä中😀x").repeated(30'000) << 80 << true;
    QTest::newRow("long, all four-byte") << QString::fromUtf8("😀").repeated(20'000) << 80 << true;
    // clang-format on
}

void HostileContentTest::bytesAreCutAsTheirTextWouldBe()
{
    QFETCH(QString, text);
    QFETCH(int, limit);
    QFETCH(bool, cut);
    const QByteArray utf8 = text.toUtf8();
    const QString fromBytes = shownTextFromUtf8(std::string_view(utf8.constData(), size_t(utf8.size())), limit);
    QCOMPARE(fromBytes, shownText(text, limit));
    QCOMPARE(fromBytes != text, cut);
    if (cut) {
        QVERIFY(fromBytes.size() <= limit);
        // The unit before the ellipsis must not be the first half of a surrogate pair, which would
        // show as a broken character.
        QVERIFY(!fromBytes.at(fromBytes.indexOf(u'…') - 1).isHighSurrogate());
        QCOMPARE(shownText(fromBytes, limit), fromBytes);  // cutting again changes nothing
    }
}

void HostileContentTest::chartsDrawABoundedNumberOfValues_data()
{
    // clang-format off
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("labels");
    QTest::addColumn<int>("series");
    QTest::addColumn<int>("values");  // in each series
    // The longest run expected in the chart, over the labels and every series, not a sum across
    // series.
    QTest::addColumn<int>("drawnValues");
    QTest::addColumn<int>("drawnSeries");
    QTest::addColumn<int>("legendEntries");
    QTest::addColumn<QStringList>("notes");
    // Bounds here: 100 values, 10 series and pie legend entries.
    QTest::newRow("within bounds") << "bar" << 100 << 10 << 100 << 100 << 10 << 10 << QStringList{};
    QTest::newRow("100,000 values") << "bar" << 100'000 << 1 << 100'000 << 100 << 1 << 1
                                    << QStringList{"99,900 more values not shown"};
    // The longer of labels and values is what counts: 5,000 - 100 = 4,900. The two series are cut
    // alike and the number is given once, not doubled to 9,800.
    QTest::newRow("values past the labels") << "line" << 5 << 2 << 5'000 << 100 << 2 << 2
                                            << QStringList{"4,900 more values not shown"};
    QTest::newRow("labels past the values") << "bar" << 5'000 << 1 << 3 << 100 << 1 << 1
                                            << QStringList{"4,900 more values not shown"};
    QTest::newRow("many series") << "line" << 12 << 1'000 << 12 << 12 << 10 << 10
                                 << QStringList{"990 more series not shown"};
    // All 40 slices are drawn, being under the 100 values allowed, but the legend stops at 10
    // entries, so the note speaks of 30 labels and not of values.
    QTest::newRow("pie of many slices") << "pie" << 40 << 1 << 40 << 40 << 1 << 10
                                        << QStringList{"30 more labels in the legend not shown"};
    // clang-format on
}

void HostileContentTest::chartsDrawABoundedNumberOfValues()
{
    QFETCH(QString, type);
    QFETCH(int, labels);
    QFETCH(int, series);
    QFETCH(int, values);
    QFETCH(int, drawnValues);
    QFETCH(int, drawnSeries);
    QFETCH(int, legendEntries);
    QFETCH(QStringList, notes);
    // Must be set before the card is built. The numbers in the data table are worked out from
    // these two values, so they change together.
    ContentLimits::current().chartPoints = 100;
    ContentLimits::current().cardTiles = 10;
    array labelList, seriesList;
    for (int i = 0; i < labels; ++i)
        labelList.emplace_back(boost::json::string("L" + std::to_string(i)));
    for (int s = 0; s < series; ++s) {
        array numbers;
        for (int i = 0; i < values; ++i)
            numbers.push_back(i % 97);
        seriesList.push_back(object{{"name", "S" + std::to_string(s)}, {"values", std::move(numbers)}});
    }
    const CardData card{
        QStringLiteral("chart"),
        object{{"type", type.toStdString()}, {"labels", std::move(labelList)}, {"series", std::move(seriesList)}},
        std::nullopt, true};
    const Built b = buildCard(card, env());
    auto* chart = b.card->findChild<ChartWidget*>(QStringLiteral("chart"));
    QVERIFY(chart);
    const ChartData& data = chart->data();
    QCOMPARE(int(data.series.size()), drawnSeries);
    // Starts from the labels and takes in each series, so excess on either side is noticed even
    // when the other side is short.
    qsizetype most = data.labels.size();
    for (const ChartSeries& s : data.series)
        most = std::max(most, qsizetype(s.values.size()));
    QCOMPARE(int(most), drawnValues);
    QCOMPARE(int(b.card->findChildren<QLabel*>(QStringLiteral("legend")).size()), legendEntries);
    QStringList shown;
    for (QLabel* note : b.card->findChildren<QLabel*>(QStringLiteral("leftOut")))
        shown << note->text();
    QCOMPARE(shown, notes);
    QVERIFY(!b.card->grab().isNull());
}

void HostileContentTest::hostileStreamsEndInAVisibleNote_data()
{
    // clang-format off
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<QStringList>("notes");

    // 300 KB is three times the event limit the test sets. The notes round to a tenth of a
    // megabyte, giving 0.3 for one such block, 0.6 for two and 0.1 for the limit.
    const QByteArray big(300 * 1024, 'x');
    QTest::newRow("an event longer than one may be")
        << QByteArray("data: {\"type\":\"token\",\"content\":\"Hello\"}\n\ndata: {\"type\":\"card\",\"payload\":\"") + big +
               "\"}\n\ndata: {\"type\":\"end\"}\n\n"
        << QStringList{"A part of this reply was left out: it was 0.3 MB, more than the 0.1 MB one event may hold."};
    QTest::newRow("no blank line for a long while")
        << QByteArray("data: {\"type\":\"token\",\"content\":\"Hello\"}\n\ndata: ") + big + big +
               "\n\ndata: {\"type\":\"end\"}\n\n"
        << QStringList{"A part of this reply was left out: it was 0.6 MB, more than the 0.1 MB one event may hold."};
    // 300 tokens of 10 characters make 3,000, past the 2,000 the test allows.
    QByteArray tokens;
    for (int i = 0; i < 300; ++i)
        tokens += "data: {\"type\":\"token\",\"content\":\"0123456789\"}\n\n";
    QTest::newRow("an answer past its length")
        << tokens << QStringList{"The rest of the answer was left out: it ran past 2,000 characters."};
    QByteArray cards;
    for (int i = 0; i < 30; ++i)
        cards += "data: {\"type\":\"card\",\"kind\":\"list\",\"payload\":{\"items\":[\"a\"]}}\n\n";
    QTest::newRow("more cards than a reply keeps")
        << cards << QStringList{"Further cards were left out: a reply keeps at most 20."};
    // 5,000 ends spread over seven tool names, none with a start before it, so no end has a step
    // to close.
    QByteArray ends;
    for (int i = 0; i < 5000; ++i)
        ends += "data: {\"type\":\"step\",\"tool\":\"t" + QByteArray::number(i % 7) + "\",\"event\":\"tool_end\"}\n\n";
    QTest::newRow("step ends without starts")
        << ends << QStringList{"Further steps were left out: a reply keeps at most 2,000."};
    // clang-format on
}

void HostileContentTest::hostileStreamsEndInAVisibleNote()
{
    QFETCH(QByteArray, stream);
    QFETCH(QStringList, notes);
    // Small limits let short streams reach them. The expected notes quote these numbers, so the
    // two have to be changed together.
    ContentLimits::current().eventBytes = 100 * 1024;
    ContentLimits::current().replyTextChars = 2000;
    ContentLimits::current().replyParts = 20;
    ContentLimits::current().replySteps = 2000;
    // The bytes as they come off the network, in uneven pieces, through the parser into a reply.
    SseParser parser;
    auto m = ChatMessage::assistant();
    qsizetype most = 0;
    // Piece sizes run 1, 8, 57, 400, 2801, 9635 and so on, and stay between 1 and 9973. Cuts
    // therefore fall at uneven places, yet are the same on each run.
    for (qsizetype at = 0, piece = 1; at < stream.size(); at += piece, piece = piece * 7 % 9973 + 1) {
        std::vector<SseEvent> events;
        parser.feedUtf8(QByteArrayView(stream).sliced(at, std::min(piece, stream.size() - at)), events);
        most = std::max(most, parser.pendingBytes());
        for (auto& e : events)
            m->apply(std::move(e));
    }
    // The parser may hold one event's limit plus the piece just fed. Keeping an oversized event
    // until its blank line would take about 600 KB in the second row.
    QVERIFY(most <= ContentLimits::current().eventBytes + 9973);
    // Set by hand because the last three streams carry no end event.
    m->streaming = false;
    // An exact comparison, so a cut is noted once however much is dropped: 3,000 surplus step ends
    // still give one note.
    QCOMPARE(m->cuts, notes);

    chattest::ChatHarness h(m_server);
    h.setMessages({ChatMessage::user(QStringLiteral("Go")), m});
    MessageRow* row = h.row(m);
    QVERIFY(row);
    QStringList shown;
    for (QLabel* l : row->findChildren<QLabel*>(QStringLiteral("cutNote")))
        if (l->isVisibleTo(row))
            shown << l->text();
    QCOMPARE(shown, notes);
}

void HostileContentTest::fileSizeExtremes_data()
{
    // clang-format off
    QTest::addColumn<double>("size");
    // An empty start means that no text at all is expected.
    QTest::addColumn<QString>("starts");
    QTest::addColumn<QString>("ends");
    const double inf = std::numeric_limits<double>::infinity();
    QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << "" << "";
    QTest::newRow("infinity") << inf << "" << "";
    QTest::newRow("minus infinity") << -inf << "" << "";
    // Divided by 1,048,576 this is about 1.714 × 10^302, so the row checks the first digits and
    // the ending of a very long number.
    QTest::newRow("largest double") << std::numeric_limits<double>::max() << "1714" << ".0 MB";
    // Negative sizes stay in bytes, since they are below the first step up to a larger unit.
    QTest::newRow("smallest double") << std::numeric_limits<double>::lowest() << "-1797" << " B";
    QTest::newRow("past int64") << 1e19 << "9536743164062.5" << " MB";
    QTest::newRow("below int64") << -1e19 << "-10000000000000000000" << " B";
    QTest::newRow("minus zero") << -0.0 << "0 B" << "0 B";
    // 1048575.9 is just under a megabyte, so the unit is KB, and 1023.9999 then rounds up to 1024.
    // The unit is picked from the size before rounding.
    QTest::newRow("half a kilobyte below a megabyte") << 1048575.9 << "1024 KB" << "1024 KB";
    // clang-format on
}

void HostileContentTest::fileSizeExtremes()
{
    QFETCH(double, size);
    QFETCH(QString, starts);
    QFETCH(QString, ends);
    const QString text = fileSizeText(value(size));
    // Every text starts and ends with an empty string, so the check further down would accept
    // anything; these rows compare with the empty text instead.
    if (starts.isEmpty()) {
        QCOMPARE(text, QString());
        return;
    }
    QVERIFY2(text.startsWith(starts) && text.endsWith(ends), qPrintable(text));
}

LUMAQ_TEST(HostileContentTest)
#include "tst_hostile_content.moc"
