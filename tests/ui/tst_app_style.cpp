#include "scene_check.h"
#include "test_registry.h"

#include "widgets/common/grow_with_lines.h"
#include "widgets/theme/lumaq_style.h"
#include "widgets/theme/theme.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTest>
#include <QTextCharFormat>
#include <QTextEdit>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

Q_DECLARE_METATYPE(ButtonTone)

namespace {
QImage shot(QWidget& w)
{
    w.ensurePolished();
    return w.grab().toImage();
}

// True when `actual` is within a few steps of `expected` on every channel (antialiasing and
// integer rounding move a pixel by one or two).
bool near(const QColor& actual, const QColor& expected)
{
    return std::abs(actual.red() - expected.red()) <= 3 && std::abs(actual.green() - expected.green()) <= 3 &&
           std::abs(actual.blue() - expected.blue()) <= 3;
}
}  // namespace

// The application style draws every stock widget from the current tokens and follows a theme
// change while running (widgets made before the change included).
class AppStyleTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        m_theme.setTransitionMs(0);
        m_theme.apply(*qApp);
        QVERIFY(qobject_cast<LumaqStyle*>(qApp->style()));
    }
    void init() { select(false); }

    void fieldsAreOutlinedAndFollowTheTheme()
    {
        QLineEdit edit;
        edit.resize(200, 40);
        QPlainTextEdit text;
        text.resize(200, 80);
        for (bool dark : {false, true}) {
            select(dark);
            const LumaqTokens& k = tokens();
            for (QWidget* w : {static_cast<QWidget*>(&edit), static_cast<QWidget*>(&text)}) {
                const QImage img = shot(*w);
                QVERIFY2(near(img.pixelColor(w->width() / 2, w->height() / 2), k.surface),
                         w->metaObject()->className());
                // The border runs along the middle of the left edge; outside the rounded corner
                // nothing is painted over the parent.
                QVERIFY2(near(img.pixelColor(0, w->height() / 2), k.border), w->metaObject()->className());
            }
        }
    }

    // A field of several lines starts its text where a one-line field does, a growing field one
    // line high (as tall as the one-line fields beside it) too.
    void fieldsStartTheirTextAtOneInset_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("plain text edit") << "plain";
        QTest::newRow("rich text edit") << "rich";
        QTest::newRow("growing field") << "growing";
    }
    void fieldsStartTheirTextAtOneInset()
    {
        QFETCH(QString, kind);
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        auto* line = new QLineEdit(QStringLiteral("Hello"));
        QWidget* several = nullptr;
        if (kind == u"rich") {
            several = new QTextEdit(QStringLiteral("Hello"));
        } else {
            auto* plain = new QPlainTextEdit(QStringLiteral("Hello"));
            if (kind == u"growing")
                growAsField(plain, 4);
            several = plain;
        }
        column->addWidget(line);
        column->addWidget(several);
        window.resize(300, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The first column, past the border (accent while focused), where the dark text is
        // painted on the light field.
        const auto textStart = [](QWidget* w) {
            const QImage img = shot(*w);
            for (int x = 2; x < img.width(); ++x)
                for (int y = 2; y < img.height() - 2; ++y)
                    if (qGray(img.pixel(x, y)) < 60)
                        return x;
            return -1;
        };
        const int oneLine = textStart(line);
        QVERIFY(oneLine > 0);
        QVERIFY2(std::abs(textStart(several) - oneLine) <= 1,
                 qPrintable(QStringLiteral("%1 against %2").arg(textStart(several)).arg(oneLine)));
    }

    void focusedFieldHasAnAccentOutline()
    {
        QWidget window;
        auto* edit = new QLineEdit(&window);
        edit->setGeometry(10, 10, 200, 40);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        edit->setFocus();
        QTRY_VERIFY(edit->hasFocus());
        const QImage img = shot(*edit);
        QVERIFY(near(img.pixelColor(1, edit->height() / 2), tokens().accent) ||
                near(img.pixelColor(0, edit->height() / 2), tokens().accent));
    }

    void buttonTones_data()
    {
        // clang-format off
        QTest::addColumn<ButtonTone>("tone");
        QTest::addColumn<bool>("dark");
        for (bool dark : {false, true}) {
            const char* side = dark ? "dark" : "light";
            QTest::addRow("outlined %s", side) << ButtonTone::Outlined << dark;
            QTest::addRow("primary %s", side) << ButtonTone::Primary << dark;
            QTest::addRow("inverse %s", side) << ButtonTone::Inverse << dark;
            QTest::addRow("danger filled %s", side) << ButtonTone::DangerFilled << dark;
        }
        // clang-format on
    }

    void buttonTones()
    {
        QFETCH(ButtonTone, tone);
        QFETCH(bool, dark);
        select(dark);
        const LumaqTokens& k = tokens();
        QPushButton button(QStringLiteral("Go"));
        setButtonTone(&button, tone);
        button.resize(button.sizeHint());
        QVERIFY(button.height() >= 36);
        const QColor fill = tone == ButtonTone::Primary        ? k.accent
                            : tone == ButtonTone::Inverse      ? k.text
                            : tone == ButtonTone::DangerFilled ? k.danger
                                                               : k.surface;
        // Between the rounded end and the label.
        const QImage img = shot(button);
        QVERIFY(near(img.pixelColor(button.height() / 2 + 2, 6), fill));
    }

    // A tab strip too narrow for its tabs shows two round arrow buttons side by side at its end,
    // no taller than the tabs' line and not over each other.
    void tabStripArrowsAreRoundAndApart()
    {
        QWidget window;
        auto* bar = new QTabBar(&window);
        bar->setExpanding(false);
        bar->setUsesScrollButtons(true);
        for (const char* tab : {"Tasks (12)", "Goals (3)", "Watches (2)", "Reminders (4)", "Notifications (9)"})
            bar->addTab(QString::fromLatin1(tab));
        bar->setGeometry(0, 0, 300, bar->sizeHint().height());
        window.resize(300, bar->height());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QList<QToolButton*> arrows;
        for (QToolButton* b : bar->findChildren<QToolButton*>())
            if (b->isVisible())
                arrows << b;
        QCOMPARE(arrows.size(), 2);
        std::sort(arrows.begin(), arrows.end(), [](auto* a, auto* b) { return a->x() < b->x(); });
        QVERIFY2(!arrows[0]->geometry().intersects(arrows[1]->geometry()),
                 qPrintable(QStringLiteral("%1 and %2 overlap").arg(arrows[0]->x()).arg(arrows[1]->x())));
        const int tabLine = QFontMetrics(bar->font()).height();
        for (QToolButton* arrow : arrows) {
            // What is painted: the button's outline, found from the pixels that are not the
            // window's background.
            const QImage img = shot(*arrow);
            const QColor ground = img.pixelColor(0, 0);
            QRect painted;
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x)
                    if (!near(img.pixelColor(x, y), ground))
                        painted |= QRect(x, y, 1, 1);
            QVERIFY(!painted.isEmpty());
            QVERIFY2(std::abs(painted.width() - painted.height()) <= 2,
                     qPrintable(QStringLiteral("%1 x %2, not round").arg(painted.width()).arg(painted.height())));
            QVERIFY2(
                painted.height() <= 2 * tabLine && painted.height() < bar->height() - 4,
                qPrintable(QStringLiteral("%1 px high in a %2 px strip").arg(painted.height()).arg(bar->height())));
        }
    }

    void menusAreThemedAlsoWhenMadeBeforeTheChange()
    {
        QMenu menu;
        menu.addAction(QStringLiteral("Auto"));
        menu.addAction(QStringLiteral("Deep thinking"))->setCheckable(true);
        select(true);
        const QImage img = shot(menu);
        QVERIFY(near(img.pixelColor(img.width() / 2, img.height() - 3), tokens().surface));
        QVERIFY(!near(img.pixelColor(img.width() / 2, img.height() - 3), QColor(Qt::white)));
    }

    // A menu is as wide as its longest entry: none is cut short with an ellipsis, with ticks,
    // icons, shortcuts or sub-menus beside them.
    void menuEntriesAreNotCutShort()
    {
        QMenu menu;
        for (const QString& text : {QStringLiteral("Communication"), QStringLiteral("Developer tools"),
                                    QStringLiteral("Tomorrow 9:00 AM"), QStringLiteral("Finance and banking")}) {
            QAction* a = menu.addAction(text);
            a->setCheckable(true);
        }
        menu.addAction(QStringLiteral("Later today\t3h"));
        menu.addMenu(QStringLiteral("More snooze times"))->addAction(QStringLiteral("Next week"));
        menu.ensurePolished();
        menu.resize(menu.sizeHint());
        const QStringList drawn = SceneCheck::drawnTextsOf(&menu);
        for (const QString& text : {QStringLiteral("Communication"), QStringLiteral("Developer tools"),
                                    QStringLiteral("Tomorrow 9:00 AM"), QStringLiteral("Finance and banking"),
                                    QStringLiteral("Later today"), QStringLiteral("More snooze times")})
            QVERIFY2(drawn.contains(text),
                     qPrintable(QStringLiteral("\"%1\" is drawn as: %2").arg(text, drawn.join(QStringLiteral(" | ")))));
    }

    // The selected entry of a list (the fallback file dialog's, say) is written in the text
    // colour on the soft accent, not in white.
    void selectedListEntriesStayReadable()
    {
        QListWidget list;
        list.addItem(QStringLiteral("Selected entry with a long name"));
        list.resize(300, 80);
        list.setCurrentRow(0);
        list.show();
        const QRect row = list.visualItemRect(list.item(0));
        const QImage img = list.viewport()->grab().toImage();
        int darkest = 255;
        for (int y = row.top(); y <= row.bottom(); ++y)
            for (int x = row.left(); x <= row.right(); ++x)
                darkest = std::min(darkest, qGray(img.pixel(x, y)));
        QVERIFY2(darkest < qGray(tokens().text.rgb()) + 60,
                 qPrintable(QStringLiteral("the darkest pixel of the selected entry is %1").arg(darkest)));
    }

    void comboBoxesArePopUpMenus()
    {
        QComboBox combo;
        combo.addItems({QStringLiteral("One"), QStringLiteral("Two")});
        QVERIFY(combo.style()->styleHint(QStyle::SH_ComboBox_Popup, nullptr, &combo));
        combo.resize(combo.sizeHint());
        QVERIFY(combo.height() >= 36);
        select(true);
        QVERIFY(near(shot(combo).pixelColor(combo.width() / 2, combo.height() - 6), tokens().surface));
    }

    void scrollBarsHaveNoArrowsAndPageWithClicks()
    {
        QScrollBar bar(Qt::Vertical);
        bar.setRange(0, 1000);
        bar.setPageStep(100);
        bar.resize(10, 300);
        QStyleOptionSlider option;
        option.initFrom(&bar);
        option.orientation = Qt::Vertical;
        option.minimum = 0;
        option.maximum = 1000;
        option.pageStep = 100;
        option.sliderPosition = 0;
        QStyle* style = bar.style();
        QVERIFY(style->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarAddLine, &bar).isEmpty());
        const QRect slider = style->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, &bar);
        QCOMPARE(slider.top(), 0);
        QVERIFY(slider.height() >= 28 && slider.height() < 60);
        // A click below the slider pages down; one on the slider does not move it.
        QTest::mouseClick(&bar, Qt::LeftButton, {}, QPoint(5, 250));
        QCOMPARE(bar.value(), 100);
    }

    void calendarHasNoWeekNumbersAndFollowsTheTheme()
    {
        QCalendarWidget calendar;
        calendar.ensurePolished();
        QCOMPARE(calendar.verticalHeaderFormat(), QCalendarWidget::NoVerticalHeader);
        select(true);
        QCOMPARE(calendar.weekdayTextFormat(Qt::Sunday).foreground().color(), tokens().text);
        select(false);
        QCOMPARE(calendar.weekdayTextFormat(Qt::Saturday).foreground().color(), tokens().text);
    }

    void tooltipsFollowTheTheme()
    {
        select(true);
        QCOMPARE(QToolTip::palette().color(QPalette::ToolTipText), tokens().text);
        QCOMPARE(QToolTip::palette().color(QPalette::ToolTipBase), tokens().secondSurface);
    }

    void highContrastStrengthensTheOutline()
    {
        QLineEdit edit;
        edit.resize(200, 40);
        m_theme.select(Brightness::Light, QStringLiteral("default"), true);
        QVERIFY(near(shot(edit).pixelColor(0, 20), QColor::fromRgba(0xFFB4B4BB)));
    }

private:
    // Qt hands a new application palette to the widgets through posted events, as the running
    // app's event loop would.
    void select(bool dark)
    {
        m_theme.select(dark ? Brightness::Dark : Brightness::Light, QStringLiteral("default"), false);
        QCoreApplication::processEvents();
    }
    ThemeManager m_theme;
};

LUMAQ_TEST(AppStyleTest)
#include "tst_app_style.moc"
