#include "page_frame.h"
#include "test_registry.h"

#include "widgets/common/floating_message.h"
#include "widgets/common/focus_home.h"
#include "widgets/common/in_window_dialog.h"
#include "widgets/common/page_scaffold.h"
#include "widgets/common/page_stack.h"
#include "widgets/common/typed_text.h"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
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
        PageFrame frame;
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
        PageFrame frame;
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

    // Escape leaves a page only while leaving throws nothing typed away: a field the person typed
    // into keeps the page (and the text) until its owner keeps the text (saved, sent) or the person
    // takes the typing back. Text the program put there, or typing emptied again, is no reason to
    // stay; typing in a part of the page not shown now (another tab) is.
    void escapeLeavesOnlyAPageThatLosesNothingTyped_data()
    {
        // clang-format off
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("done");
        QTest::addColumn<bool>("leaves");
        QTest::newRow("a line, nothing typed")          << "line"      << ""      << true;
        QTest::newRow("a line typed")                   << "line"      << "type"  << false;
        QTest::newRow("a line typed, then undone")      << "line"      << "undo"  << true;
        QTest::newRow("a line typed, then erased")      << "line"      << "erase" << true;
        QTest::newRow("a line typed, then kept")        << "line"      << "keep"  << true;
        QTest::newRow("a line the program filled")      << "line"      << "fill"  << true;
        QTest::newRow("a line typed, then not shown")   << "line"      << "hide"  << false;
        QTest::newRow("a document typed")               << "document"  << "type"  << false;
        QTest::newRow("a document typed, then undone")  << "document"  << "undo"  << true;
        QTest::newRow("a document typed, then kept")    << "document"  << "keep"  << true;
        QTest::newRow("a document the program filled")  << "document"  << "fill"  << true;
        QTest::newRow("a document emptied")             << "document"  << "empty" << false;
        QTest::newRow("a filter typed")                 << "line"      << "filter" << true;
        QTest::newRow("a search typed, not run")        << "line"      << "query" << false;
        QTest::newRow("a search typed, then run")       << "line"      << "run"   << true;
        QTest::newRow("a search run, then typed again") << "line"      << "more"  << false;
        // clang-format on
    }
    void escapeLeavesOnlyAPageThatLosesNothingTyped()
    {
        QFETCH(QString, field);
        QFETCH(QString, done);
        QFETCH(bool, leaves);
        PageFrame frame;
        QVERIFY(frame.show());
        frame.opener->setFocus();
        auto* page = new Page;
        auto* column = new QVBoxLayout(page);
        auto* other = new QLineEdit;
        other->setAccessibleName(QStringLiteral("Search"));
        column->addWidget(other);
        auto* part = new QWidget;  // a tab of the page
        auto* partColumn = new QVBoxLayout(part);
        auto* line = field == u"line" ? new QLineEdit(QStringLiteral("Pune")) : nullptr;
        auto* document = field == u"document" ? new QPlainTextEdit(QStringLiteral("Rent is due")) : nullptr;
        QWidget* typedInto = line ? static_cast<QWidget*>(line) : document;
        partColumn->addWidget(typedInto);
        column->addWidget(part);
        QPointer<Page> alive(page);
        frame.stack->push(page);
        const auto text = [&] { return line ? line->text() : document->toPlainText(); };

        typedInto->setFocus();
        if (document)
            document->moveCursor(QTextCursor::End);
        if (done == u"filter")
            TypedText::filtersAsTyped(line);
        if (done == u"empty") {
            QTest::keyClick(typedInto, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(typedInto, Qt::Key_Delete);
        } else if (!done.isEmpty()) {
            QTest::keyClicks(typedInto, QStringLiteral(" now"));
        }
        if (done == u"undo") {
            QTest::keyClick(typedInto, Qt::Key_Z, Qt::ControlModifier);
        } else if (done == u"erase") {
            QTest::keyClick(typedInto, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(typedInto, Qt::Key_Backspace);
        } else if (done == u"keep") {
            if (line)
                line->setModified(false);
            else
                document->document()->setModified(false);
        } else if (done == u"run" || done == u"more") {
            TypedText::queryRan(line);
            if (done == u"more")
                QTest::keyClicks(line, QStringLiteral(" more"));
        } else if (done == u"fill") {
            if (line)
                line->setText(QStringLiteral("from the server"));
            else
                document->setPlainText(QStringLiteral("from the server"));
        }
        const QString before = text();
        QWidget* escapedIn = typedInto;
        if (done == u"hide") {
            part->hide();
            other->setFocus();
            escapedIn = other;
        }
        QTest::keyClick(escapedIn, Qt::Key_Escape);
        if (leaves) {
            QTRY_VERIFY(!alive);
            QCOMPARE(QApplication::focusWidget(), frame.opener.data());
            return;
        }
        QCoreApplication::processEvents();
        QVERIFY2(alive && !page->isClosed() && frame.stack->currentWidget() == page, "Escape threw the typing away");
        QCOMPARE(text(), before);
        QVERIFY(escapedIn->hasFocus());
        // It says how to leave instead.
        QCOMPARE(FloatingMessageHost::of(&frame.window)->shownText(), TypedText::keptNotice());
        // The back button still leaves.
        page->back();
        QTRY_VERIFY(!alive);
    }

    // A page shown in a dialog (the settings) stays with what was typed in it: Escape reaches the
    // page before the dialog, which would close with it.
    void escapeKeepsADialogsPageWithTypedText_data()
    {
        QTest::addColumn<bool>("typed");
        QTest::newRow("nothing typed: the dialog closes") << false;
        QTest::newRow("typed: the dialog stays") << true;
    }
    void escapeKeepsADialogsPageWithTypedText()
    {
        QFETCH(bool, typed);
        PageFrame frame;
        QVERIFY(frame.show());
        frame.opener->setFocus();
        auto* page = new Page;
        auto* column = new QVBoxLayout(page);
        auto* name = new QLineEdit;
        name->setAccessibleName(QStringLiteral("Nickname"));
        column->addWidget(name);
        QPointer<InWindowDialog> dialog = InWindowDialog::open(frame.opener, page);
        QVERIFY(dialog);
        name->setFocus();
        if (typed)
            QTest::keyClicks(name, QStringLiteral("Ana"));
        QTest::keyClick(name, Qt::Key_Escape);
        QCoreApplication::processEvents();
        QCOMPARE(!dialog || dialog->isFinished(), !typed);
        if (typed) {
            QCOMPARE(name->text(), QStringLiteral("Ana"));
            QVERIFY(name->hasFocus());
        }
    }

    // A page opens with the keyboard on its first control (its back button), under its title: a
    // screen reader announces the page by its title, then the control, never a nameless filler.
    void aPageOpensOnItsFirstControlUnderItsTitle()
    {
        PageFrame frame;
        QVERIFY(frame.show());
        frame.opener->setFocus(Qt::TabFocusReason);
        auto* page = new PageScaffold(QStringLiteral("Network"));
        auto* body = new QWidget;
        auto* column = new QVBoxLayout(body);
        column->addWidget(new QPushButton(QStringLiteral("Pick again")));
        page->setBody(body);
        frame.stack->push(page);
        QWidget* focused = QApplication::focusWidget();
        QVERIFY(focused);
        QCOMPARE(focused->accessibleName(), QStringLiteral("Back"));
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(page);
        QVERIFY(face);
        QCOMPARE(face->text(QAccessible::Name), QStringLiteral("Network"));
        QCOMPARE(face->role(), QAccessible::Pane);
        page->setTitle(QStringLiteral("Campaign"));
        QCOMPARE(face->text(QAccessible::Name), QStringLiteral("Campaign"));
        // The title stands above the control the keyboard is on, for the reader to say first.
        bool under = false;
        for (QAccessibleInterface* up = QAccessible::queryAccessibleInterface(focused); up && !under; up = up->parent())
            under = up->object() == page;
        QVERIFY(under);
    }
};

LUMAQ_TEST(FocusReturnTest)

#include "tst_focus_return.moc"
