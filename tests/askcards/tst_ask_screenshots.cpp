// With ORIVEL_SCREENSHOTS set, renders the cards that ask to build/screenshots/ask-*-light.png and
// -dark.png.

#include "screenshots.h"
#include "test_registry.h"

#include "models/chat_message.h"
#include "widgets/cards/ask/browser_strip.h"
#include "widgets/cards/card_kinds.h"

#include <QApplication>
#include <QBuffer>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

// Draws the cards that ask something of the user and saves a picture of each, once in the light
// and once in the dark theme. A single sample message carries the approval, the browser steps and
// the take-over session, and each card is built from it in a window of its own, sized to its
// contents. The take-over console comes last and is given a page painted on the spot. There is no
// application state behind the widgets, so nothing is sent, and the test checks that each card
// could be made and its picture saved, not how it looks.
class AskScreenshots : public QObject {
    Q_OBJECT
private slots:
    void render_data() { Screenshots::addThemeRows(); }
    void render()
    {
        QFETCH(bool, dark);
        // Asked before the folder is looked up, so a run without pictures skips each row and does
        // not fail.
        if (!Screenshots::wanted())
            QSKIP("ORIVEL_SCREENSHOTS=0 leaves the scenes out");
        const QString dir = Screenshots::folder();
        QVERIFY(!dir.isEmpty());
        // Stays in force to the end of the function, and is destroyed after the windows, which are
        // declared later.
        const Screenshots::Theme theme(dark);
        auto m = ChatMessage::assistant();
        Approval a;
        ActionRequest r;
        r.name = QStringLiteral("GMAIL_SEND_EMAIL");
        r.args = boost::json::parse(R"({"to":"anna@example.com","subject":"Dinner on Friday","cc":["bo@example.com"]})")
                     .as_object();
        r.description = QStringLiteral("Send an email from your Gmail account");
        r.scopes = {{QStringLiteral("always"), QStringLiteral("Always")}};
        r.target = QStringLiteral("anna@example.com");
        a.actionRequests.push_back(r);
        // Appended and not assigned, so whatever decisions the approval starts with are kept.
        a.allowedDecisions << QStringLiteral("edit");
        a.tainted = true;
        m->approval = a;
        // The steps have no screenshot of their own, so the strip has no picture to load before it
        // is drawn.
        for (int i = 1; i <= 3; ++i)
            m->browserSteps.push_back(BrowserStep{i, QStringLiteral("https://example.com/page%1").arg(i),
                                                  QStringLiteral("Opened page %1").arg(i), std::nullopt});
        m->takeover = boost::json::object{{"session_id", "s1"}};
        // The first of each pair names the picture file and the second is the card; the two names
        // can differ, as with "input" and the kind "input_request".
        const std::vector<std::pair<QString, CardData>> cards{
            {QStringLiteral("approval"), CardData{QStringLiteral("approval"), {}, std::nullopt, true}},
            {QStringLiteral("browser"), CardData{QStringLiteral("browser"), {}, std::nullopt, true}},
            {QStringLiteral("input"),
             CardData{QStringLiteral("input_request"),
                      boost::json::parse(R"({"task_id":"t1","title":"Trip","question":"Which date suits you?"})")
                          .as_object(),
                      std::nullopt, true}},
            {QStringLiteral("form"),
             CardData{QStringLiteral("form"),
                      boost::json::parse(R"({"title":"Trip details","description":"A few details","fields":[
                {"name":"city","label":"City","required":true},{"name":"n","label":"Nights","type":"number"},
                {"name":"pets","label":"Pets","type":"toggle"},{"name":"c","label":"Colour","type":"select","options":["Red","Blue"]},
                {"name":"d","label":"Date","type":"date","default":"2025-03-07"}]})")
                          .as_object(),
                      std::nullopt, true}},
            {QStringLiteral("secret"),
             CardData{QStringLiteral("secret_request"),
                      boost::json::parse(
                          R"({"source_id":"s1","issuer":"Acme Bank","last4":"1234","hint":"Your birth date"})")
                          .as_object(),
                      std::nullopt, true}},
        };
        for (const auto& [name, card] : cards) {
            QWidget window;
            window.setAutoFillBackground(true);
            auto* column = new QVBoxLayout(&window);
            column->setContentsMargins(16, 16, 16, 16);
            QWidget* w = makeAskCard(card, CardEnv{nullptr, m, 0, true}, &window);
            QVERIFY(w);
            column->addWidget(w);
            // A small height to begin with: the window must have its width and be shown once
            // before the layout can tell the height it needs.
            window.resize(640, 10);
            window.show();
            QCoreApplication::processEvents();
            // totalHeightForWidth gives -1 when nothing in the layout depends on the width, and
            // the size hint then wins the comparison.
            window.resize(640, std::max(column->totalHeightForWidth(640), column->totalSizeHint().height()));
            QCoreApplication::processEvents();
            QVERIFY(Screenshots::save(window, dir, QStringLiteral("ask-") + name, dark));
        }

        // The take-over console with a page picture in it.
        QImage page(1280, 900, QImage::Format_RGB32);
        page.fill(QColor(246, 247, 249));
        {
            QPainter p(&page);
            p.fillRect(0, 0, 1280, 80, QColor(40, 70, 140));
            // Centred across the page: (1280 - 400) / 2 is 440. The small box below is centred in
            // the same way, at (1280 - 80) / 2, which is 600.
            p.fillRect(440, 300, 400, 260, Qt::white);
            p.setPen(QColor(60, 60, 60));
            p.setFont(QFont(QStringLiteral("DejaVu Sans"), 26));
            p.drawText(QRect(440, 320, 400, 60), Qt::AlignCenter, QStringLiteral("Are you human?"));
            p.drawRect(600, 420, 80, 80);
        }
        // The page is encoded to PNG in memory, because the console takes its picture as base64
        // text in a JSON object.
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        page.save(&buffer, "PNG");
        QWidget window;
        // Without a state the console cannot fetch a page, so the picture is handed to it
        // directly.
        auto* console = new AskCards::TakeoverConsole(nullptr, m, &window);
        console->applyScreenshot(
            boost::json::object{{"png_base64", png.toBase64().toStdString()}, {"url", "https://shop.example/verify"}});
        window.resize(700, 10);
        window.show();
        QCoreApplication::processEvents();
        // heightForWidth is -1 for a widget whose height does not depend on its width, and the
        // size hint is used in that case.
        console->setGeometry(
            0, 0, 700, console->heightForWidth(700) > 0 ? console->heightForWidth(700) : console->sizeHint().height());
        // This window has no layout, so it is fitted to the console by hand to leave no empty edge
        // in the picture.
        window.resize(console->size());
        QCoreApplication::processEvents();
        QVERIFY(Screenshots::save(window, dir, QStringLiteral("ask-console"), dark));
    }
};

// The generated moc code is included after this because the class, with its Q_OBJECT, is defined
// in a source file and not in a header.
LUMAQ_TEST(AskScreenshots)
#include "tst_ask_screenshots.moc"
