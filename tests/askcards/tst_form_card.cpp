// The form card: its message, validation, remembered answers and a send that fails.

#include "../engine/engine_support.h"
#include "test_registry.h"

#include "widgets/cards/ask/form_card.h"
#include "widgets/cards/card_kinds.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace engine;

namespace {

const char* const kTrip = R"({"title":"Trip details","fields":[
    {"name":"city","label":"City","required":true},
    {"name":"nights","label":"Nights","type":"number"},
    {"name":"notes","label":"Notes","type":"textarea"},
    {"name":"pets","label":"Pets","type":"toggle","required":true},
    {"name":"color","label":"Colour","type":"select","options":["Red","Blue"],"default":"Green"},
    {"name":"when","label":"When","type":"date","default":"2025-03-07"},
    {"name":"odd","label":"Odd","type":"hologram"},
    "not a field"]})";

struct FormWindow {
    FormWindow(AppState* state, const char* json, std::shared_ptr<ChatMessage> message = nullptr, int index = 0)
    {
        window.resize(640, 700);
        CardData card{QStringLiteral("form"), boost::json::parse(json).as_object(), std::nullopt, true};
        card_ = makeAskCard(card, CardEnv{state, std::move(message), index, true}, &window);
        card_->setGeometry(0, 0, 620, 690);
        window.show();
        QCoreApplication::processEvents();
    }
    template <typename T>
    T* find(const QString& name) const
    {
        for (auto* w : card_->findChildren<T*>(name))
            if (w->isVisibleTo(card_))
                return w;
        return nullptr;
    }
    QStringList errors() const
    {
        QStringList out;
        for (auto* l : card_->findChildren<QLabel*>(QStringLiteral("fieldError")))
            if (l->isVisibleTo(card_))
                out << l->text();
        return out;
    }
    void press() { QTest::mouseClick(find<QPushButton>(QStringLiteral("formSubmit")), Qt::LeftButton); }
    QWidget window;
    QWidget* card_ = nullptr;
};

}  // namespace

class FormCardTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(server.start()); }
    void init()
    {
        server.reset();
        AskCards::formMemory().clear();
    }

    void validationThenSendingTheAnswers()
    {
        Engine f(server);
        FormWindow w(f.state.get(), kTrip);
        QCOMPARE(w.find<QPushButton>(QStringLiteral("date-when"))->text(), QStringLiteral("2025-03-07"));
        QCOMPARE(w.find<QComboBox>(QStringLiteral("select-color"))->currentIndex(), -1);
        w.find<QLineEdit>(QStringLiteral("text-nights"))->setText(QStringLiteral("1,5"));
        w.find<QLineEdit>(QStringLiteral("text-city"))->setText(QStringLiteral("   "));
        w.press();
        QCOMPARE(w.errors(), (QStringList{QStringLiteral("Required"), QStringLiteral("Enter a number")}));
        QVERIFY(!w.find<QLabel>(QStringLiteral("formAnswered")));
        QCOMPARE(f.state->messages.size(), size_t(0));

        w.find<QLineEdit>(QStringLiteral("text-city"))->setText(QStringLiteral(" Pune "));
        w.find<QLineEdit>(QStringLiteral("text-nights"))->setText(QStringLiteral("3"));
        w.press();
        QTRY_VERIFY(w.find<QLabel>(QStringLiteral("formAnswered")));
        QVERIFY(!f.state->messages.empty());
        QCOMPARE(f.state->messages.front()->text,
                 QStringLiteral("Trip details\n- City: Pune\n- Nights: 3\n- Pets: No\n- Colour: Green\n- When: 2025-03-07"));
        // Drawn again (same title, no id): still answered, with its answers.
        FormWindow again(f.state.get(), kTrip);
        QVERIFY(again.find<QLabel>(QStringLiteral("formAnswered")));
        QVERIFY(!again.find<QPushButton>(QStringLiteral("formSubmit")));
        // Signing out forgets the answers.
        awaitTask(f.state->logout(false));
        QVERIFY(AskCards::formMemory().isEmpty());
    }

    void aFailedSendLeavesTheFormOpen()
    {
        Engine f(server);
        server.failNext(QStringLiteral("POST"), QStringLiteral("/api/threads"), 500);
        FormWindow w(f.state.get(), R"({"fields":[]})");
        w.press();
        QTRY_COMPARE(w.find<QPushButton>(QStringLiteral("formSubmit"))->text(), QStringLiteral("Send"));
        QVERIFY(w.find<QPushButton>(QStringLiteral("formSubmit"))->isEnabled());
        QVERIFY(!w.find<QLabel>(QStringLiteral("formAnswered")));
        // Sent the second time: just the title line.
        w.press();
        QTRY_VERIFY(w.find<QLabel>(QStringLiteral("formAnswered")));
        QCOMPARE(f.state->messages.front()->text, QStringLiteral("Form"));
    }

    void formsWithoutIdOrTitleAreKeptApart()
    {
        auto m = ChatMessage::assistant();
        FormWindow a(nullptr, R"({"fields":[{"name":"x"}]})", m, 0);
        FormWindow b(nullptr, R"({"fields":[{"name":"x"}]})", m, 1);
        a.find<QLineEdit>(QStringLiteral("text-x"))->setText(QStringLiteral("one"));
        FormWindow a2(nullptr, R"({"fields":[{"name":"x"}]})", m, 0);
        QCOMPARE(a2.find<QLineEdit>(QStringLiteral("text-x"))->text(), QStringLiteral("one"));
        QCOMPARE(b.find<QLineEdit>(QStringLiteral("text-x"))->text(), QString());
    }

private:
    DevServer server;
};

LUMAQ_TEST(FormCardTest)

#include "tst_form_card.moc"
