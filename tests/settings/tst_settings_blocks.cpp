/*
 * Puts single settings widgets together without a settings window or a server and checks them from
 * outside. Input comes as a simulated mouse click, a click() call or a triggered menu action. The
 * result is read back from a signal spy, a counter in a callback or a lookup among child widgets.
 * Each test makes its own widgets, so none needs another to have run first.
 */
#include "test_registry.h"

#include "widgets/common/clickable_row.h"
#include "widgets/common/controls.h"
#include "widgets/common/settings_blocks.h"
#include "widgets/common/settings_rows.h"

#include <QApplication>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

// The building blocks of the sections on their own: what they show for odd values and what a
// click asks for; none of them changes what it shows by itself.
class SettingsBlocksTest : public QObject {
    Q_OBJECT
private slots:
    void aDropDownShowsAValueWithoutAnOptionAsItself()
    {
        ChoiceButton pick({{QStringLiteral("en"), QStringLiteral("English")}});
        // No option has the value "xx", so the button falls back to the raw value as its text and
        // the menu has no entry to check.
        pick.setValue(QStringLiteral("xx"));
        QCOMPARE(pick.text(), QStringLiteral("xx"));
        pick.show();
        pick.click();
        QVERIFY(pick.openMenu());
        const auto actions = pick.openMenu()->actions();
        QCOMPARE(actions.size(), 1);
        QVERIFY(!actions.front()->isChecked());
        // Choosing asks, also for the value shown; the button keeps showing what it was given.
        QSignalSpy asked(&pick, &ChoiceButton::requested);
        actions.front()->trigger();
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.front().front().toString(), QStringLiteral("en"));
        QCOMPARE(pick.text(), QStringLiteral("xx"));
    }

    void aSelectionOfSeveralChecksEachAndShowsItsLabel()
    {
        ChoiceButton pick({{QStringLiteral("push"), QStringLiteral("Push")},
                           {QStringLiteral("email"), QStringLiteral("Email")},
                           {QStringLiteral("call"), QStringLiteral("Call")}});
        // The text is passed in ready made and shown as given, while the checks follow the order
        // of the options: call and push out of push, email, call gives true, false, true.
        pick.setSelection({QStringLiteral("call"), QStringLiteral("push")}, QStringLiteral("Call, Push"));
        QCOMPARE(pick.text(), QStringLiteral("Call, Push"));
        pick.show();
        pick.click();
        QList<bool> checked;
        for (QAction* a : pick.openMenu()->actions())
            checked << a->isChecked();
        QCOMPARE(checked, QList<bool>({true, false, true}));
        pick.openMenu()->close();
    }

    void aRowEndsInAChevronOnlyWhenTappableWithoutAControl_data()
    {
        // clang-format off
        QTest::addColumn<bool>("tap");
        QTest::addColumn<bool>("trailing");
        QTest::addColumn<bool>("chevron");
        QTest::newRow("tap, no control") << true << false << true;
        QTest::newRow("tap and a control") << true << true << false;
        QTest::newRow("no tap") << false << false << false;
        // clang-format on
    }
    void aRowEndsInAChevronOnlyWhenTappableWithoutAControl()
    {
        QFETCH(bool, tap);
        QFETCH(bool, trailing);
        QFETCH(bool, chevron);
        SettingsRow row(QStringLiteral("Learned skills"));
        int taps = 0;
        if (trailing)
            row.setTrailing(new Switch);
        if (tap)
            row.setOnTap([&taps] { ++taps; });
        // Looked up only after both setters have run, since the tap and the control together
        // decide whether the chevron exists.
        QCOMPARE(row.findChild<QWidget*>(QStringLiteral("settingsRowChevron")) != nullptr, chevron);
        row.resize(400, 60);
        row.show();
        QTest::mouseClick(&row, Qt::LeftButton, {}, QPoint(20, 20));
        // With a tap and a control the count is still 1: the control takes the chevron's place,
        // not the row's tap.
        QCOMPARE(taps, tap ? 1 : 0);
    }

    void aRowWithADescriptionOpensNoWindowOfItsOwn()
    {
        // A window flashing up while a section is built takes the keyboard from the main window.
        SettingsRow row(QStringLiteral("Enable Dictation"), QStringLiteral("Use dictation in the chat composer."));
        // The row itself is never shown, so a visible top-level widget here points to a part of it
        // that was shown before it had a parent.
        for (QWidget* top : QApplication::topLevelWidgets())
            QVERIFY2(!top->isVisible(), top->metaObject()->className());
    }

    void segmentsAskForTheSegmentClicked()
    {
        SegmentedControl period({{7, QStringLiteral("7d")}, {30, QStringLiteral("30d")}});
        period.setValue(7);
        // The control gets its size before segmentRect() is asked where to click. The argument
        // there is an index, not a value: 1 is the segment of 30.
        period.resize(period.sizeHint());
        period.show();
        QSignalSpy asked(&period, &SegmentedControl::requested);
        QTest::mouseClick(&period, Qt::LeftButton, {}, period.segmentRect(1).center());
        QTest::mouseClick(&period, Qt::LeftButton, {}, period.segmentRect(0).center());
        QCOMPARE(asked.size(), 2);
        QCOMPARE(asked.at(0).front().toInt(), 30);
        QCOMPARE(asked.at(1).front().toInt(), 7);  // also the segment already chosen
        QCOMPARE(period.value(), 7);
    }

    void aDisabledActionButtonDoesNothing()
    {
        // An empty third argument is what makes the button disabled. No parent is passed either,
        // so the test deletes the row itself.
        SettingsRow* row = SettingsRows::action(QStringLiteral("Export"), QStringLiteral("Export"), {});
        auto* button = qobject_cast<QPushButton*>(row->trailing());
        QVERIFY(button && !button->isEnabled());
        delete row;
    }
};

LUMAQ_TEST(SettingsBlocksTest)
#include "tst_settings_blocks.moc"
