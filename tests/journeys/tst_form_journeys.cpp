#include "journey_client.h"
#include "scene_check.h"
#include "test_registry.h"

#include "widgets/common/grow_with_lines.h"
#include "widgets/common/in_window_dialog.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QCalendarWidget>
#include <QLayout>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTableView>

using namespace Journey;

// The date field of a form card: one click on a day picks it and closes the picker; a day moved
// to with the keys is chosen by Enter, and closing the picker without a choice changes nothing.
class FormJourneys : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(server.start());
        QVERIFY(client.start(server));
        J_DO(client.signIn(server));
        J_DO(client.send(QStringLiteral("card kinds")));
        J_DO(client.waitForAnswer());
    }

    void init() { J_DO(client.closeEverything()); }

    void oneClickPicksADay()
    {
        J_DO(openPicker());
        J_DO(clickDay(15));
        J_WAIT(!client.openDialog(), QStringLiteral("one click on a day left the picker open"));
        J_WAIT(dateShown() == QLatin1String("2026-04-15"),
               QStringLiteral("the field shows \"%1\" after a click on the 15th").arg(dateShown()));
    }

    // The arrow keys only move through the month: the day moved to is the field's value once Enter
    // chooses it; a click outside or Escape closes the picker with the field as it was.
    void aDayMovedToIsKeptOnlyWhenChosen_data()
    {
        QTest::addColumn<QString>("close");
        QTest::newRow("a click outside") << QStringLiteral("outside");
        QTest::newRow("Escape") << QStringLiteral("escape");
        QTest::newRow("Enter") << QStringLiteral("enter");
    }
    void aDayMovedToIsKeptOnlyWhenChosen()
    {
        QFETCH(QString, close);
        J_DO(openPicker());
        const QString before = dateShown();
        J_KEY(Qt::Key_Right);
        QCalendarWidget* calendar = picker();
        QVERIFY(calendar);
        const QDate moved = calendar->selectedDate();
        QVERIFY2(moved.isValid() && moved.toString(Qt::ISODate) != before,
                 qPrintable(QStringLiteral("the arrow key did not move the day (still %1)").arg(before)));
        QCOMPARE(dateShown(), before);
        if (close == u"outside")
            click(client.openDialog(), QPoint(4, 4));  // the dimmed window around the picker
        else
            J_KEY(close == u"escape" ? Qt::Key_Escape : Qt::Key_Return);
        J_WAIT(!client.openDialog(), QStringLiteral("%1 left the picker open").arg(QTest::currentDataTag()));
        const QString expected = close == u"enter" ? moved.toString(Qt::ISODate) : before;
        J_WAIT(dateShown() == expected, QStringLiteral("after %1 the field shows \"%2\", not %3")
                                            .arg(QTest::currentDataTag(), dateShown(), expected));
    }

    // Lines typed into "Anything else" make the field grow, and the card with it: every line shows
    // and nothing is drawn over the field, while it is typed into and once the next answer has
    // made the form read-only.
    void aFieldTypedIntoGrowsWithItsLines()
    {
        J_DO(reach(QStringLiteral("Anything else")));
        J_CLICK("Anything else");
        type(QStringLiteral("Big expenses coming up: the car service in May, a wedding in June and the school fees "
                            "for the next term, all in the same quarter, plus a trip in July."));
        for (const char* line : {"And a new laptop.", "Maybe."}) {
            J_KEY(Qt::Key_Return);
            type(QString::fromLatin1(line));
        }
        J_DO(showsWhole(QStringLiteral("while it is typed into")));
        J_DO(client.send(QStringLiteral("hello")));
        J_DO(client.waitForAnswer());
        J_DO(reach(QStringLiteral("Anything else")));
        J_DO(showsWhole(QStringLiteral("once the form is read-only")));
    }

private:
    static QString fieldName() { return QStringLiteral("Start on"); }

    // The field's lines all show and the window shows nothing cut or drawn over (the scene check).
    void showsWhole(const QString& when)
    {
        QPlainTextEdit* field = nullptr;
        for (QWidget* w : allNamed(QStringLiteral("Anything else")))
            if (auto* edit = qobject_cast<QPlainTextEdit*>(w))
                field = edit;
        QVERIFY2(field, "the form shows no \"Anything else\"");
        J_WAIT(field->height() == field->minimumHeight() && shownLineCount(field) == 4,
               QStringLiteral("%1 the field is %2 px high of its %3, with %4 lines")
                   .arg(when)
                   .arg(field->height())
                   .arg(field->minimumHeight())
                   .arg(shownLineCount(field)));
        QCOMPARE(field->verticalScrollBar()->value(), 0);
        // The list makes room for a row that grew on its next turns.
        QStringList faults;
        J_WAIT((faults = SceneCheck::faults(*client.window(), client.window()->grab().toImage())).isEmpty(),
               when + QStringLiteral(": ") + faults.join(u'\n'));
    }

    // Turns the wheel over the conversation until the control named `name` stands in the middle
    // part of the view, where it can be pressed.
    void reach(const QString& name)
    {
        J_WAIT_SHOWN(name);
        for (int turn = 0; turn < 80; ++turn) {
            QWidget* field = find(name);
            QWidget* list = field->parentWidget();
            while (list && !list->inherits("QAbstractScrollArea"))
                list = list->parentWidget();
            QVERIFY2(list, qPrintable(name + QStringLiteral(" lies in no scrolled view")));
            const int middle = field->mapTo(list, field->rect().center()).y();
            if (middle > list->height() / 4 && middle < list->height() * 3 / 4 && whyNotReachable(field).isEmpty())
                return;
            wheel(list, middle < list->height() / 2 ? 1 : -1);
            QCoreApplication::processEvents();
        }
        QFAIL(qPrintable(name + QStringLiteral(" cannot be reached: ") + whyNotReachable(find(name))));
    }

    // The field, not the picker that drops down from it under the same name.
    QAbstractButton* dateButton() const
    {
        for (QAbstractButton* b : client.window()->findChildren<QAbstractButton*>())
            if (b->isVisible() && b->accessibleName() == fieldName())
                return b;
        return nullptr;
    }
    QString dateShown() const
    {
        QAbstractButton* b = dateButton();
        return b ? b->text().trimmed() : QStringLiteral("<no date field>");
    }
    QCalendarWidget* picker() const
    {
        return client.openDialog() ? client.openDialog()->findChild<QCalendarWidget*>() : nullptr;
    }

    // Turns the wheel over the conversation until the date field can be pressed, and opens it.
    void openPicker()
    {
        J_DO(reach(fieldName()));
        J_CLICK(fieldName());
        J_WAIT(picker() && picker()->isVisible(), QStringLiteral("the date field opened no picker"));
    }

    // Clicks the cell of the shown month that reads `day`.
    void clickDay(int day)
    {
        auto* view = picker()->findChild<QTableView*>();
        QVERIFY2(view, "the picker has no day grid");
        QAbstractItemModel* model = view->model();
        bool inMonth = false;
        for (int r = 0; r < model->rowCount(); ++r)
            for (int c = 0; c < model->columnCount(); ++c) {
                const int shown = model->index(r, c).data().toInt();
                // The grid opens with the last days of the month before: the month starts at its "1".
                if (shown == 1)
                    inMonth = true;
                if (inMonth && shown == day) {
                    click(view->viewport(), view->visualRect(model->index(r, c)).center());
                    return;
                }
            }
        QFAIL(qPrintable(QStringLiteral("the picker shows no day %1").arg(day)));
    }

    DevServer server;
    Client client;
};

LUMAQ_TEST(FormJourneys)
#include "tst_form_journeys.moc"
