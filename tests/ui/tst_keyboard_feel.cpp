#include "screenshots.h"
#include "test_registry.h"

#include "widgets/common/chip.h"
#include "widgets/common/clickable_row.h"
#include "widgets/common/controls.h"
#include "widgets/common/settings_blocks.h"
#include "widgets/theme/lumaq_style.h"
#include "widgets/theme/theme.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Pixels of `image` inside `box` drawn in the accent colour (antialiased edges aside).
int accentPixels(const QImage& image, const QRect& box)
{
    const QColor accent = tokens().accent;
    int count = 0;
    const QRect inside = box.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            count += std::abs(c.red() - accent.red()) <= 24 && std::abs(c.green() - accent.green()) <= 24 &&
                     std::abs(c.blue() - accent.blue()) <= 24;
        }
    return count;
}

// The controls whose focus must show, as the kit and the stock widgets make them.
QWidget* makeControl(const QString& kind)
{
    if (kind == u"outlined button")
        return new QPushButton(QStringLiteral("Cancel"));
    if (kind == u"picker") {
        auto* picker = new ChoiceButton({{QStringLiteral("a"), QStringLiteral("Appearance")}});
        picker->setValue(QStringLiteral("a"));
        return picker;
    }
    if (kind == u"clickable row") {
        auto* row = new ClickableRow(QStringLiteral("Change password"), QStringLiteral("Last changed in May"));
        row->setFixedWidth(260);
        return row;
    }
    if (kind == u"icon button")
        return new IconButton(Icon::Refresh, QStringLiteral("Refresh"));
    if (kind == u"chip")
        return new Chip(QStringLiteral("Explain the code"));
    if (kind == u"switch")
        return new Switch;  // off: its track is not in the accent colour
    if (kind == u"segmented control")
        return new SegmentedControl({{7, QStringLiteral("7 days")}, {30, QStringLiteral("30 days")}});
    if (kind == u"text field")
        return new QLineEdit(QStringLiteral("Pune"));
    if (kind == u"filled field") {
        auto* field = new QLineEdit(QStringLiteral("What can I do for you"));
        setFilledField(field);
        return field;
    }
    return nullptr;
}

// A window holding `middle` between two buttons, shown and active.
struct Between {
    explicit Between(QWidget* middle)
    {
        window.setAutoFillBackground(true);
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(24, 24, 24, 24);
        column->setSpacing(14);
        column->addWidget(before);
        column->addWidget(middle, 0, Qt::AlignLeft);
        column->addWidget(after);
        column->addStretch();
        window.resize(360, 260);
        window.show();
        window.activateWindow();
    }
    QWidget window;
    QPushButton* before = new QPushButton(QStringLiteral("Before"));
    QPushButton* after = new QPushButton(QStringLiteral("After"));
};

bool isFocused(QWidget* w)
{
    QWidget* f = QApplication::focusWidget();
    return f && (f == w || w->isAncestorOf(f));
}

}  // namespace

// How the keyboard feels in every window under the application style: the focus shows as one
// accent mark on whatever takes it.
class KeyboardFeelTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        m_theme.setTransitionMs(0);
        m_theme.apply(*qApp);
        QVERIFY(qobject_cast<LumaqStyle*>(qApp->style()));
    }
    void init() { m_theme.select(Brightness::Light, QStringLiteral("default"), false); }

    void focusShowsAsOneAccentMark_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("dark");
        for (const char* kind : {"outlined button", "picker", "clickable row", "icon button", "chip", "switch",
                                 "segmented control", "text field", "filled field"})
            for (bool dark : {false, true})
                QTest::addRow("%s %s", kind, dark ? "dark" : "light") << QString::fromLatin1(kind) << dark;
    }
    // Reached with Tab, the control shows accent pixels around (a field: on) its edge that it
    // does not show once Tab has moved on; the scene is looked over (and written) as any other.
    void focusShowsAsOneAccentMark()
    {
        QFETCH(QString, kind);
        QFETCH(bool, dark);
        m_theme.select(dark ? Brightness::Dark : Brightness::Light, QStringLiteral("default"), false);
        QWidget* control = makeControl(kind);
        Between scene(control);
        QVERIFY(QTest::qWaitForWindowActive(&scene.window));
        scene.before->setFocus();
        QTest::keyClick(scene.before, Qt::Key_Tab);
        QTRY_VERIFY2(isFocused(control), qPrintable(QApplication::focusWidget()->objectName()));
        // The mark stands a few pixels around the control.
        const QRect around = control->geometry().adjusted(-5, -5, 5, 5);
        SceneCheck::settleLayouts();
        const QImage focused = scene.window.grab().toImage();
        if (Screenshots::wanted()) {
            const QString name = QStringLiteral("focus-") + QString(kind).replace(u' ', u'-');
            QVERIFY(Screenshots::write(scene.window,
                                       Screenshots::folder() + u'/' + name +
                                           (dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png"))));
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTRY_VERIFY(scene.after->hasFocus());
        const QImage unfocused = scene.window.grab().toImage();
        const int marked = accentPixels(focused, around);
        // A ring drawn the whole way round, however round, has at least half the control's
        // perimeter in pixels of the pure accent colour.
        const int wanted = control->width() + control->height();
        QVERIFY2(marked >= wanted, qPrintable(QStringLiteral("%1 accent pixels, %2 wanted").arg(marked).arg(wanted)));
        QCOMPARE(accentPixels(unfocused, around), 0);
    }

private:
    TestLook::Restore m_look;
    ThemeManager m_theme;
};

LUMAQ_TEST(KeyboardFeelTest)
#include "tst_keyboard_feel.moc"
