/*
 * Runs the scene check on small windows whose faults are known beforehand. A table holds one
 * builder per row, and the test calls it twice, in a fresh window each time: the faulty build must
 * yield a message containing the row's phrase, the sound build must yield no message at all. A
 * check that misses a fault and a check that complains without cause therefore both fail. Two
 * further tests cover finishAnimations(), which has to bring a scene to rest before it is judged.
 * The theme is applied once before the tests, because the windows take their colours from its
 * tokens.
 */
#include "scene_check.h"
#include "test_registry.h"

#include "widgets/common/clickable_row.h"
#include "widgets/common/in_window_dialog.h"
#include "widgets/common/labels.h"
#include "widgets/theme/theme.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <functional>
#include <memory>

namespace {

// A line-limited text drawn the way a faulty limit draws it: the rest of the text run together on
// the last allowed line, or the lines past the limit left out without an ellipsis.
class MisdrawnLines : public ElidedLabel {
public:
    enum class Fault { RunTogether, EndDropped };
    MisdrawnLines(const QString& text, int maxLines, Fault fault) : ElidedLabel(text, maxLines), m_fault(fault) {}

protected:
    // The base class's painting is never called, so nothing here adds an ellipsis. text(),
    // maxLines() and heightForWidth() stay those of a sound label; the pixels alone are wrong.
    void paintEvent(QPaintEvent*) override
    {
        QStringList lines = text().split(u'\n');
        if (m_fault == Fault::RunTogether)
            lines = lines.mid(0, maxLines() - 1) << QStringList(lines.mid(maxLines() - 1)).join(u' ');
        else
            lines = lines.mid(0, maxLines());
        QPainter p(this);
        p.setPen(color());
        const QFontMetrics fm(font());
        // drawText() takes the baseline, so the first line starts one ascent below the top edge
        // and the others follow at the font's line spacing.
        for (int i = 0; i < lines.size(); ++i)
            p.drawText(0, fm.ascent() + i * fm.lineSpacing(), lines[i]);
    }

private:
    Fault m_fault;
};

// A window on the surface colour, shown; the scene a row builds lives in it.
std::unique_ptr<QWidget> surfaceWindow(QSize size)
{
    // The window comes back hidden, and the caller shows it. It also owns whatever a builder
    // parents to it, so a scene goes when the caller's pointer does.
    auto window = std::make_unique<QWidget>();
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, tokens().surface);
    window->setPalette(palette);
    window->setAutoFillBackground(true);
    window->resize(size);
    return window;
}

// A button drawn with exactly these colours, whatever the application style would choose.
template <typename Button>
Button* paintedButton(const QString& text, const QString& sheet)
{
    // The button has no parent yet; the builder has to give it one, which also puts it in the
    // window and settles who deletes it.
    auto* button = new Button;
    button->setText(text);
    button->setStyleSheet(sheet);
    return button;
}

QIcon darkGlyph()
{
    // A solid black square puts strong contrast inside a button whose text has none, so dark
    // pixels somewhere in the button do not prove that its text can be read.
    QPixmap glyph(16, 16);
    glyph.fill(Qt::black);
    return QIcon(glyph);
}

// The two sheets differ in the text colour alone, so a sound and a faulty build have the same size
// and shape. Both end in a semicolon, which lets a scene append further declarations.
constexpr auto kInvisible = "color: #ffffff; background: #ffffff; border: none; padding: 4px 12px;";
constexpr auto kReadable = "color: #202020; background: #ffffff; border: none; padding: 4px 12px;";

}  // namespace

// Builds one scene into the window it is given.
using SceneBuilder = std::function<void(QWidget&, bool faulty)>;
// Qt Test keeps column values by meta-type, and a std::function has to be declared before it can
// be a column and be fetched again.
Q_DECLARE_METATYPE(SceneBuilder)

// The scene check names what a person could not read or would see as broken, and only that: each
// scene is built once with its fault and once without.
class SceneCheckTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // With no transition time, a picture taken soon after select() is not caught between two
        // sets of colours.
        m_theme.setTransitionMs(0);
        m_theme.apply(*qApp);
        m_theme.select(Brightness::Light, QStringLiteral("default"), false);
    }

    // The fault column holds a phrase from the expected message, not the whole of it. A new row
    // also needs a sound build that raises no message of any kind, not merely one without its own
    // phrase.
    void namesWhatAPersonCannotRead_data()
    {
        QTest::addColumn<SceneBuilder>("build");
        QTest::addColumn<QString>("fault");

        QTest::newRow("a kit text shorter than its lines") << SceneBuilder([](QWidget& w, bool faulty) {
            auto* text = new ElidedLabel(QStringLiteral("A note long enough to wrap onto a few lines at this width."),
                                         0, &LumaqTokens::text, 14, QFont::Normal, &w);
            // At 120 pixels wide the text takes several lines, and a height of 16 has room for
            // about one of them at this font size.
            text->setGeometry(10, 10, 120, faulty ? 16 : text->heightForWidth(120));
        }) << QStringLiteral("its text needs");

        QTest::newRow("a line limit that runs lines together") << SceneBuilder([](QWidget& w, bool faulty) {
            const QString text = QStringLiteral("1\n2\n3\n4\n5");
            // Both labels get their height from heightForWidth(), so the faulty one has as much
            // room as the sound one and differs in its painting alone.
            ElidedLabel* label =
                faulty ? new MisdrawnLines(text, 3, MisdrawnLines::Fault::RunTogether) : new ElidedLabel(text, 3);
            label->setParent(&w);
            label->setGeometry(10, 10, 200, label->heightForWidth(200));
        }) << QStringLiteral("runs lines of its text together");

        QTest::newRow("a line limit that drops the end unmarked") << SceneBuilder([](QWidget& w, bool faulty) {
            const QString text = QStringLiteral("first\nsecond\nthird");
            ElidedLabel* label =
                faulty ? new MisdrawnLines(text, 2, MisdrawnLines::Fault::EndDropped) : new ElidedLabel(text, 2);
            label->setParent(&w);
            label->setGeometry(10, 10, 200, label->heightForWidth(200));
        }) << QStringLiteral("with no ellipsis");

        QTest::newRow("a tool button's text in its ground colour") << SceneBuilder([](QWidget& w, bool faulty) {
            auto* button = paintedButton<QToolButton>(QStringLiteral("Restore"), faulty ? kInvisible : kReadable);
            button->setParent(&w);
            button->move(10, 10);
            // The size hint leaves room for the whole text, which keeps the colour the one thing
            // wrong with this button.
            button->resize(button->sizeHint());
        }) << QStringLiteral("cannot be told from what it is drawn on");

        QTest::newRow("invisible text beside a glyph") << SceneBuilder([](QWidget& w, bool faulty) {
            auto* button =
                paintedButton<QPushButton>(QStringLiteral("Restore defaults"), faulty ? kInvisible : kReadable);
            button->setIcon(darkGlyph());
            button->setParent(&w);
            button->move(10, 10);
            button->resize(button->sizeHint());
        }) << QStringLiteral("cannot be told from what it is drawn on");

        QTest::newRow("invisible text inside a ring") << SceneBuilder([](QWidget& w, bool faulty) {
            // Appended after the sheet's own "border: none", this border wins, as the later
            // declaration does in a style sheet. The black ring gives the button contrast that its
            // text lacks.
            const QString ring = QStringLiteral("border: 6px solid #000000; border-radius: 8px;");
            auto* button = paintedButton<QPushButton>(QStringLiteral("Restore defaults"),
                                                      QLatin1String(faulty ? kInvisible : kReadable) + ring);
            button->setParent(&w);
            button->move(10, 10);
            button->resize(button->sizeHint());
        }) << QStringLiteral("cannot be told from what it is drawn on");

        QTest::newRow("a tool button's text past its edge") << SceneBuilder([](QWidget& w, bool faulty) {
            auto* button = new QToolButton(&w);
            button->setText(QStringLiteral("Restore defaults"));
            button->move(10, 10);
            button->resize(faulty ? QSize(40, 30) : button->sizeHint());
        }) << QStringLiteral("runs past its edge");

        QTest::newRow("a shown menu with an entry cut short") << SceneBuilder([](QWidget& w, bool faulty) {
            auto* menu = new QMenu(&w);
            menu->addAction(QStringLiteral("An entry far longer than its menu"));
            if (faulty)
                menu->setFixedWidth(90);
            // popup() returns at once, where exec() would wait for a choice. The menu is a window
            // of its own, so the test's loop that shows children passes it by.
            menu->popup(w.mapToGlobal(QPoint(10, 10)));
        }) << QStringLiteral("runs past its edge");

        QTest::newRow("a dialog whose content squares its corners") << SceneBuilder([](QWidget& w, bool faulty) {
            auto* content = new QWidget;
            content->setFixedSize(300, 200);
            auto* column = new QVBoxLayout(content);
            // Without margins the filled widget reaches into the content's corners and paints them
            // square; 24 pixels on every side keep it clear of them.
            column->setContentsMargins(faulty ? QMargins() : QMargins(24, 24, 24, 24));
            auto* filled = new QWidget;
            filled->setAutoFillBackground(true);
            column->addWidget(filled);
            InWindowDialog::open(&w, content);
        }) << QStringLiteral("corner is square");

        QTest::newRow("content filling a clear viewport") << SceneBuilder([](QWidget& w, bool faulty) {
            auto* panel = new Band(&LumaqTokens::secondSurface, &w);
            panel->setGeometry(0, 0, 300, 200);
            auto* inPanel = new QVBoxLayout(panel);
            auto* scroll = new QScrollArea;
            scroll->setFrameShape(QFrame::NoFrame);
            scroll->setWidgetResizable(true);
            scroll->viewport()->setAutoFillBackground(false);
            auto* list = new QWidget;
            (new QVBoxLayout(list))->addWidget(new QLabel(QStringLiteral("General")));
            scroll->setWidget(list);
            // setWidget() turns on the background filling of the widget it is given, so clearing
            // it has to come afterwards. The faulty build simply leaves that fill in place.
            if (!faulty)
                list->setAutoFillBackground(false);
            inPanel->addWidget(scroll);
        }) << QStringLiteral("over the clear viewport");

        QTest::newRow("a text wrapping with room beside it") << SceneBuilder([](QWidget& w, bool faulty) {
            auto* row = new QHBoxLayout(&w);
            row->addWidget(new QLabel(QStringLiteral("calendar.create_event")), 1);
            auto* tail = new QLabel(QStringLiteral("allowed by a standing permission \u00b7 Dec 17 8:46 AM"));
            tail->setWordWrap(true);
            // A wrapping label asks for a width of its own choosing; the row has room for its line.
            tail->setMinimumWidth(faulty ? 0 : tail->fontMetrics().horizontalAdvance(tail->text()) + 1);
            // The window is 600 wide, so a tail held to 150 wraps while the row still has room to
            // spare.
            if (faulty)
                tail->setMaximumWidth(150);
            row->addWidget(tail);
        }) << QStringLiteral("its text wraps");

        QTest::newRow("a field pushed right in its column") << SceneBuilder([](QWidget& w, bool faulty) {
            auto* column = new QVBoxLayout(&w);
            auto* name = new QLineEdit;
            name->setAccessibleName(QStringLiteral("Display name"));
            column->addWidget(name);
            auto* line = new QHBoxLayout;
            // The "@" takes the start of the line and moves its field to the right of the one
            // above. Without it both fields begin at the same left edge.
            if (faulty)
                line->addWidget(new QLabel(QStringLiteral("@")));
            line->addWidget(new QLineEdit, 1);
            column->addLayout(line);
            column->addStretch(1);
        }) << QStringLiteral("starts");
    }
    void namesWhatAPersonCannotRead()
    {
        QFETCH(SceneBuilder, build);
        QFETCH(QString, fault);
        for (const bool faulty : {true, false}) {
            const std::unique_ptr<QWidget> window = surfaceWindow(QSize(600, 400));
            window->show();
            QVERIFY(QTest::qWaitForWindowExposed(window.get()));
            build(*window, faulty);
            // Children made after their window showed stay hidden until shown.
            for (QWidget* child : window->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
                if (!child->isWindow())
                    child->show();
            // faults() gets the widgets and their picture together, so the layouts have to settle
            // before the grab or the two could disagree.
            SceneCheck::settleLayouts();
            const QStringList found = SceneCheck::faults(*window, window->grab().toImage());

            const QString all = found.join(u'\n');
            if (faulty)
                QVERIFY2(all.contains(fault), qPrintable(QStringLiteral("wanted '%1' among: %2").arg(fault, all)));
            else
                QVERIFY2(found.isEmpty(), qPrintable(all));
            // The menu scene leaves its popup open; hiding it keeps it from standing over the next
            // window.
            for (QWidget* top : QApplication::topLevelWidgets())
                if (qobject_cast<QMenu*>(top))
                    top->hide();
        }
    }

    // A scene is judged and pictured at rest: what ends is taken to its end (an entrance that
    // would otherwise be caught at its start), what loops for ever to its start, so that every
    // run and every look shows the same moment.
    void scenesAreTakenOnceTheirAnimationsRest()
    {
        QWidget scene;
        scene.resize(200, 100);
        scene.show();
        auto* entrance = new QVariantAnimation(&scene);
        entrance->setStartValue(0.0);
        entrance->setEndValue(1.0);
        // A minute is far longer than the test runs, so the entrance can reach its end value only
        // by being taken there.
        entrance->setDuration(60'000);
        auto* loop = new QVariantAnimation(&scene);
        loop->setStartValue(0.0);
        loop->setEndValue(1.0);
        loop->setDuration(1'000);
        loop->setLoopCount(-1);
        QSignalSpy ended(entrance, &QAbstractAnimation::finished);
        entrance->start();
        loop->start();
        // At 700 of 1000 milliseconds the loop stands at 0.7, so the 0.0 expected later shows that
        // it was really wound back.
        loop->setCurrentTime(700);

        SceneCheck::finishAnimations(scene);
        QCOMPARE(entrance->currentValue().toReal(), 1.0);
        QCOMPARE(entrance->state(), QAbstractAnimation::Stopped);
        QCOMPARE(ended.count(), 1);
        QCOMPARE(loop->currentValue().toReal(), 0.0);
        QCOMPARE(loop->state(), QAbstractAnimation::Running);
    }

    // A row selected just before the picture is taken shows its selected fill, not the start of
    // its fade.
    void aRowSelectedJustBeforeShowsItsFill()
    {
        QWidget scene;
        scene.resize(300, 80);
        auto* row = new ClickableRow(QStringLiteral("notes.md"), QString(), &scene);
        row->setGeometry(0, 0, 300, 60);
        scene.show();
        QVERIFY(QTest::qWaitForWindowExposed(&scene));
        scene.grab();  // shown unselected: the next colour fades in
        row->setSelected(true);
        // This paint shows the row in its new state before the animations are finished, so a fade
        // that begins with painting has begun.
        scene.grab();
        SceneCheck::finishAnimations(scene);
        QCOMPARE(row->shownBackground(), tokens().secondSurface);
    }

private:
    ThemeManager m_theme;
};

LUMAQ_TEST(SceneCheckTest)
#include "tst_scene_check.moc"
