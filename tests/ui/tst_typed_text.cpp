#include "test_registry.h"

#include "widgets/common/bottom_sheet.h"
#include "widgets/common/dialog_footer.h"
#include "widgets/common/floating_message.h"
#include "widgets/common/form_dialog.h"
#include "widgets/common/in_window_dialog.h"
#include "widgets/common/page_scaffold.h"
#include "widgets/common/typed_text.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

namespace {

// A dialog's content as the app's: a name, a goal, a search that filters as it is typed, and the
// kit's footer with "Cancel" at the foot of a dialog about as tall as the window.
struct DialogContent {
    QWidget* widget = new QWidget;
    QLineEdit* name = new QLineEdit;
    QPlainTextEdit* goal = new QPlainTextEdit;
    QLineEdit* search = new QLineEdit;
    DialogFooter* footer = new DialogFooter(QStringLiteral("Create"));

    DialogContent()
    {
        name->setAccessibleName(QStringLiteral("Name"));
        goal->setAccessibleName(QStringLiteral("Goal"));
        goal->setTabChangesFocus(true);
        search->setAccessibleName(QStringLiteral("Search"));
        TypedText::filtersAsTyped(search);
        auto* column = new QVBoxLayout(widget);
        column->addWidget(name);
        column->addWidget(goal);
        column->addWidget(search);
        column->addWidget(footer);
        widget->setMinimumHeight(560);
    }

    QWidget* field(const QString& key) const
    {
        if (key == u"name")
            return name;
        if (key == u"goal")
            return goal;
        return search;
    }
};

QString textOf(QWidget* field)
{
    if (auto* line = qobject_cast<QLineEdit*>(field))
        return line->text();
    return static_cast<QPlainTextEdit*>(field)->toPlainText();
}

// The handle of `sheet` dragged down by `distance` and let go.
void dragHandle(BottomSheet* sheet, int distance)
{
    const QRect card = sheet->sheetRect();
    const QPoint handle(card.center().x(), card.top() + BottomSheet::handleHeight / 2);
    QTest::mousePress(sheet, Qt::LeftButton, {}, handle);
    const QPoint to = handle + QPoint(0, distance);
    QMouseEvent move(QEvent::MouseMove, QPointF(to), sheet->mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(sheet, &move);
    QTest::mouseRelease(sheet, Qt::LeftButton, {}, to);
}

}  // namespace

// What the kit does with text a person typed, wherever it is typed: a field opened on text takes
// the keyboard at its end; Escape, a click beside a dialog or a sheet dragged away keep it (and
// say how to leave); a tab built anew on each visit keeps it; a query that ran is no typed work.
class TypedTextTest : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        m_window.reset(new QWidget);
        m_window->resize(900, 700);
        m_window->show();
        QApplication::setActiveWindow(m_window.get());
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    }
    void cleanup() { m_window.reset(); }

    void escapeOrAClickBesideClosesOnlyWhatHoldsNothingTyped_data()
    {
        // clang-format off
        QTest::addColumn<bool>("sheet");
        QTest::addColumn<QString>("way");    // "Escape", "beside" (a click on the scrim), "drag" (the handle far down)
        QTest::addColumn<QString>("typed");  // the field typed into; empty: none
        QTest::addColumn<bool>("closes");
        QTest::newRow("dialog, Escape, nothing typed")         << false << "Escape" << ""       << true;
        QTest::newRow("dialog, Escape, a name typed")          << false << "Escape" << "name"   << false;
        QTest::newRow("dialog, Escape, a goal typed")          << false << "Escape" << "goal"   << false;
        QTest::newRow("dialog, Escape, a search typed")        << false << "Escape" << "search" << true;
        QTest::newRow("dialog, beside, nothing typed")         << false << "beside" << ""       << true;
        QTest::newRow("dialog, beside, a name typed")          << false << "beside" << "name"   << false;
        QTest::newRow("dialog, beside, a goal typed")          << false << "beside" << "goal"   << false;
        QTest::newRow("sheet, Escape, a goal typed")           << true  << "Escape" << "goal"   << false;
        QTest::newRow("sheet, beside, a name typed")           << true  << "beside" << "name"   << false;
        QTest::newRow("sheet, dragged away, a name typed")     << true  << "drag"   << "name"   << false;
        QTest::newRow("sheet, dragged away, nothing typed")    << true  << "drag"   << ""       << true;
        // clang-format on
    }
    void escapeOrAClickBesideClosesOnlyWhatHoldsNothingTyped()
    {
        QFETCH(bool, sheet);
        QFETCH(QString, way);
        QFETCH(QString, typed);
        QFETCH(bool, closes);
        DialogContent content;
        QPointer<ModalLayer> layer;
        if (sheet)
            layer = BottomSheet::open(m_window.get(), content.widget, 0.8);
        else
            layer = InWindowDialog::open(m_window.get(), content.widget);
        QVERIFY(layer);
        QWidget* field = typed.isEmpty() ? content.name : content.field(typed);
        QTRY_VERIFY(content.name->hasFocus());
        field->setFocus(Qt::TabFocusReason);
        if (!typed.isEmpty())
            QTest::keyClicks(field, QStringLiteral("Fintech founders"));
        const QString before = textOf(field);

        if (way == u"Escape")
            QTest::keyClick(field, Qt::Key_Escape);
        else if (way == u"beside")
            QTest::mouseClick(layer, Qt::LeftButton, {}, QPoint(4, 4));
        else
            dragHandle(static_cast<BottomSheet*>(layer.data()), BottomSheet::closeDragDistance + 20);
        QCoreApplication::processEvents();
        FloatingMessageHost* host = FloatingMessageHost::of(m_window.get());
        if (closes) {
            QVERIFY(!layer || layer->isFinished());
            QCOMPARE(host->shownText(), QString());
            return;
        }
        QVERIFY2(layer && !layer->isFinished() && layer->isVisible(), "what was typed was thrown away");
        QCOMPARE(textOf(field), before);
        // The keyboard stays in the field, so typing goes on where it was.
        QCOMPARE(QApplication::focusWidget(), field);
        QCOMPARE(host->shownText(), TypedText::keptNotice());
        // The notice hides neither what was typed nor the Cancel it names.
        const auto inWindow = [&](QWidget* w) { return QRect(w->mapTo(m_window.get(), QPoint(0, 0)), w->size()); };
        QVERIFY(!host->geometry().intersects(inWindow(field)));
        QVERIFY(!host->geometry().intersects(inWindow(content.footer->cancelButton())));
        // Said once, however often the person presses.
        QTest::keyClick(field, Qt::Key_Escape);
        QCOMPARE(host->pending(), 0);
        if (sheet)
            QCOMPARE(static_cast<BottomSheet*>(layer.data())->sheetRect().bottom(), m_window->height() - 1);
        // "Cancel" still throws the text away.
        QTest::mouseClick(content.footer->cancelButton(), Qt::LeftButton);
        QTRY_VERIFY(!layer);
    }

    // A dialog (or an editor the program fills) opened on text takes the keyboard at the end of
    // it: what is typed at once goes after the text, never before it or over it.
    void aFieldOpenedOnTextTakesTheKeyboardAtItsEnd_data()
    {
        QTest::addColumn<int>("lines");
        QTest::newRow("a dialog's line field") << 1;
        QTest::newRow("a dialog's text box") << 6;
        QTest::newRow("an editor filled by the program") << 0;
    }
    void aFieldOpenedOnTextTakesTheKeyboardAtItsEnd()
    {
        QFETCH(int, lines);
        const QString text = QStringLiteral("Tell me about my week");
        QWidget* field = nullptr;
        if (lines > 0) {
            FormDialog* form = FormDialog::open(m_window.get(), QStringLiteral("Edit"),
                                                {{.key = QStringLiteral("text"), .text = text, .lines = lines}});
            QVERIFY(form);
            field = form->field(QStringLiteral("text"));
        } else {
            auto* editor = new QPlainTextEdit(m_window.get());
            TypedText::fill(editor, text);
            editor->show();
            editor->setFocus(Qt::TabFocusReason);
            QVERIFY(!TypedText::holds(editor));
            field = editor;
        }
        QTRY_VERIFY(field->hasFocus());
        QTest::keyClicks(field, QStringLiteral(" and next"));
        QCOMPARE(textOf(field), text + QStringLiteral(" and next"));
    }

    // A tab built anew on each visit keeps its view while it holds typed text (an unsaved file,
    // a command not run), and is built anew again once it holds none.
    void aRebuiltTabLeftWithTypedTextShowsAgainAsItWasLeft_data()
    {
        // clang-format off
        QTest::addColumn<QString>("field");  // "line" (a command) or "document" (a file)
        QTest::addColumn<QString>("done");   // "" nothing typed, "type", "save" (typed, then kept)
        QTest::addColumn<bool>("kept");
        QTest::newRow("nothing typed")             << "document" << ""     << false;
        QTest::newRow("a file edited")             << "document" << "type" << true;
        QTest::newRow("a file edited, then saved") << "document" << "save" << false;
        QTest::newRow("a command typed")           << "line"     << "type" << true;
        // clang-format on
    }
    void aRebuiltTabLeftWithTypedTextShowsAgainAsItWasLeft()
    {
        QFETCH(QString, field);
        QFETCH(QString, done);
        QFETCH(bool, kept);
        int builds = 0;
        auto* page = new PageScaffold(QStringLiteral("Computer"), m_window.get());
        page->setTabs({{QStringLiteral("Files"),
                        [&] {
                            ++builds;
                            auto* view = new QWidget;
                            auto* column = new QVBoxLayout(view);
                            if (field == u"line")
                                column->addWidget(new QLineEdit);
                            else
                                column->addWidget(new QPlainTextEdit(QStringLiteral("# Notes")));
                            return view;
                        },
                        PageScaffold::Rebuilt},
                       {QStringLiteral("Tools"), [] { return new QWidget; }, PageScaffold::Rebuilt}});
        page->show();
        QWidget* view = page->tabView(0);
        QWidget* text = field == u"line" ? static_cast<QWidget*>(view->findChild<QLineEdit*>())
                                         : view->findChild<QPlainTextEdit*>();
        QVERIFY(text);
        text->setFocus();
        if (!done.isEmpty())
            QTest::keyClicks(text, QStringLiteral("ls -la"));
        if (done == u"save")
            static_cast<QPlainTextEdit*>(text)->document()->setModified(false);
        const QString typed = textOf(text);

        page->setCurrentTab(1);
        page->setCurrentTab(0);
        QCoreApplication::processEvents();
        QCOMPARE(page->tabView(0) == view, kept);
        QCOMPARE(builds, kept ? 1 : 2);
        if (kept)
            QCOMPARE(textOf(text), typed);
    }

private:
    std::unique_ptr<QWidget> m_window;
};

LUMAQ_TEST(TypedTextTest)

#include "tst_typed_text.moc"
