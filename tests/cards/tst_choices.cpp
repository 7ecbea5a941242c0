#include "card_test_support.h"
#include "state_fixture.h"
#include "test_registry.h"

#include <QPushButton>
#include <QTest>

// A choice goes into the conversation as the user's answer, through the engine's send, and the
// card then shows itself answered.
class ChoiceSendTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(server.start());
        fixture = std::make_unique<StateFixture>(server);
        fixture->signIn(server);
    }
    void cleanupTestCase()
    {
        fixture.reset();
        server.stop();
    }

    void choiceIsSentAsTheAnswer_data()
    {
        // clang-format off
        QTest::addColumn<QString>("pressed");
        QTest::addColumn<QString>("sent");  // empty: nothing can be sent
        QTest::newRow("value") << "Yes" << "confirm";
        QTest::newRow("plain text option") << "No thanks" << "No thanks";
        QTest::newRow("empty value") << "Blank" << "";
        // clang-format on
    }
    void choiceIsSentAsTheAnswer()
    {
        QFETCH(QString, pressed);
        QFETCH(QString, sent);
        CardEnv env;
        env.state = fixture->state.get();
        const Built b = buildCard(cardOf("choices", R"({"question": "Go ahead?", "options": [
                                      {"label": "Yes", "value": "confirm"}, "No thanks", {"label": "Blank", "value": ""}]})"),
                                  env);
        QPushButton* button = nullptr;
        for (auto* candidate : b.card->findChildren<QPushButton*>())
            if (candidate->text() == pressed)
                button = candidate;
        QVERIFY(button);
        QVERIFY(button->isEnabled());
        auto* answered = b.card->findChild<QWidget*>(QStringLiteral("answered"));
        QVERIFY(!answered->isVisibleTo(b.card));
        const auto userMessages = [&] {
            int count = 0;
            for (const auto& m : fixture->state->messages)
                count += m->role == Role::User;
            return count;
        };
        const int before = userMessages();
        QTest::mouseClick(button, Qt::LeftButton);
        if (sent.isEmpty()) {
            // Nothing went out: the card is not shown answered and takes another choice.
            QVERIFY(!answered->isVisibleTo(b.card));
            for (auto* candidate : b.card->findChildren<QPushButton*>())
                QVERIFY(candidate->isEnabled());
            QCOMPARE(userMessages(), before);
            return;
        }
        // The buttons take no second answer; the card is answered once the answer went out.
        for (auto* candidate : b.card->findChildren<QPushButton*>())
            QVERIFY(!candidate->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(answered->isVisibleTo(b.card), 10000);
        auto sentAsUser = [&] {
            for (const auto& m : fixture->state->messages)
                if (m->role == Role::User && m->text == sent)
                    return true;
            return false;
        };
        QVERIFY(sentAsUser());
        for (auto* candidate : b.card->findChildren<QPushButton*>())
            QVERIFY(!candidate->isEnabled());
        // Let the reply finish before the next case sends again.
        QTRY_VERIFY_WITH_TIMEOUT(!fixture->state->streaming(), 10000);
        int count = 0;
        for (const auto& m : fixture->state->messages)
            count += m->role == Role::User && m->text == sent;
        QCOMPARE(count, 1);
    }

private:
    DevServer server;
    std::unique_ptr<StateFixture> fixture;
};

LUMAQ_TEST(ChoiceSendTest)
#include "tst_choices.moc"
