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
        QTest::addColumn<QString>("sent");
        QTest::newRow("value") << "Yes" << "confirm";
        QTest::newRow("plain text option") << "No thanks" << "No thanks";
        // clang-format on
    }
    void choiceIsSentAsTheAnswer()
    {
        QFETCH(QString, pressed);
        QFETCH(QString, sent);
        CardEnv env;
        env.state = fixture->state.get();
        const Built b = buildCard(
            cardOf("choices",
                   R"({"question": "Go ahead?", "options": [{"label": "Yes", "value": "confirm"}, "No thanks"]})"),
            env);
        QPushButton* button = nullptr;
        for (auto* candidate : b.card->findChildren<QPushButton*>())
            if (candidate->text() == pressed)
                button = candidate;
        QVERIFY(button);
        QVERIFY(button->isEnabled());
        QVERIFY(!b.card->findChild<QWidget*>(QStringLiteral("answered"))->isVisibleTo(b.card));
        QTest::mouseClick(button, Qt::LeftButton);
        // Marked answered at once; the buttons take no second answer.
        QVERIFY(b.card->findChild<QWidget*>(QStringLiteral("answered"))->isVisibleTo(b.card));
        for (auto* candidate : b.card->findChildren<QPushButton*>())
            QVERIFY(!candidate->isEnabled());
        auto sentAsUser = [&] {
            for (const auto& m : fixture->state->messages)
                if (m->role == Role::User && m->text == sent)
                    return true;
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(sentAsUser(), 10000);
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
