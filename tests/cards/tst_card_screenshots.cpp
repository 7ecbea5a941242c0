/*
 * Turns the events of a script into widgets and saves a picture of each, once per theme row.
 * initTestCase() starts the server, picks the folder and parses the script with the server's
 * address filled in; render() needs all three and skips when pictures are not wanted. For each
 * event it knows, render() makes a widget and hands it to the shoot lambda, which hosts it in a
 * window, waits for pictures and bars, fits the height and saves. A last picture shows the choices
 * card answered.
 */
#include "card_test_support.h"
#include "build_paths.h"
#include "screenshots.h"
#include "state_fixture.h"
#include "test_registry.h"
#include "widgets/cards/card_view.h"
#include "widgets/cards/show/progress_cards.h"
#include "widgets/common/image_loader.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

// With ORIVEL_SCREENSHOTS set, renders every card of the card-kinds script (plus the plan box and
// the scheduled items) through the renderer, offscreen, light and dark, to build/screenshots/card-*.png.
class CardScreenshots : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        enabled = Screenshots::wanted();
        if (!enabled)
            return;
        QVERIFY(server.start());
        dir = Screenshots::folder();
        QVERIFY(!dir.isEmpty());
        QFile file(QStringLiteral(ORIVEL_SOURCE_DIR "/tools/devserver/scripts/card_kinds.json"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QString text = QString::fromUtf8(file.readAll());
        // Replaced in the text before parsing, so a mark is found wherever it stands in the
        // script.
        text.replace(QStringLiteral("{{base}}"), server.baseUrl());
        script = JsonRead::parse(text).as_object();
    }

    void render_data() { Screenshots::addThemeRows(); }

    void render()
    {
        QFETCH(bool, dark);
        if (!enabled)
            QSKIP("ORIVEL_SCREENSHOTS=0 leaves the scenes out");
        const Screenshots::Theme theme(dark);
        StateFixture f(server);
        CardEnv env;
        // A borrowed pointer: f is declared before env and outlives it and the widgets.
        env.state = f.state.get();

        QMap<QString, int> seen;
        // Takes the widget over: the window becomes its parent and deletes it when the lambda
        // ends. A failed check leaves only the lambda, so the following events are still drawn.
        auto shoot = [&](QWidget* widget, const QString& name) {
            QWidget window;
            window.setAutoFillBackground(true);
            auto* column = new QVBoxLayout(&window);
            column->setContentsMargins(16, 16, 16, 16);
            widget->setParent(&window);
            column->addWidget(widget);
            window.resize(640, 10);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            for (ShowCards::ImageBox* box : widget->findChildren<ShowCards::ImageBox*>())
                if (!box->hasImage() && !box->failed())
                    QSignalSpy(box, &ShowCards::ImageBox::settled).wait(5000);
            // A bar that moves from an earlier value is shot once it has arrived.
            for (auto* bar : widget->findChildren<ShowCards::ProgressBar*>())
                if (bar->target())
                    QTRY_COMPARE(bar->shown(), *bar->target());
            // Measured only now, once the contents have settled; the height of 10 above was just a
            // start.
            window.resize(640, column->totalHeightForWidth(640));
            QCoreApplication::processEvents();
            QVERIFY(Screenshots::save(window, dir, QStringLiteral("card-") + name, dark));
        };
        for (const auto& e : script.at("events").as_array()) {
            const auto& event = e.as_object();
            const auto type = event.at("event").as_string();
            const auto& data = event.at("data").as_object();
            if (type == "card") {
                CardData card;
                card.kind = JsonRead::toQString(data.at("kind").as_string());
                card.payload = data.at("payload").as_object();
                if (const auto* id = data.if_contains("id"))
                    card.id = JsonRead::toQString(id->as_string());
                auto* widget = new CardView(card, env);
                QVERIFY2(!widget->fallback(), qPrintable(card.kind));
                // The first card of a kind is saved under the kind alone, the second list as
                // card-list-2.
                const int n = ++seen[card.kind];
                shoot(widget, n == 1 ? card.kind : card.kind + u'-' + QString::number(n));
            } else if (type == "todos") {
                shoot(new ShowCards::TodoList(data.at("items").as_array()), QStringLiteral("plan"));
            } else if (type == "reminder" || type == "watch" || type == "goal") {
                // A copy, because the script is used again for the next theme row. ScheduledCard
                // gets the event's name as its type.
                auto item = data;
                item["type"] = type;
                shoot(new ShowCards::ScheduledCard(item), QStringLiteral("scheduled-") + JsonRead::toQString(type));
            }
        }
        // The choices once answered.
        CardData answered;
        answered.kind = QStringLiteral("choices");
        // Goes through every event, so the last choices card in the script is the one used.
        for (const auto& e : script.at("events").as_array())
            if (const auto* data = e.as_object().if_contains("data"))
                if (const auto* kind = data->as_object().if_contains("kind"); kind && *kind == "choices")
                    answered.payload = data->at("payload").as_object();
        answered.live = false;
        shoot(makeShowCard(answered, env, nullptr), QStringLiteral("choices-answered"));
    }

private:
    DevServer server;
    QString dir;
    boost::json::object script;
    bool enabled = false;
};

LUMAQ_TEST(CardScreenshots)
#include "tst_card_screenshots.moc"
