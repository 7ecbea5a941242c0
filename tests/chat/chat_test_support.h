#pragma once
// Helpers of the conversation view tests: messages folded from the development back end's run
// scripts, and a chat view on a real AppState over the development back end.

#include "models/chat_message.h"
#include "build_paths.h"
#include "state_fixture.h"
#include "widgets/chat/chat_view.h"
#include "widgets/chat/message_list.h"
#include "widgets/chat/message_row.h"

#include <QApplication>
#include <QFile>
#include <QScrollBar>
#include <QTest>
#include <memory>

namespace chattest {

// The events of a script under tools/devserver/scripts, as the back end sends them.
inline std::vector<SseEvent> scriptEvents(const QString& name)
{
    QFile f(QStringLiteral(ORIVEL_SOURCE_DIR "/tools/devserver/scripts/") + name + QStringLiteral(".json"));
    if (!f.open(QIODevice::ReadOnly))
        qFatal("no script %s", qPrintable(name));
    const boost::json::value doc = boost::json::parse(f.readAll().toStdString());
    std::vector<SseEvent> out;
    for (const auto& e : doc.at("events").as_array()) {
        const auto& o = e.as_object();
        out.push_back({QString::fromStdString(std::string(o.at("event").as_string())), o.at("data").as_object()});
    }
    return out;
}

// An assistant message folded from the first `count` events of a script (all when negative);
// `finish` adds the run id and the closing result, as a finished run has them.
inline std::shared_ptr<ChatMessage> folded(const QString& script, int count = -1, bool finish = true)
{
    auto m = ChatMessage::assistant();
    m->apply(SseEvent{QStringLiteral("metadata"), boost::json::object{{"run_id", "run_1"}, {"thread_id", "t_1"}}});
    const auto events = scriptEvents(script);
    const int n = count < 0 ? int(events.size()) : qMin(count, int(events.size()));
    for (int i = 0; i < n; ++i)
        m->apply(events[size_t(i)]);
    if (finish) {
        m->apply(SseEvent{QStringLiteral("result"), boost::json::object{{"status", "completed"}, {"run_id", "run_1"}}});
        m->apply(SseEvent{QStringLiteral("end"), {}});
    }
    return m;
}

inline std::shared_ptr<ChatMessage> answer(const QString& text, bool streaming = false)
{
    auto m = ChatMessage::assistant();
    m->text = text;
    m->streaming = streaming;
    m->touch();
    return m;
}

// A chat view in its own window on a state over the development back end.
// A finished answer whose model thought `ms` milliseconds first, about "Weighing the evenings".
inline std::shared_ptr<ChatMessage> reasonedAnswer(int ms)
{
    auto m = answer(QStringLiteral("Done."));
    m->reasoning = QStringLiteral("Weighing the evenings");
    m->reasoningStart = QDateTime::fromMSecsSinceEpoch(1'000'000);
    m->reasoningEnd = m->reasoningStart->addMSecs(ms);
    m->touch();
    return m;
}

struct ChatHarness {
    explicit ChatHarness(DevServer& server, QSize size = QSize(900, 700)) : fx(server)
    {
        view = std::make_unique<ChatView>(fx.state.get());
        view->resize(size);
        view->show();
        QApplication::processEvents();
    }
    ~ChatHarness() { view.reset(); }

    void setMessages(std::vector<std::shared_ptr<ChatMessage>> messages)
    {
        fx.state->messages = std::move(messages);
        emit fx.state->messagesChanged();
        view->list()->flush();
    }
    // What the engine does after one message changed.
    void touched(const std::shared_ptr<ChatMessage>& m)
    {
        m->touch();
        view->list()->messageChanged(m.get());
        view->list()->flush();
    }
    MessageRow* row(const std::shared_ptr<ChatMessage>& m) { return view->list()->rowFor(m.get()); }
    QScrollBar* bar() { return view->list()->verticalScrollBar(); }

    StateFixture fx;
    std::unique_ptr<ChatView> view;
};

}  // namespace chattest
