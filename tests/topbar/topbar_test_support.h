#pragma once
// A signed-in state over the development back end and a window that stands in for the frame.

#include "state_fixture.h"
#include "widgets/common/floating_message.h"

#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>

// Saves a partial settings document through the state and checks that it went through.
inline void savePrefs(AppState& state, boost::json::object partial)
{
    QVERIFY(awaitTask(state.savePrefs(std::move(partial))));
}

// The window: a frame widget holding a text field (the composer's place), with room for the
// floating messages and dialogs of the window.
struct FrameWindow {
    FrameWindow()
    {
        window.resize(1100, 700);
        auto* layout = new QVBoxLayout(&window);
        frame = new QWidget;
        auto* inner = new QVBoxLayout(frame);
        field = new QLineEdit;
        inner->addWidget(field);
        layout->addWidget(frame);
    }
    bool showActive()
    {
        window.show();
        if (!QTest::qWaitForWindowActive(&window))
            return false;
        field->setFocus();
        return field->hasFocus();
    }
    QString shownMessage() const
    {
        auto* host = FloatingMessageHost::of(const_cast<QWidget*>(&window));
        return host ? host->shownText() : QString();
    }

    QWidget window;
    QWidget* frame;
    QLineEdit* field;
};
