#include "chat_test_support.h"
#include "screenshots.h"
#include "test_registry.h"
#include "widgets/chat/step_timeline.h"

using namespace chattest;

// With ORIVEL_SCREENSHOTS set, renders the conversation offscreen, light and dark, to
// build/screenshots/: the empty chat, a reply streaming with reasoning and steps, a finished
// answer with code and a key/value card, and a long thread.
class ChatScreenshots : public QObject {
    Q_OBJECT
private slots:

    void render_data() { Screenshots::addThemeRows(); }

    void render()
    {
        QFETCH(bool, dark);
        // A skip in initTestCase would also end the classes run after this one in the same binary.
        if (!Screenshots::wanted())
            QSKIP("ORIVEL_SCREENSHOTS=0 leaves the scenes out");
        if (m_dir.isEmpty()) {
            QVERIFY(m_server.start());
            m_dir = Screenshots::folder();
            QVERIFY(!m_dir.isEmpty());
        }
        const Screenshots::Theme theme(dark);
        m_server.reset();

        auto shot = [&](ChatHarness& h, const QString& name) {
            h.view->list()->flush();
            QApplication::processEvents();
            h.view->list()->flush();
            QVERIFY(Screenshots::save(*h.view, m_dir, QStringLiteral("chat-") + name, dark));
        };
        {
            ChatHarness h(m_server, QSize(1100, 640));
            h.fx.state->dashboardsLoaded = true;
            emit h.fx.state->dashboardsChanged();
            shot(h, QStringLiteral("empty"));
        }
        {
            // Mid-stream: reasoning done, the third step running, the first words of the answer not
            // yet there; the timeline opened.
            ChatHarness h(m_server, QSize(1100, 760));
            auto live = folded(QStringLiteral("showcase"), 9, false);
            h.setMessages({ChatMessage::user(QStringLiteral("Make me a reading plan (showcase)")), live});
            h.view->uiStates().of(live.get()).stepsExpanded = true;
            h.view->uiStates().of(live.get()).reasoningExpanded = true;
            h.view->list()->rebuildAll();
            shot(h, QStringLiteral("streaming"));
        }
        {
            ChatHarness h(m_server, QSize(1100, 1400));
            auto done = folded(QStringLiteral("showcase"));
            h.setMessages({ChatMessage::user(QStringLiteral("Make me a reading plan (showcase)")), done});
            h.bar()->setValue(0);
            shot(h, QStringLiteral("answer"));
        }
        {
            ChatHarness h(m_server, QSize(560, 900));
            auto done = folded(QStringLiteral("showcase"));
            h.setMessages({ChatMessage::user(QStringLiteral("Make me a reading plan (showcase)")), done});
            h.bar()->setValue(0);
            shot(h, QStringLiteral("answer-narrow"));
        }
        {
            ChatHarness h(m_server, QSize(1100, 800));
            std::vector<std::shared_ptr<ChatMessage>> msgs;
            for (int i = 0; i < 200; ++i) {
                msgs.push_back(ChatMessage::user(QStringLiteral("Question %1 about the plan?").arg(i)));
                msgs.push_back(folded(i % 3 ? QStringLiteral("default") : QStringLiteral("showcase")));
            }
            h.setMessages(msgs);
            shot(h, QStringLiteral("long-thread"));
        }
    }

private:
    DevServer m_server;
    QString m_dir;
};

LUMAQ_TEST(ChatScreenshots)
#include "tst_chat_screenshots.moc"
