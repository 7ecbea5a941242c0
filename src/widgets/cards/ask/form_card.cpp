/*
 * Draws a form described by a JSON payload and turns its answers into one chat message. The
 * answers live in formMemory under the form's key, not in the widgets: the constructor puts
 * defaults there, the inputs write each change back, and rebuild draws everything anew from it. A
 * press on the button runs submit, which validates, builds the text with formMessage and hands it
 * to send; a successful send marks the entry submitted, and the next rebuild shows a read-only
 * list. formAnswerFromMessage goes the other way, from a sent text to stored answers, so its
 * parsing has to stay in step with the lines formMessage writes.
 */
#include "widgets/cards/ask/form_card.h"

#include "api/async.h"
#include "api/json_read.h"
#include "widgets/cards/ask/ask_parts.h"
#include "widgets/cards/show/show_parts.h"
#include "widgets/chat/chat_style.h"
#include "widgets/common/controls.h"
#include "widgets/common/grow_with_lines.h"
#include "widgets/common/in_window_dialog.h"
#include "widgets/common/screen_reader.h"
#include "widgets/common/text_helpers.h"
#include "widgets/common/typed_text.h"
#include "widgets/theme/theme.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QStyleOptionFrame>
#include <QVBoxLayout>

namespace AskCards {

namespace {

QString textOf(const boost::json::value& v)
{
    return JsonRead::asText(v);
}

// An absent key and an empty text both come back as an empty string. Callers that need to tell
// them apart, as labelOf does, ask JsonRead::present first.
QString fieldText(const boost::json::object& f, std::string_view key)
{
    const auto* v = JsonRead::present(f, key);
    return v ? textOf(*v) : QString();
}

// A field without a type counts as "text" and is a known kind. A type that is given but not known
// is returned unchanged, so that fieldView can name it in its note.
QString typeOf(const boost::json::object& f)
{
    const auto* v = JsonRead::present(f, "type");
    return v ? textOf(*v) : QStringLiteral("text");
}

// The same label is drawn above the input and written into the sent message. formAnswerFromMessage
// finds a field's line by it, so both directions have to take the label from here.
QString labelOf(const boost::json::object& f)
{
    return JsonRead::present(f, "label") ? fieldText(f, "label") : fieldText(f, "name");
}

// Pads with zeros, so 5 March 2024 becomes 2024-03-05. That is the ISO form parseDate reads, which
// lets a date in a sent message be turned back into a QDate.
QString ymd(const QDate& d)
{
    return QStringLiteral("%1-%2-%3")
        .arg(d.year(), 4, 10, QLatin1Char('0'))
        .arg(d.month(), 2, 10, QLatin1Char('0'))
        .arg(d.day(), 2, 10, QLatin1Char('0'));
}

// Takes a plain ISO date or an ISO date with a time, and keeps the day as it is written:
// 2024-03-05T23:30:00Z gives 5 March, with no shift to local time. Text that is neither gives
// nullopt.
std::optional<QDate> parseDate(const QString& s)
{
    QDate d = QDate::fromString(s, Qt::ISODate);
    if (!d.isValid()) {
        const QDateTime dt = QDateTime::fromString(s, Qt::ISODateWithMs);
        if (dt.isValid())
            d = dt.date();
    }
    if (!d.isValid())
        return std::nullopt;
    return d;
}

// Accepts forms such as -3, 1., .5 and 2e10, and refuses 1,5, a lone point, 1e and the empty
// string. Spaces around the number do not match either, so validate trims the text before asking.
bool isNumber(const QString& s)
{
    static const QRegularExpression re(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
    return re.match(s).hasMatch();
}

// The kinds whose answers are kept in formMemory and sent. For any other kind fieldView still
// draws a line to type in, but nothing typed there is stored.
bool isKnownType(const QString& t)
{
    static const QStringList known{QStringLiteral("text"),   QStringLiteral("number"), QStringLiteral("textarea"),
                                   QStringLiteral("select"), QStringLiteral("date"),   QStringLiteral("toggle")};
    return known.contains(t);
}

// The date answer: a box drawn as the form's other fields are (the style's outlined field, its
// height and its text inset), the date at its start and a calendar glyph at its end. Without a
// date it shows the hint in the subtle colour. A press (or Enter, as in the other fields) opens
// the picker.
class DateBox : public QPushButton {
public:
    // The date is the button's own text, so an empty text is what tells paintEvent to draw the
    // hint instead. The description follows the same choice.
    DateBox(const QString& date, QString hint, QWidget* parent)
        : QPushButton(date, parent), m_hint(std::move(hint)), m_height(fieldHeight(this))
    {
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setAccessibleDescription(date.isEmpty() ? m_hint : date);
        // The colours are read from tokens() at each paint, so a theme change needs no more than a
        // repaint.
        if (auto* theme = ThemeManager::instance())
            connect(theme, &ThemeManager::changed, this, qOverload<>(&QWidget::update));
    }
    QSize sizeHint() const override { return {200, m_height}; }
    QSize minimumSizeHint() const override { return {kGlyph + 40, m_height}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        QStyleOptionFrame frame;
        frame.initFrom(this);
        frame.lineWidth = 1;
        style()->drawPrimitive(QStyle::PE_PanelLineEdit, &frame, &p, this);
        const QRect inner = style()->subElementRect(QStyle::SE_LineEditContents, &frame, this);
        const LumaqTokens& t = tokens();
        // QRect::right() is the last pixel inside, one less than the real edge, hence the + 1.
        // With inner starting at 10 and 180 wide, right() is 189 and the glyph runs from 174 to
        // 190. Dividing by 2.0 keeps the half pixel when the spare height is odd.
        const QRectF glyph(inner.right() + 1 - kGlyph, inner.top() + (inner.height() - kGlyph) / 2.0, kGlyph, kGlyph);
        Icons::paint(p, Icon::Calendar, glyph, isEnabled() ? t.mutedText : t.subtleText);
        // A line edit keeps two pixels between its contents rectangle and its text.
        const QRect room = inner.adjusted(2, 0, -(kGlyph + 8), 0);
        const bool empty = text().isEmpty();
        p.setPen(empty || !isEnabled() ? t.subtleText : t.text);
        p.setFont(font());
        p.drawText(room, Qt::AlignVCenter | Qt::AlignLeft,
                   fontMetrics().elidedText(empty ? m_hint : text(), Qt::ElideRight, room.width()));
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        // A push button outside a dialog answers to Space but not to Enter, so the click is made
        // here. Returning without the base call keeps the key from going on to the parent.
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            click();
            return;
        }
        QPushButton::keyPressEvent(event);
    }
    void changeEvent(QEvent* event) override
    {
        // The height is worked out once and cached for sizeHint. The vertical size policy is
        // Fixed, so without updateGeometry the layout would keep the old height after a font or
        // style change.
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
            m_height = fieldHeight(this);
            updateGeometry();
        }
        QPushButton::changeEvent(event);
    }

private:
    static constexpr int kGlyph = 16;
    QString m_hint;
    int m_height;
};

}  // namespace

// Indexing with a new key adds an empty answer. QHash may move its entries when another key is
// inserted, so a reference into it is good only for a short stretch of code; the input handlers
// look their entry up again on every change. There is no lock, so it belongs to one thread.
QHash<QString, FormAnswer>& formMemory()
{
    static QHash<QString, FormAnswer> memory;
    return memory;
}

// Gives label and value pairs in the order of the payload. An option may be a plain value, which
// serves as both, or an object in which a missing half is taken from the other: {"value": "de"}
// gives de and de. An object with neither still yields an empty pair. Without a list the result is
// empty.
std::vector<std::pair<QString, QString>> formOptions(const boost::json::object& field)
{
    std::vector<std::pair<QString, QString>> out;
    const auto* list = ShowCards::list(field, "options");
    if (!list)
        return out;
    for (const auto& o : *list) {
        if (o.is_object()) {
            const auto& obj = o.get_object();
            const bool hasLabel = JsonRead::present(obj, "label");
            const bool hasValue = JsonRead::present(obj, "value");
            const QString label = hasLabel ? fieldText(obj, "label") : hasValue ? fieldText(obj, "value") : QString();
            const QString value = hasValue ? fieldText(obj, "value") : hasLabel ? fieldText(obj, "label") : QString();
            out.emplace_back(label, value);
        } else {
            const QString t = textOf(o);
            out.emplace_back(t, t);
        }
    }
    return out;
}

// The text of a stored answer as a person reads it, used for both the sent message and the
// read-only list. An empty result means there is no answer, and both callers then leave the field
// out.
QString formValueText(const boost::json::object& field, const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return {};
    const QString type = typeOf(field);
    if (type == u"toggle")
        return value.typeId() == QMetaType::Bool && value.toBool() ? QStringLiteral("Yes") : QStringLiteral("No");
    if (type == u"date")
        return value.typeId() == QMetaType::QDate ? ymd(value.toDate()) : value.toString();
    // What is stored is the option's value, what is shown is its label: "de" is shown as "Germany"
    // for an option with that pair. When two options share a value, the label of the first is
    // used.
    if (type == u"select") {
        const QString v = value.toString();
        for (const auto& [label, optionValue] : formOptions(field))
            if (optionValue == v)
                return label;
        return v;
    }
    // Text of blanks alone becomes empty here and so counts as no answer; line breaks inside the
    // text stay.
    return value.toString().trimmed();
}

// Writes the title, then one line per answered field in the order of the fields, for example
// "Trip", "- Country: Germany", "- Insurance: No". A field without a stored value gets no line,
// which is also how kinds the form cannot store stay out of the message.
QString formMessage(const QString& title, const std::vector<const boost::json::object*>& fields,
                    const QHash<QString, QVariant>& values)
{
    QStringList lines{title};
    for (const auto* f : fields) {
        const QString shown = formValueText(*f, values.value(fieldText(*f, "name")));
        if (!shown.isEmpty())
            lines << QStringLiteral("- ") + labelOf(*f) + QStringLiteral(": ") + shown;
    }
    return lines.join(u'\n');
}

namespace {

// An answer as the form stores it, from its text in the sent message.
QVariant valueFromText(const boost::json::object& field, const QString& text)
{
    // Undoes formValueText kind by kind, so a change to one needs the matching change in the
    // other. For a toggle only "Yes" is true. A select is looked up by label, and the first of two
    // equal labels wins.
    const QString type = typeOf(field);
    if (type == u"toggle")
        return text == u"Yes";
    if (type == u"date") {
        if (auto d = parseDate(text))
            return *d;
        // Text that does not parse as a date is kept as it is; formValueText shows such a value
        // unchanged.
        return text;
    }
    if (type == u"select")
        for (const auto& [label, optionValue] : formOptions(field))
            if (label == text)
                return optionValue;
    return text;
}

}  // namespace

// Walks the lines once, matching each to a field by its "- label: " prefix. With the fields Name
// and Note, where Note is a textarea, the lines "Trip", "- Name: Ann", "- Note: a", "b" give Ann
// for Name and a, line break, b for Note.
std::optional<FormAnswer> formAnswerFromMessage(const QString& title,
                                                const std::vector<const boost::json::object*>& fields,
                                                const QString& message)
{
    const QStringList lines = message.split(u'\n');
    // Splitting gives at least one part even for an empty message, so there is a first line to
    // compare.
    if (lines.first() != title)
        return std::nullopt;
    FormAnswer answer;
    answer.submitted = true;
    size_t next = 0;  // the lines follow the fields' order
    const boost::json::object* last = nullptr;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString& line = lines[i];
        bool matched = false;
        // The search starts after the last matched field and may pass over some, because
        // formMessage writes no line for an empty answer. With fields A, B and C, a line for A
        // sets next to 1 and a line for C then sets it to 3, so a later line can no longer match
        // B.
        for (size_t j = next; j < fields.size() && !matched; ++j) {
            const QString prefix = QStringLiteral("- ") + labelOf(*fields[j]) + QStringLiteral(": ");
            if (!line.startsWith(prefix))
                continue;
            answer.values.insert(fieldText(*fields[j], "name"), valueFromText(*fields[j], line.mid(prefix.size())));
            last = fields[j];
            next = j + 1;
            matched = true;
        }
        if (matched)
            continue;
        // The next line of an answer typed on several lines; anything else is not this form's.
        if (!last || (typeOf(*last) != u"textarea" && typeOf(*last) != u"text"))
            return std::nullopt;
        // Splitting took the line break away, so it is put back before the text is appended to the
        // answer gathered so far.
        const QString name = fieldText(*last, "name");
        answer.values.insert(name, answer.values.value(name).toString() + u'\n' + line);
    }
    // A toggle always has its line: a message without one was not sent by this form.
    for (const auto* f : fields)
        if (typeOf(*f) == u"toggle" && !answer.values.contains(fieldText(*f, "name")))
            return std::nullopt;
    return answer;
}

// Prepares the stored answers first and draws last, because rebuild needs the fields, the memory
// entry and the layout to be in place. The key decides which answers are shared: a second card
// made with the same key starts with what the first one holds.
FormCard::FormCard(boost::json::object payload, bool live, Submit onSubmit, QString key, QWidget* parent)
    : QWidget(parent), m_payload(std::move(payload)), m_live(live), m_onSubmit(std::move(onSubmit)),
      m_key(std::move(key))
{
    setObjectName(QStringLiteral("formCard"));
    // The fields are pointers to objects inside m_payload, so the payload must not be changed or
    // replaced while the card lives.
    m_fields = ShowCards::objects(m_payload, "fields");
    FormAnswer& mem = formMemory()[m_key];
    for (const auto* f : m_fields) {
        const QString name = fieldText(*f, "name");
        const QString type = typeOf(*f);
        const auto* def = JsonRead::present(*f, "default");
        // A default counts only while the field has no entry. A text the user emptied still has
        // one, so the default does not come back when the form is drawn again.
        if (!mem.values.contains(name) && def) {
            if (type == u"toggle")
                mem.values.insert(name, (def->is_bool() && def->get_bool()) || textOf(*def) == u"true");
            else if (type == u"date") {
                const auto d = parseDate(textOf(*def));
                // A default that is no date still gets an entry, a null one, which reads as no
                // answer everywhere.
                mem.values.insert(name, d ? QVariant(*d) : QVariant());
            } else if (isKnownType(type)) {
                mem.values.insert(name, textOf(*def));
            }
        }
        // A toggle needs a real value from the start: formMessage then writes "No" for one nobody
        // touched, and formAnswerFromMessage refuses a message in which a toggle has no line.
        if (type == u"toggle" && (!mem.values.contains(name) || mem.values.value(name).isNull()))
            mem.values.insert(name, false);
    }
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    rebuild();
}

// A rebuild replaces the inputs, so it is made only when the state really changes.
void FormCard::setLive(bool live)
{
    if (live == m_live)
        return;
    m_live = live;
    rebuild();
}

// Throws the old content away and draws the form from formMemory and m_errors. Whatever has to
// survive must be stored in one of these before the call.
void FormCard::rebuild()
{
    // m_content is null until the first swap, so the swap has to come before the layout below. The
    // cast relies on the box layout set in the constructor.
    ContentSwap swap(m_content, this, static_cast<QBoxLayout*>(layout()));
    auto* v = new QVBoxLayout(m_content);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(10);
    const FormAnswer& mem = formMemory()[m_key];
    // A submitted form is read-only whatever m_live says.
    if (mem.submitted) {
        auto* grid = new QGridLayout;
        grid->setHorizontalSpacing(10);
        grid->setVerticalSpacing(4);
        grid->setColumnStretch(1, 1);
        int row = 0;
        for (const auto* f : m_fields) {
            // Unanswered fields are passed over, and row moves on only for those shown, so the
            // grid has no gaps.
            const QString shown = formValueText(*f, mem.values.value(fieldText(*f, "name")));
            if (shown.isEmpty())
                continue;
            auto* k = chatLabel(labelOf(*f), 13, &LumaqTokens::subtleText, m_content);
            k->setFixedWidth(150);
            grid->addWidget(k, row, 0, Qt::AlignTop);
            auto* val = chatLabel(shown, 13, &LumaqTokens::text, m_content, QFont::Medium);
            val->setObjectName(QStringLiteral("answer"));
            grid->addWidget(val, row, 1);
            ++row;
        }
        v->addLayout(grid);
        auto* done = chatLabel(QStringLiteral("Answered"), 11.5, &LumaqTokens::subtleText, m_content);
        done->setObjectName(QStringLiteral("formAnswered"));
        v->addWidget(done);
        return;
    }
    const QString description = fieldText(m_payload, "description");
    if (!description.isEmpty())
        v->addWidget(chatLabel(description, 13, &LumaqTokens::mutedText, m_content));
    const bool enabled = m_live && !m_sending;
    const QString required = QStringLiteral("Required");
    for (size_t i = 0; i < m_fields.size(); ++i) {
        QWidget* w = fieldView(*m_fields[i], enabled, m_content);
        v->addWidget(w);
        // A field filled since the last press (a date picked, say) shows no "Required".
        if (m_errors.value(int(i)) == required && !answerOf(i).trimmed().isEmpty())
            m_errors.remove(int(i));
        // Errors are kept by field position and drawn right below their field. "Enter a number"
        // stays until the next press runs validate; only "Required" can go while the user types.
        if (m_errors.contains(int(i))) {
            auto* e = chatLabel(m_errors.value(int(i)), 11.5, &LumaqTokens::danger, m_content);
            e->setObjectName(QStringLiteral("fieldError"));
            v->addWidget(e);
            if (m_errors.value(int(i)) == required)
                dropRequiredWhenFilled(int(i), w, e);
        }
    }
    const QString label = m_sending                                      ? QStringLiteral("Sending…")
                          : JsonRead::present(m_payload, "submit_label") ? fieldText(m_payload, "submit_label")
                                                                         : QStringLiteral("Send");
    auto* button = askButton(label, true, m_content);
    button->setObjectName(QStringLiteral("formSubmit"));
    button->setEnabled(enabled);
    connect(button, &QPushButton::clicked, this, &FormCard::submit);
    auto* row = new QHBoxLayout;
    row->addWidget(button);
    row->addStretch(1);
    v->addLayout(row);
}

// Makes one field's label and input in a box owned by parent. The stored answer is put into the
// input before its change signal is connected, so drawing a field does not write to memory. The
// object names carry the field's name, and answerOf finds an input by them.
QWidget* FormCard::fieldView(const boost::json::object& field, bool enabled, QWidget* parent)
{
    const QString name = fieldText(field, "name");
    const QString type = typeOf(field);
    const bool required = JsonRead::flag(field, "required");
    const QString label = labelOf(field) + (required ? QStringLiteral(" *") : QString());
    const QString placeholder = fieldText(field, "placeholder");
    FormAnswer& mem = formMemory()[m_key];
    auto* box = new QWidget(parent);
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(4);
    if (type == u"toggle") {
        // The label (never with " *": a toggle always has an answer) and the switch at the row's end.
        auto* row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(10);
        row->addWidget(chatLabel(labelOf(field), 14, &LumaqTokens::text, box), 1);
        auto* toggle = new Switch(box);
        toggle->setTogglesItself(true);
        toggle->setObjectName(QStringLiteral("toggle-") + name);
        toggle->setAccessibleName(labelOf(field));
        toggle->setChecked(mem.values.value(name).toBool());
        toggle->setEnabled(enabled);
        connect(toggle, &Switch::toggled, this, [this, name](bool on) { formMemory()[m_key].values.insert(name, on); });
        row->addWidget(toggle, 0, Qt::AlignVCenter);
        v->addLayout(row);
        return box;
    }
    v->addWidget(chatLabel(label, 12, &LumaqTokens::mutedText, box));
    if (type == u"select") {
        auto* combo = new QComboBox(box);
        combo->setObjectName(QStringLiteral("select-") + name);
        combo->setAccessibleName(labelOf(field));
        const auto options = formOptions(field);
        // The value travels as the item's data, because the value and not the visible label is
        // what gets stored.
        for (const auto& [l, value] : options)
            combo->addItem(l, value);
        int current = -1;
        const QVariant stored = mem.values.value(name);
        // The validity check matters: an invalid variant reads as an empty string and would
        // otherwise pick an option whose value is empty. With the values de and fr and "fr"
        // stored, current becomes 1; a stored value in no option leaves it at -1.
        for (int i = 0; i < int(options.size()); ++i)
            if (stored.isValid() && options[size_t(i)].second == stored.toString()) {
                current = i;
                break;
            }
        // Set after the items are in, since a combo box may select its first item by itself when
        // it is filled. An index of -1 shows the placeholder.
        combo->setCurrentIndex(current);
        combo->setPlaceholderText(placeholder);
        combo->setEnabled(enabled);
        // activated comes only from a choice by the user, not from setCurrentIndex.
        connect(combo, &QComboBox::activated, this, [this, name, combo](int index) {
            formMemory()[m_key].values.insert(name, combo->itemData(index).toString());
        });
        v->addWidget(combo);
        return box;
    }
    if (type == u"date") {
        const QVariant stored = mem.values.value(name);
        // Anything but a valid QDate, such as a null default or text that did not parse, counts as
        // no date yet.
        const bool has = stored.typeId() == QMetaType::QDate && stored.toDate().isValid();
        auto* pick = new DateBox(has ? ymd(stored.toDate()) : QString(), placeholder, box);
        pick->setObjectName(QStringLiteral("date-") + name);
        // Read as the field it answers; the date it shows is its value.
        pick->setAccessibleName(labelOf(field));
        ScreenReader::setValue(pick, has ? ymd(stored.toDate()) : QString());
        pick->setEnabled(enabled);
        connect(pick, &QPushButton::clicked, this, [this, name, stored, has, pick, fieldName = labelOf(field)] {
            auto* calendar = new QCalendarWidget;
            calendar->setObjectName(QStringLiteral("datePicker"));
            calendar->setAccessibleName(fieldName);
            calendar->setDateRange(QDate(1900, 1, 1), QDate(2100, 1, 1));
            calendar->setSelectedDate(has ? stored.toDate() : QDate::currentDate());
            auto* dlg = InWindowDialog::open(this, calendar, true);
            if (!dlg)
                return;
            // The days drop down from the field they answer, and the dialog is named by it.
            dlg->setAccessibleName(fieldName);
            dlg->placeAt(pick);
            // The day is chosen long after this handler has returned, and the card may be gone by
            // then. The connections below hang on the dialog, not on the card, so the picker still
            // closes in that case.
            QPointer<FormCard> self(this);
            // The form shows the new date before the picker closes, so the keyboard goes back to
            // the field that shows it (the dialog finds it by its name), not to the old one.
            const auto choose = [self, name](QDate d) {
                if (!self || !d.isValid())
                    return;
                formMemory()[self->m_key].values.insert(name, d);
                self->rebuild();
            };
            // Only a day chosen (a click on it, or Enter on the day the keys moved to) is stored:
            // the keys only move through the month, and closing the picker without a choice
            // (Escape, a click outside) leaves the field as it was.
            const auto pickAndClose = [dlg, choose](QDate d) {
                choose(d);
                dlg->accept();
            };
            connect(calendar, &QCalendarWidget::clicked, dlg, pickAndClose);
            connect(calendar, &QCalendarWidget::activated, dlg, pickAndClose);
        });
        v->addWidget(pick);
        return box;
    }
    const QString text = mem.values.value(name).toString();
    if (type == u"textarea") {
        auto* edit = new QPlainTextEdit(box);
        edit->setObjectName(QStringLiteral("text-") + name);
        edit->setAccessibleName(labelOf(field));
        TypedText::fill(edit, text);
        edit->setPlaceholderText(placeholder);
        // Three lines high at first, growing with the lines typed up to six.
        growWithLines(edit, 3, 6);
        edit->setEnabled(enabled);
        connect(edit, &QPlainTextEdit::textChanged, this,
                [this, name, edit] { formMemory()[m_key].values.insert(name, edit->toPlainText()); });
        v->addWidget(edit);
        return box;
    }
    auto* line = new QLineEdit(box);
    line->setObjectName(QStringLiteral("text-") + name);
    line->setAccessibleName(labelOf(field));
    line->setPlaceholderText(placeholder);
    line->setEnabled(enabled);
    // The hint only suggests a keyboard to the input method. Other characters can still be typed,
    // and validate catches them on the press.
    if (type == u"number")
        line->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    if (isKnownType(type)) {
        line->setText(text);
        connect(line, &QLineEdit::textChanged, this,
                [this, name](const QString& s) { formMemory()[m_key].values.insert(name, s); });
    } else {
        // A kind of field this client does not know: typed like text but not sent.
        v->addWidget(chatLabel(QStringLiteral("This kind of field (%1) cannot be answered here; it is left out of the "
                                              "answer.")
                                   .arg(type),
                               11.5, &LumaqTokens::warning, box));
    }
    // Position 1 is right below the label, which puts the input above the note when there is one.
    v->insertWidget(1, line);
    return box;
}

// Reads the current answer as text for the checks on empty and on numbers. Select, the other
// stored kinds and unknown kinds each take a different way, since only the stored kinds can be
// read from formMemory.
QString FormCard::answerOf(size_t index) const
{
    const auto& f = *m_fields[index];
    const QString type = typeOf(f);
    const QString name = fieldText(f, "name");
    // value() returns a copy, or an empty answer for an unknown key, and unlike indexing adds no
    // entry.
    const QVariant stored = formMemory().value(m_key).values.value(name);
    if (type == u"select") {
        // Only a value among the options counts as chosen: a default outside them shows no
        // choice and does not satisfy a required select.
        for (const auto& [label, optionValue] : formOptions(f))
            if (stored.isValid() && optionValue == stored.toString())
                return optionValue;
        return {};
    }
    if (isKnownType(type))
        return stored.typeId() == QMetaType::QDate ? ymd(stored.toDate()) : stored.toString();
    // An unknown kind has its text only in the widget, so this has to run while the content the
    // user typed into is still there.
    if (auto* line = m_content->findChild<QLineEdit*>(QStringLiteral("text-") + name))
        return line->text();
    return {};
}

// Starts from an empty list, so errors of an earlier press do not linger. Numbers are checked only
// when something was typed: an empty optional number passes, " 12 " passes, and "12a" gets "Enter
// a number".
bool FormCard::validate()
{
    m_errors.clear();
    for (size_t i = 0; i < m_fields.size(); ++i) {
        const auto& f = *m_fields[i];
        const QString type = typeOf(f);
        // A toggle is either on or off, so "required" has nothing to check.
        if (type == u"toggle")
            continue;
        const QString value = answerOf(i);
        if (JsonRead::flag(f, "required") && value.trimmed().isEmpty())
            m_errors.insert(int(i), QStringLiteral("Required"));
        else if (type == u"number" && !value.trimmed().isEmpty() && !isNumber(value.trimmed()))
            m_errors.insert(int(i), QStringLiteral("Enter a number"));
    }
    return m_errors.isEmpty();
}

void FormCard::dropRequiredWhenFilled(int index, QWidget* fieldBox, QLabel* error)
{
    // Nothing new is checked while typing: only the note that the field is empty goes when it
    // is no longer empty. The connections end with the label.
    const auto recheck = [this, index, error] {
        if (answerOf(size_t(index)).trimmed().isEmpty())
            return;
        // The entry goes as well as the label, or the next rebuild would draw the note again.
        // Emptying the field afterwards does not bring it back until the button is pressed.
        m_errors.remove(index);
        error->hide();
    };
    // Slots run in the order they were connected. fieldView connected the one that stores the text
    // first, so recheck already reads the new answer; this method must therefore be called after
    // fieldView. A date box has none of these inputs, and its note goes in the rebuild that
    // follows a picked day.
    for (auto* line : fieldBox->findChildren<QLineEdit*>())
        connect(line, &QLineEdit::textChanged, error, recheck);
    for (auto* edit : fieldBox->findChildren<QPlainTextEdit*>())
        connect(edit, &QPlainTextEdit::textChanged, error, recheck);
    for (auto* combo : fieldBox->findChildren<QComboBox*>())
        connect(combo, &QComboBox::activated, error, recheck);
}

void FormCard::submit()
{
    // The submitted flag is read from the shared memory, so a form already answered through
    // another card with the same key is not sent twice.
    if (!m_live || m_sending || formMemory()[m_key].submitted)
        return;
    // Validation comes before any rebuild, because answerOf reads fields of unknown kinds from the
    // widgets now on screen.
    const bool ok = validate();
    if (!ok) {
        rebuild();
        return;
    }
    // The title becomes the first line of the message. To recognise the message later,
    // formAnswerFromMessage must be given the same title, "Form" included when the payload has
    // none.
    const QString title =
        JsonRead::present(m_payload, "title") ? fieldText(m_payload, "title") : QStringLiteral("Form");
    const QString message = formMessage(title, m_fields, formMemory()[m_key].values);
    // Set before the rebuild, so that the inputs and the button are drawn disabled, and before the
    // send, so that a second call returns at the top.
    m_sending = true;
    rebuild();
    detach(send(message), "sending a form");
}

// The message is taken by value, so the coroutine keeps its own copy while it waits.
QCoro::Task<> FormCard::send(QString message)
{
    // The card may be destroyed during the wait. The guard tells whether it still exists, and the
    // copied key lets the result be stored without touching the card.
    QPointer<FormCard> self(this);
    const QString key = m_key;
    // Stays false without a submit callback, and the form is then simply offered again.
    bool sent = false;
    if (m_onSubmit) {
        auto task = m_onSubmit(message);
        sent = co_await std::move(task);
    }
    // Marked answered only when the text really went out; a failure leaves the form to send again.
    if (sent)
        formMemory()[key].submitted = true;
    // The answer is recorded before this check, so a form sent while its card went away is shown
    // as answered by the next card with the same key.
    if (!self)
        co_return;
    m_sending = false;
    // Draws the read-only answers after a success. After a failure it brings back the form,
    // enabled if it is still live, with the stored answers filled in.
    rebuild();
}

}  // namespace AskCards
