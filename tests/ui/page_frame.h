#pragma once
// A window as the app's, for the tests of where the keyboard goes: a page stack whose home page
// has a panel button, the button that opens dialogs and pages, and the composer (its focus home).

#include "widgets/common/focus_home.h"
#include "widgets/common/page_stack.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

struct PageFrame {
    QWidget window;
    PageStack* stack = nullptr;
    QPointer<QPushButton> opener;
    QLineEdit* composer = nullptr;

    PageFrame()
    {
        auto* column = new QVBoxLayout(&window);
        stack = new PageStack;
        column->addWidget(stack);
        auto* home = new QWidget;
        auto* homeColumn = new QVBoxLayout(home);
        homeColumn->addWidget(new QPushButton(QStringLiteral("Close sidebar")));
        opener = new QPushButton(QStringLiteral("Network"));
        homeColumn->addWidget(opener);
        composer = new QLineEdit;
        composer->setAccessibleName(QStringLiteral("Message"));
        homeColumn->addWidget(composer);
        stack->setHome(home);
        FocusHome::set(home, composer);
        window.resize(800, 600);
    }

    bool show()
    {
        window.show();
        window.activateWindow();
        return QTest::qWaitForWindowActive(&window);
    }
};
