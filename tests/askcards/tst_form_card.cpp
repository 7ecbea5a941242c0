// The form card: its message, validation, remembered answers and a send that fails.

#include "../engine/engine_support.h"
#include "app_look.h"
#include "popup_checks.h"
#include "screenshots.h"
#include "test_registry.h"

#include "widgets/cards/ask/form_card.h"
#include "widgets/cards/card_kinds.h"
#include "widgets/common/controls.h"
#include "widgets/common/in_window_dialog.h"
#include "widgets/common/labels.h"
#include "widgets/theme/theme.h"

#include <QAccessible>
#include <QCalendarWidget>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableView>
#include <QPushButton>

using namespace engine;

namespace {

// Holds one field per case the card must cope with: a required text, an optional number, a default
// that is not among its options, an unknown type and an entry that is not an object. The names
// matter, since the inputs are looked up as kind plus name, such as "text-city" or "date-when".
// The title doubles as the key of the remembered answers.
const char* const kTrip = R"({"title":"Trip details","fields":[
    {"name":"city","label":"City","required":true},
    {"name":"nights","label":"Nights","type":"number"},
    {"name":"notes","label":"Notes","type":"textarea"},
    {"name":"pets","label":"Pets","type":"toggle","required":true},
    {"name":"color","label":"Colour","type":"select","options":["Red","Blue"],"default":"Green"},
    {"name":"when","label":"When","type":"date","default":"2025-03-07"},
    {"name":"odd","label":"Odd","type":"hologram"},
    "not a field"]})";

// Puts one form card in a shown window and reads it back through object names. Two of these built
// on the same JSON stand for a card being drawn again, so a test can compare what the second one
// remembers.
struct FormWindow {
    FormWindow(AppState* state, const char* json, std::shared_ptr<ChatMessage> message = nullptr, int index = 0)
    {
        window.resize(640, 700);
        // The JSON must parse to an object, otherwise this throws before a card exists. The card
        // gets no id, so its title, or failing that its message and index, tells it from other
        // forms.
        CardData card{QStringLiteral("form"), boost::json::parse(json).as_object(), std::nullopt, true};
        card_ = makeAskCard(card, CardEnv{state, std::move(message), index, true}, &window);
        card_->setGeometry(0, 0, 620, 690);
        window.show();
        // Lets the show and layout events run before a test looks up widgets or measures them.
        QCoreApplication::processEvents();
    }
    // Returns the first match that is not hidden inside the card, or null. Hidden widgets count as
    // absent, which lets a test ask whether "formAnswered" or "formSubmit" is on view. Callers
    // that use the result unchecked rely on the widget being there.
    template <typename T>
    T* find(const QString& name) const
    {
        for (auto* w : card_->findChildren<T*>(name))
            if (w->isVisibleTo(card_))
                return w;
        return nullptr;
    }
    // The visible notes come in child order, which here follows the order of the fields, so tests
    // compare the whole list rather than search in it.
    QStringList errors() const
    {
        QStringList out;
        for (auto* l : card_->findChildren<QLabel*>(QStringLiteral("fieldError")))
            if (l->isVisibleTo(card_))
                out << l->text();
        return out;
    }
    // Works while the form is still open: once it is answered the button is no longer visible, and
    // the lookup would give null.
    void press() { QTest::mouseClick(find<QPushButton>(QStringLiteral("formSubmit")), Qt::LeftButton); }
    // The card lives inside this window and goes with it, so card_ is a plain pointer that must
    // not be deleted.
    QWidget window;
    QWidget* card_ = nullptr;
};

// Two colours that differ by more than `by` over their three channels together.
bool farApart(const QColor& a, const QColor& b, int by)
{
    // The three differences are added up and the limit itself still counts as near: (10,20,30) and
    // (20,25,35) differ by 20, which is not far apart at 30. Alpha is ignored.
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) > by;
}

}  // namespace

// Drives the card as a user would, through clicks and keys, and checks both what it shows and what
// reaches the message list. The server is shared by the whole class, while tests that send build
// their own Engine on it; tests about looks or typing alone pass a null state.
class FormCardTest : public QObject {
    Q_OBJECT
private slots:
    // A failure here stops the run before any test, as the sending tests need the server.
    void initTestCase() { QVERIFY(server.start()); }
    // Runs before each test and each data row. The remembered answers outlive a card, and the rows
    // of everyFieldType share the title "F" and the field "a", so without the clearing one row's
    // answer would turn up in the next.
    void init()
    {
        server.reset();
        AskCards::formMemory().clear();
    }

    void validationThenSendingTheAnswers()
    {
        Engine f(server);
        FormWindow w(f.state.get(), kTrip);
        QCOMPARE(w.find<QPushButton>(QStringLiteral("date-when"))->text(), QStringLiteral("2025-03-07"));
        // "Green" is not an option, so nothing is selected in the list, yet the default is kept
        // and sent further down as the colour.
        QCOMPARE(w.find<QComboBox>(QStringLiteral("select-color"))->currentIndex(), -1);
        w.find<QLineEdit>(QStringLiteral("text-nights"))->setText(QStringLiteral("1,5"));
        w.find<QLineEdit>(QStringLiteral("text-city"))->setText(QStringLiteral("   "));
        w.press();
        // Spaces alone do not fill a required field, and "1,5" is refused for its comma. Pets is
        // required too but gives no note, because a switch that is off is an answer.
        QCOMPARE(w.errors(), (QStringList{QStringLiteral("Required"), QStringLiteral("Enter a number")}));
        QVERIFY(!w.find<QLabel>(QStringLiteral("formAnswered")));
        QCOMPARE(f.state->messages.size(), size_t(0));

        // "Required" goes as the field is filled; the number's note waits for the next press.
        w.find<QLineEdit>(QStringLiteral("text-city"))->setText(QStringLiteral(" Pune "));
        QCOMPARE(w.errors(), QStringList{QStringLiteral("Enter a number")});
        w.find<QLineEdit>(QStringLiteral("text-nights"))->setText(QStringLiteral("3"));
        w.press();
        // The send completes through the event loop, so the answered state is polled for instead
        // of checked at once.
        QTRY_VERIFY(w.find<QLabel>(QStringLiteral("formAnswered")));
        QVERIFY(!f.state->messages.empty());
        // The title comes first, then a line per answer in field order. The city is trimmed, the
        // blank notes are left out, and so is "odd", whose type is unknown.
        QCOMPARE(
            f.state->messages.front()->text,
            QStringLiteral("Trip details\n- City: Pune\n- Nights: 3\n- Pets: No\n- Colour: Green\n- When: 2025-03-07"));
        // Drawn again (same title, no id): still answered, with its answers.
        FormWindow again(f.state.get(), kTrip);
        QVERIFY(again.find<QLabel>(QStringLiteral("formAnswered")));
        QVERIFY(!again.find<QPushButton>(QStringLiteral("formSubmit")));
        // Signing out forgets the answers.
        awaitTask(f.state->logout(false));
        QVERIFY(AskCards::formMemory().isEmpty());
    }

    // One field of every type, filled in as a user would and sent: what each check says, and the
    // line each answer gives in the message.
    void everyFieldType_data()
    {
        // clang-format off
        QTest::addColumn<QString>("field");
        // typed text; "choose:<label>", "pick:<date>", "dismiss", "on"; "keys:<arrows>:<end>" moves
        // in the date picker with the arrow keys (L, R, U, D) and ends with "escape", "outside"
        // (a click on the scrim) or "enter"; "day:<n>" clicks day n of the month shown
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("error");  // empty: the form is sent
        QTest::addColumn<QString>("message");
        // Both share the name "a" and the label "A", so each row finds its input under a name
        // ending in "-a" and expects an answer line starting with "- A: ".
        const QString req = QStringLiteral(R"("name":"a","label":"A","required":true)");
        const QString opt = QStringLiteral(R"("name":"a","label":"A")");
        // Wraps the keys in braces, so the rest must be empty or start with a comma: opt with
        // ,"type":"number" becomes {"name":"a","label":"A","type":"number"}.
        auto f = [](const QString& keys, const char* rest) { return u'{' + keys + QString::fromUtf8(rest) + u'}'; };
        QTest::newRow("text, blank") << f(req, "") << "   " << "Required" << "";
        QTest::newRow("text") << f(req, "") << " Pune " << "" << "F\n- A: Pune";
        QTest::newRow("no type is text") << f(opt, "") << "x" << "" << "F\n- A: x";
        QTest::newRow("number, comma") << f(opt, R"(,"type":"number")") << "1,5" << "Enter a number" << "";
        QTest::newRow("number, not a number") << f(opt, R"(,"type":"number")") << "inf" << "Enter a number" << "";
        // The answer goes out as typed, trimmed but not converted: "-2.5e3", not -2500.
        QTest::newRow("number, sign and exponent") << f(req, R"(,"type":"number")") << " -2.5e3 " << "" << "F\n- A: -2.5e3";
        QTest::newRow("number, required blank") << f(req, R"(,"type":"number")") << "" << "Required" << "";
        // A blank optional field adds no line, which leaves the title alone.
        QTest::newRow("number, optional blank") << f(opt, R"(,"type":"number")") << "" << "" << "F";
        QTest::newRow("textarea, blank") << f(req, R"(,"type":"textarea")") << " \n " << "Required" << "";
        QTest::newRow("textarea") << f(req, R"(,"type":"textarea")") << "one\ntwo" << "" << "F\n- A: one\ntwo";
        QTest::newRow("textarea, five lines") << f(req, R"(,"type":"textarea")") << "1\n2\n3\n4\n5" << ""
                                              << "F\n- A: 1\n2\n3\n4\n5";
        QTest::newRow("textarea, eight lines") << f(req, R"(,"type":"textarea")") << "1\n2\n3\n4\n5\n6\n7\n8" << ""
                                               << "F\n- A: 1\n2\n3\n4\n5\n6\n7\n8";
        QTest::newRow("select, nothing chosen") << f(req, R"(,"type":"select","options":["Red","Blue"])") << ""
                                                << "Required" << "";
        // A default that is not an option cannot stand in for a choice when the field is required;
        // the next row shows that an optional field still sends it.
        QTest::newRow("select, default not an option") << f(req, R"(,"type":"select","options":["Red"],"default":"Green")")
                                                       << "" << "Required" << "";
        QTest::newRow("select, optional default kept") << f(opt, R"(,"type":"select","options":["Red"],"default":"Green")")
                                                       << "" << "" << "F\n- A: Green";
        // The message carries the label the user saw, not the value "b". An option without a label
        // shows its value instead, as the next row has it.
        QTest::newRow("select, label shown") << f(req, R"(,"type":"select","options":[{"label":"Blue sky","value":"b"},{"value":"v"}])")
                                             << "choose:Blue sky" << "" << "F\n- A: Blue sky";
        QTest::newRow("select, value as label") << f(req, R"(,"type":"select","options":[{"label":"Blue sky","value":"b"},{"value":"v"}])")
                                                << "choose:v" << "" << "F\n- A: v";
        QTest::newRow("date, none") << f(req, R"(,"type":"date")") << "" << "Required" << "";
        QTest::newRow("date, default does not parse") << f(req, R"(,"type":"date","default":"soon")") << "" << "Required" << "";
        QTest::newRow("date, picked") << f(req, R"(,"type":"date")") << "pick:2031-02-03" << "" << "F\n- A: 2031-02-03";
        // The time in the default is dropped, and closing the picker leaves the date as it was.
        QTest::newRow("date, picker closed") << f(req, R"(,"type":"date","default":"2025-03-07T09:30:00Z")") << "dismiss"
                                             << "" << "F\n- A: 2025-03-07";
        const char* dated = R"(,"type":"date","default":"2025-03-07")";
        // Right, right, down moves from the 7th to the 8th, the 9th and then the 16th. Escape
        // throws that away, while the same keys with Enter below send the 16th.
        QTest::newRow("date, keys then Escape") << f(req, dated) << "keys:RRD:escape" << "" << "F\n- A: 2025-03-07";
        // Left and up go from 7 March to 6 March and then 27 February, so the move also crosses
        // into another month before it is dropped.
        QTest::newRow("date, keys then a click outside") << f(req, dated) << "keys:LU:outside" << "" << "F\n- A: 2025-03-07";
        QTest::newRow("date, keys then Enter") << f(req, dated) << "keys:RRD:enter" << "" << "F\n- A: 2025-03-16";
        // The day must occur once in the grid, which also shows days of the months on either side.
        // The 20th does; a 1st or a 28th could match twice.
        QTest::newRow("date, a day clicked") << f(req, dated) << "day:20" << "" << "F\n- A: 2025-03-20";
        QTest::newRow("toggle, required and off") << f(req, R"(,"type":"toggle")") << "" << "" << "F\n- A: No";
        QTest::newRow("toggle, switched on") << f(opt, R"(,"type":"toggle")") << "on" << "" << "F\n- A: Yes";
        // The text "true" switches the toggle on just as a boolean would.
        QTest::newRow("toggle, text default") << f(opt, R"(,"type":"toggle","default":"true")") << "" << "" << "F\n- A: Yes";
        QTest::newRow("unknown type, blank") << f(req, R"(,"type":"hologram")") << "" << "Required" << "";
        // A field of unknown type can be typed in and is checked for being filled, but its answer
        // stays out of the message.
        QTest::newRow("unknown type, not sent") << f(req, R"(,"type":"hologram")") << "x" << "" << "F";
    }
    void everyFieldType()
    {
        QFETCH(QString, field);
        QFETCH(QString, input);
        QFETCH(QString, error);
        QFETCH(QString, message);
        Engine f(server);
        const QByteArray json = (QStringLiteral(R"({"title":"F","fields":[)") + field + QStringLiteral("]}")).toUtf8();
        FormWindow w(f.state.get(), json.constData());
        // The inputs are told apart by widget type, as a line and a text area share the name
        // "text-a". An empty input matches no branch, so the form is sent untouched.
        if (auto* line = w.find<QLineEdit>(QStringLiteral("text-a")); line && !input.isEmpty()) {
            line->setText(input);
        } else if (auto* area = w.find<QPlainTextEdit>(QStringLiteral("text-a")); area && !input.isEmpty()) {
            // Three lines high at first, growing with the lines up to six.
            const int line = area->fontMetrics().lineSpacing();
            // What the height holds beyond three lines of text is the frame and margins. It must
            // be less than a line, or the area would really be showing four.
            const int padding = area->height() - 3 * line;
            QVERIFY(padding >= 0 && padding < line);
            area->setPlainText(input);
            // Two lines stay at the minimum of three, five lines give five, and eight are held at
            // six, each with the same padding.
            QCOMPARE(area->height(), std::clamp(int(input.count(u'\n')) + 1, 3, 6) * line + padding);
        } else if (input.startsWith(u"choose:")) {
            auto* combo = w.find<QComboBox>(QStringLiteral("select-a"));
            const int i = combo->findText(input.mid(7));
            QVERIFY(i >= 0);
            combo->setCurrentIndex(i);
            // Qt emits activated for a user's choice and not for setCurrentIndex, so the test
            // emits it to act as the user.
            emit combo->activated(i);
        } else if (input == u"on") {
            QTest::mouseClick(w.find<Switch>(QStringLiteral("toggle-a")), Qt::LeftButton);
        } else if (input.startsWith(u"pick:") || input == u"dismiss" || input.startsWith(u"keys:") ||
                   input.startsWith(u"day:")) {
            auto* box = w.find<QPushButton>(QStringLiteral("date-a"));
            // Kept to tell whether the picker changed the field; it is an ISO date, or empty when
            // the field has none.
            const QString before = box->text();
            QTest::mouseClick(box, Qt::LeftButton);
            // The guarded pointer turns null once the dialog is deleted, which is what the wait
            // after these branches looks for.
            QPointer<InWindowDialog> dialog = InWindowDialog::topmost(&w.window);
            QVERIFY(dialog);
            auto* calendar = dialog->findChild<QCalendarWidget*>(QStringLiteral("datePicker"));
            QCOMPARE(calendar->minimumDate(), QDate(1900, 1, 1));
            QCOMPARE(calendar->maximumDate(), QDate(2100, 1, 1));
            // The picker opens at the stored date, or at today without one.
            QCOMPARE(calendar->selectedDate(), before.isEmpty() ? QDate::currentDate() : QDate::fromString(before, Qt::ISODate));
            auto* days = calendar->findChild<QTableView*>();
            QString expected = before;
            if (input == u"dismiss") {
                dialog->reject();
            } else if (input.startsWith(u"pick:")) {
                // Setting the date moves the selection in the calendar; Return in the day grid is
                // what confirms it.
                calendar->setSelectedDate(QDate::fromString(input.mid(5), Qt::ISODate));
                QTest::keyClick(days, Qt::Key_Return);
                expected = input.mid(5);
            } else if (input.startsWith(u"keys:")) {
                const QStringList parts = input.split(u':');
                const QHash<QChar, Qt::Key> arrows{
                    {u'L', Qt::Key_Left}, {u'R', Qt::Key_Right}, {u'U', Qt::Key_Up}, {u'D', Qt::Key_Down}};
                for (QChar c : parts[1])
                    QTest::keyClick(days, arrows.value(c));
                // Without this the Escape and outside cases would pass even if the arrow keys did
                // nothing.
                QVERIFY(calendar->selectedDate().toString(Qt::ISODate) != before);
                // Moving through the month chooses nothing yet.
                QCOMPARE(box->text(), before);
                if (parts[2] == u"escape") {
                    QTest::keyClick(days, Qt::Key_Escape);
                } else if (parts[2] == u"outside") {
                    // A point near the dialog's corner lies on the scrim, outside the calendar.
                    QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(4, 4));
                } else {
                    // Read before Return, because the dialog and its calendar go away once the
                    // date is chosen.
                    expected = calendar->selectedDate().toString(Qt::ISODate);
                    QTest::keyClick(days, Qt::Key_Return);
                }
            } else {
                const QString day = input.mid(4);
                QModelIndex cell;
                // Stops at the first row that holds the day. The text alone is compared, so a day
                // of a neighbouring month would match as well.
                for (int r = 0; r < days->model()->rowCount() && !cell.isValid(); ++r)
                    for (int c = 0; c < days->model()->columnCount(); ++c)
                        if (days->model()->index(r, c).data().toString() == day)
                            cell = days->model()->index(r, c);
                QVERIFY(cell.isValid());
                QTest::mouseClick(days->viewport(), Qt::LeftButton, {}, days->visualRect(cell).center());
                const QDate shown = QDate::fromString(before, Qt::ISODate);
                // The calendar opens on the month of the stored date, so a "day:" row needs a
                // default; without one there is no year and month to build from.
                expected = QDate(shown.year(), shown.month(), day.toInt()).toString(Qt::ISODate);
            }
            QTRY_VERIFY(!dialog);
            // The box is looked up afresh rather than through the pointer taken before the dialog
            // opened.
            QTRY_COMPARE(w.find<QPushButton>(QStringLiteral("date-a"))->text(), expected);
        }
        w.press();
        if (!error.isEmpty()) {
            QCOMPARE(w.errors(), QStringList{error});
            // After a refused press the form must still be usable for another try.
            QVERIFY(w.find<QPushButton>(QStringLiteral("formSubmit"))->isEnabled());
            // Gives a send that was started by mistake the chance to add its message before the
            // list is checked.
            QCoreApplication::processEvents();
            QVERIFY(f.state->messages.empty());
            return;
        }
        QTRY_VERIFY(w.find<QLabel>(QStringLiteral("formAnswered")));
        QVERIFY(!f.state->messages.empty());
        QCOMPARE(f.state->messages.front()->text, message);
        // clang-format on
    }

    // An on/off answer is a row: its label (without " *", a toggle always has an answer) at the
    // start in the text colour, and a switch at the end, where the other fields end.
    void aToggleIsASwitchAtTheRowsEnd()
    {
        Engine f(server);
        FormWindow w(f.state.get(), kTrip);
        auto* toggle = w.find<Switch>(QStringLiteral("toggle-pets"));
        QVERIFY(toggle);
        QCOMPARE(toggle->accessibleName(), QStringLiteral("Pets"));
        // Finds the label through the row that holds the switch, so this also needs the two to
        // share a parent.
        auto* label = qobject_cast<ToneLabel*>(toggle->parentWidget()->findChild<QLabel*>());
        QVERIFY(label);
        QCOMPARE(label->text(), QStringLiteral("Pets"));
        QCOMPARE(label->role(), &LumaqTokens::text);
        // The label, the switch and the text field may have different parents, so their edges are
        // comparable only in the card's coordinates.
        const auto inCard = [&w](QWidget* child) { return QRect(child->mapTo(w.card_, QPoint()), child->size()); };
        const QRect field = inCard(w.find<QLineEdit>(QStringLiteral("text-city")));
        QCOMPARE(inCard(label).left(), field.left());
        QCOMPARE(inCard(toggle).right(), field.right());
        QVERIFY(inCard(label).right() < inCard(toggle).left());
        QVERIFY(!toggle->isChecked());
        QTest::mouseClick(toggle, Qt::LeftButton);
        QVERIFY(toggle->isChecked());
        // The answer is remembered at the click, with nothing sent yet, under the form's title and
        // then the field's name.
        QCOMPARE(AskCards::formMemory().value(QStringLiteral("Trip details")).values.value(QStringLiteral("pets")),
                 QVariant(true));
    }

    // The date answer is a field like the others: the same outlined box at the same size, the
    // date at its start and the calendar glyph at its end; its picker marks the chosen day with
    // one rounded tile (no square around it).
    void theDateIsAFieldLikeTheOthers_data() { Screenshots::addThemeRows(); }
    void theDateIsAFieldLikeTheOthers()
    {
        QFETCH(bool, dark);
        Screenshots::Theme look(dark);
        // Drawing and filling in a form needs no state, which keeps the tests of its look free of
        // the server.
        FormWindow w(nullptr, kTrip);
        auto* date = w.find<QPushButton>(QStringLiteral("date-when"));
        auto* nights = w.find<QLineEdit>(QStringLiteral("text-nights"));
        QCOMPARE(date->size(), nights->size());
        const QColor fill = tokens().surface;
        const QImage box = date->grab().toImage();
        const QImage field = nights->grab().toImage();
        // The left six columns hold the border and its rounded corners and no text, so they must
        // match the line edit pixel by pixel, within a small tolerance.
        for (int y = 0; y < box.height(); ++y)
            for (int x = 0; x < 6; ++x)
                QVERIFY2(!farApart(box.pixelColor(x, y), field.pixelColor(x, y), 30),
                         qPrintable(QStringLiteral("at %1,%2").arg(x).arg(y)));
        // The columns holding ink (text or glyph) across the box's middle.
        QList<int> ink;
        // Six columns are skipped at either side so that the border does not count as ink, and 13
        // rows around the middle are scanned. The high limit passes over faint edge pixels.
        for (int x = 6; x < box.width() - 6; ++x)
            for (int y = box.height() / 2 - 6; y <= box.height() / 2 + 6; ++y)
                if (farApart(box.pixelColor(x, y), fill, 150)) {
                    ink << x;
                    break;
                }
        QVERIFY(!ink.isEmpty());
        QVERIFY2(ink.first() < 20, qPrintable(QString::number(ink.first())));
        QVERIFY2(ink.last() > box.width() - 20, qPrintable(QString::number(ink.last())));
        // The date must end before column 130 and the glyph must lie within the last 40, so any
        // ink between them fails.
        for (int x : ink)
            QVERIFY2(x < 130 || x > box.width() - 40, qPrintable(QString::number(x)));
    }

    // The date picker drops down from its field and is named by it; each day reads as its whole
    // date, those of the months around the shown one too, and the day the keys move to is the
    // focused one.
    void thePickerOpensAtItsFieldWithDaysNamedByTheirDates()
    {
        FormWindow w(nullptr, kTrip);
        auto* field = w.find<QPushButton>(QStringLiteral("date-when"));
        QTest::mouseClick(field, Qt::LeftButton);
        auto* dialog = InWindowDialog::topmost(&w.window);
        QVERIFY(dialog);
        QCOMPARE(QAccessible::queryAccessibleInterface(dialog)->text(QAccessible::Name), QStringLiteral("When"));
        auto* calendar = dialog->findChild<QCalendarWidget*>(QStringLiteral("datePicker"));
        // Both boxes are taken in window coordinates, as the field and the calendar sit in
        // different parents.
        const QRect fieldBox(field->mapTo(&w.window, QPoint(0, 0)), field->size());
        const QRect pickerBox(calendar->mapTo(&w.window, QPoint(0, 0)), calendar->size());
        // The picker may open on either side of the field, depending on the room, but must not
        // cover it nor be more than 12 pixels away.
        const bool below = pickerBox.top() > fieldBox.bottom() && pickerBox.top() - fieldBox.bottom() <= 12;
        const bool above = pickerBox.bottom() < fieldBox.top() && fieldBox.top() - pickerBox.bottom() <= 12;
        QVERIFY2(below || above, qPrintable(QStringLiteral("field %1..%2, picker %3..%4")
                                                .arg(fieldBox.top())
                                                .arg(fieldBox.bottom())
                                                .arg(pickerBox.top())
                                                .arg(pickerBox.bottom())));
        QCOMPARE(pickerBox.left(), fieldBox.left());

        auto* days = calendar->findChild<QTableView*>();
        QVERIFY(days);
        QAccessibleInterface* grid = QAccessible::queryAccessibleInterface(days);
        QVERIFY(grid);
        QStringList names;
        // The grid's children can include header cells, so the role picks out the days.
        for (int i = 0; i < grid->childCount(); ++i)
            if (QAccessibleInterface* cell = grid->child(i); cell && cell->role() == QAccessible::Cell)
                names << cell->text(QAccessible::Name);
        QCOMPARE(names.size(), 42);  // six weeks
        QVERIFY2(names.contains(QStringLiteral("Friday 7 March 2025")), qPrintable(names.join(u'|')));
        // 1 March 2025 is a Saturday, so the six weeks start in February and run into April: from
        // 23 February to 5 April when weeks begin on Sunday.
        QVERIFY2(names.first().endsWith(u"February 2025"), qPrintable(names.first()));
        QVERIFY2(names.last().endsWith(u"April 2025"), qPrintable(names.last()));
        // The grid must have the focus, or the cell reached by the key would not be reported as
        // focused. Down then moves one week, from the 7th to the 14th.
        days->setFocus(Qt::TabFocusReason);
        QTest::keyClick(days, Qt::Key_Down);
        QAccessibleInterface* focused = grid->focusChild();
        QVERIFY(focused);
        QCOMPARE(focused->text(QAccessible::Name), QStringLiteral("Friday 14 March 2025"));
        QVERIFY(focused->state().focused);
        dialog->reject();
    }

    void thePickerMarksTheChosenDayWithOneTile_data() { Screenshots::addThemeRows(); }
    void thePickerMarksTheChosenDayWithOneTile()
    {
        QFETCH(bool, dark);
        Screenshots::Theme look(dark);
        FormWindow w(nullptr, kTrip);
        const QColor fill = tokens().surface;
        QTest::mouseClick(w.find<QPushButton>(QStringLiteral("date-when")), Qt::LeftButton);
        auto* dialog = InWindowDialog::topmost(&w.window);
        QVERIFY(dialog);
        auto* days = dialog->findChild<QCalendarWidget*>(QStringLiteral("datePicker"))->findChild<QTableView*>();
        QVERIFY(days);
        const QModelIndexList chosen = days->selectionModel()->selectedIndexes();
        QCOMPARE(chosen.size(), 1);
        const QRect cell = days->visualRect(chosen.first());
        const QImage grid = days->viewport()->grab().toImage();
        // A rounded tile leaves the corners of its cell in the surface colour; a square selection
        // behind it would colour them.
        for (const QPoint corner : {cell.topLeft(), cell.topRight(), cell.bottomLeft(), cell.bottomRight()})
            QVERIFY2(!farApart(grid.pixelColor(corner), fill, 30),
                     qPrintable(QStringLiteral("corner %1,%2").arg(corner.x()).arg(corner.y())));
        // Six pixels in from the left edge at mid height is inside the tile but clear of the
        // number in the centre, so it must show the accent.
        QVERIFY(!farApart(grid.pixelColor(cell.left() + 6, cell.center().y()), tokens().accent, 30));
        dialog->reject();
    }

    void aFailedSendLeavesTheFormOpen()
    {
        Engine f(server);
        // Fails a single request, so the first press gets the 500 and the second goes through.
        server.failNext(QStringLiteral("POST"), QStringLiteral("/api/threads"), 500);
        // With no fields there is nothing to validate, and a press goes straight to sending. With
        // no title the message falls back to "Form".
        FormWindow w(f.state.get(), R"({"fields":[]})");
        w.press();
        QTRY_COMPARE(w.find<QPushButton>(QStringLiteral("formSubmit"))->text(), QStringLiteral("Send"));
        QVERIFY(w.find<QPushButton>(QStringLiteral("formSubmit"))->isEnabled());
        QVERIFY(!w.find<QLabel>(QStringLiteral("formAnswered")));
        // Sent the second time: just the title line.
        w.press();
        QTRY_VERIFY(w.find<QLabel>(QStringLiteral("formAnswered")));
        QCOMPARE(f.state->messages.front()->text, QStringLiteral("Form"));
    }

    // In the application's own style the list opens with its entries to read and pick, and a
    // choice takes away the "Required" under it.
    void aDropDownOpensWithItsEntriesShown()
    {
        // Declared before the theme, so it is destroyed after it.
        TestLook::Restore look;
        ThemeManager theme;
        // Without a transition the theme's colours are final at once, and the popup check does not
        // meet them halfway.
        theme.setTransitionMs(0);
        theme.apply(*qApp);
        FormWindow w(nullptr, R"({"title":"Goal","fields":[{"name":"goal","label":"Main goal","type":"select",
            "required":true,"options":["Save money","Learn something","Get fit","Travel more"]}]})");
        // The required field is blank, so the press ends at validation and the null state is not
        // needed for a send.
        w.press();
        QCOMPARE(w.errors(), QStringList{QStringLiteral("Required")});
        auto* combo = w.find<QComboBox>(QStringLiteral("select-goal"));
        const QString problem = PopupChecks::comboListProblem(combo);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        combo->setCurrentIndex(2);
        // The activation is what the card hears as a choice; changing the index alone stands for
        // no user action.
        emit combo->activated(2);
        QCOMPARE(w.errors(), QStringList());
    }

    void formsWithoutIdOrTitleAreKeptApart()
    {
        auto m = ChatMessage::assistant();
        // Both forms belong to one message and have neither id nor title, so the index is all that
        // separates them. The third window repeats index 0 and must get the text typed in the
        // first, although nothing was sent.
        FormWindow a(nullptr, R"({"fields":[{"name":"x"}]})", m, 0);
        FormWindow b(nullptr, R"({"fields":[{"name":"x"}]})", m, 1);
        a.find<QLineEdit>(QStringLiteral("text-x"))->setText(QStringLiteral("one"));
        FormWindow a2(nullptr, R"({"fields":[{"name":"x"}]})", m, 0);
        QCOMPARE(a2.find<QLineEdit>(QStringLiteral("text-x"))->text(), QStringLiteral("one"));
        QCOMPARE(b.find<QLineEdit>(QStringLiteral("text-x"))->text(), QString());
    }

    // A form whose parts are not what a form holds shows what it can: an exception out of the
    // chat's rows would end the client. Drawn with a user message after it, as a reopened chat
    // draws it (that message is then read against the fields, here to no answer).
    void partsOfAnotherTypeAreLeftOut_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QStringList>("shown");  // names of the inputs the form shows
        QTest::newRow("fields a text") << QByteArray(R"({"title":"T","fields":"city"})") << QStringList();
        // The bad options leave an empty list, and the field after it must still be drawn.
        QTest::newRow("options a number")
            << QByteArray(R"({"title":"T","fields":[{"name":"c","type":"select","options":3},{"name":"d"}]})")
            << QStringList{QStringLiteral("select-c"), QStringLiteral("text-d")};
    }
    void partsOfAnotherTypeAreLeftOut()
    {
        QFETCH(QByteArray, json);
        QFETCH(QStringList, shown);
        Engine f(server);
        const auto form = ChatMessage::assistant();
        // The form's own message comes first and the user's after it, so the card finds a later
        // message to read as a possible answer while it is being built.
        f.state->messages = {form, ChatMessage::user(QStringLiteral("Hello"))};
        FormWindow w(f.state.get(), json.constData(), form, 0);
        QVERIFY(w.card_);
        QStringList names;
        // Hidden inputs are counted too, so a field that was built but not shown would also make
        // the lists differ.
        for (auto* input : w.card_->findChildren<QWidget*>())
            if (input->objectName().startsWith(QStringLiteral("select-")) ||
                input->objectName().startsWith(QStringLiteral("text-")))
                names << input->objectName();
        QCOMPARE(names, shown);
        if (auto* select = w.find<QComboBox>(QStringLiteral("select-c")))
            QCOMPARE(select->count(), 0);
    }

private:
    // Lives as long as the test object; initTestCase starts it and init resets it, so no server
    // state carries over from one row to the next.
    DevServer server;
};

LUMAQ_TEST(FormCardTest)

#include "tst_form_card.moc"
