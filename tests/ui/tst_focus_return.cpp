#include "test_registry.h"

#include "widgets/common/focus_home.h"
#include "widgets/common/in_window_dialog.h"
#include "widgets/common/page_stack.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

// Where the keyboard goes when a dialog closes or a page is left: back to the control that opened
// it, else to where the person acts next on the page shown (its focus home), never to the page's
// root or its first control.
class FocusReturnTest : public QObject {
    Q_OBJECT
private slots:
    // A dialog that closes gives the keyboard back to the control that opened it, else (that
    // control went meanwhile) to where the person acts next on the page, never to the page's root
    // or its first control.
    void aClosingDialogGivesTheKeyboardBack_data()
    {
        QTest::addColumn<bool>("openerStays");
        QTest::newRow("to the control that opened it") << true;
        QTest::newRow("to the focus home when that control went") << false;
    }
    void aClosingDialogGivesTheKeyboardBack()
    {
        QFETCH(bool, openerStays);
        Frame frame;
        QVERIFY(frame.show());
        frame.opener->setFocus();
        QPointer<InWindowDialog> dialog = InWindowDialog::open(frame.opener, new QLineEdit);
        QVERIFY(dialog);
        QVERIFY(dialog->isAncestorOf(QApplication::focusWidget()));
        if (!openerStays)
            delete frame.opener.data();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(!dialog || dialog->isFinished());
        QWidget* expected = openerStays ? static_cast<QWidget*>(frame.opener) : frame.composer;
        QCOMPARE(QApplication::focusWidget(), expected);
    }

    // A page leaves with its back button or with Escape; the keyboard goes back to the control
    // that opened it, else to where the person acts next on the page shown again.
    void aLeavingPageGivesTheKeyboardBack_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::addColumn<bool>("openerStays");
        QTest::newRow("back, to its opener") << false << true;
        QTest::newRow("Escape, to its opener") << true << true;
        QTest::newRow("Escape, to the focus home") << true << false;
    }
    void aLeavingPageGivesTheKeyboardBack()
    {
        QFETCH(bool, escape);
        QFETCH(bool, openerStays);
        Frame frame;
        QVERIFY(frame.show());
        frame.opener->setFocus();
        auto* page = new Page;
        auto* column = new QVBoxLayout(page);
        auto* search = new QLineEdit;
        column->addWidget(search);
        QPointer<Page> alive(page);
        frame.stack->push(page);
        search->setFocus();
        if (!openerStays)
            delete frame.opener.data();
        if (escape)
            QTest::keyClick(search, Qt::Key_Escape);
        else
            page->back();
        QTRY_VERIFY(!alive);
        QWidget* expected = openerStays ? static_cast<QWidget*>(frame.opener) : frame.composer;
        QCOMPARE(QApplication::focusWidget(), expected);
    }

private:
    // A window as the app's: a page stack whose home page has a few buttons before its composer
    // (its focus home) and one of them opens dialogs and pages.
    struct Frame {
        QWidget window;
        PageStack* stack = nullptr;
        QPointer<QPushButton> opener;
        QLineEdit* composer = nullptr;

        bool show()
        {
            auto* column = new QVBoxLayout(&window);
            stack = new PageStack;
            column->addWidget(stack);
            auto* home = new QWidget;
            auto* homeColumn = new QVBoxLayout(home);
            homeColumn->addWidget(new QPushButton(QStringLiteral("New chat")));
            opener = new QPushButton(QStringLiteral("Ideas"));
            homeColumn->addWidget(opener);
            composer = new QLineEdit;
            composer->setAccessibleName(QStringLiteral("Message"));
            homeColumn->addWidget(composer);
            stack->setHome(home);
            FocusHome::set(home, composer);
            window.resize(800, 600);
            window.show();
            window.activateWindow();
            return QTest::qWaitForWindowActive(&window);
        }
    };
};

LUMAQ_TEST(FocusReturnTest)

#include "tst_focus_return.moc"
