#include "widgets/common/typed_text.h"

#include "api/timings.h"
#include "widgets/common/floating_message.h"

#include <QHash>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QVariant>

#include <algorithm>

namespace {

// Marks a field whose text is filtered as it is typed.
const char* const kFiltersAsTyped = "typedTextFiltersAsTyped";

// The text fields inside `root` (line fields and editors), in a fixed order.
QList<QWidget*> fieldsWithin(const QWidget* root)
{
    QList<QWidget*> fields;
    for (QWidget* w : root->findChildren<QWidget*>())
        if (qobject_cast<QLineEdit*>(w) || qobject_cast<QPlainTextEdit*>(w) || qobject_cast<QTextEdit*>(w))
            fields << w;
    return fields;
}

// A field's name among the fields of one view: its accessible name (else its object name), with
// its place among fields of the same name.
QList<QString> namesOf(const QList<QWidget*>& fields)
{
    QHash<QString, int> seen;
    QList<QString> names;
    for (const QWidget* w : fields) {
        const QString base = w->accessibleName().isEmpty() ? w->objectName() : w->accessibleName();
        names << base + u'#' + QString::number(seen[base]++);
    }
    return names;
}

QString textOf(const QWidget* field)
{
    if (const auto* line = qobject_cast<const QLineEdit*>(field))
        return line->text();
    if (const auto* edit = qobject_cast<const QPlainTextEdit*>(field))
        return edit->toPlainText();
    if (const auto* edit = qobject_cast<const QTextEdit*>(field))
        return edit->toPlainText();
    return {};
}

// Whether the person can type into `field` at all.
bool holdsAnything(const QWidget* field)
{
    if (const auto* line = qobject_cast<const QLineEdit*>(field))
        return !line->isReadOnly();
    if (const auto* edit = qobject_cast<const QPlainTextEdit*>(field))
        return !edit->isReadOnly();
    if (const auto* edit = qobject_cast<const QTextEdit*>(field))
        return !edit->isReadOnly();
    return false;
}

// Replaces the whole text of an editor as one typed change: it counts as typed and can be undone.
template <typename Editor>
void typeInto(Editor* editor, const QString& text)
{
    QTextCursor cursor(editor->document());
    cursor.select(QTextCursor::Document);
    cursor.insertText(text);
    editor->setTextCursor(cursor);
}

}  // namespace

namespace TypedText {

void fill(QPlainTextEdit* editor, const QString& text)
{
    editor->setPlainText(text);
    caretToEnd(editor);
}

void fill(QTextEdit* editor, const QString& text)
{
    editor->setPlainText(text);
    caretToEnd(editor);
}

void caretToEnd(QWidget* field)
{
    if (auto* line = qobject_cast<QLineEdit*>(field)) {
        line->deselect();
        line->end(false);
    } else if (auto* edit = qobject_cast<QPlainTextEdit*>(field)) {
        edit->moveCursor(QTextCursor::End);
    } else if (auto* edit = qobject_cast<QTextEdit*>(field)) {
        edit->moveCursor(QTextCursor::End);
    }
}

bool holds(const QWidget* field)
{
    if (const auto* line = qobject_cast<const QLineEdit*>(field))
        return !line->isReadOnly() && !line->property(kFiltersAsTyped).toBool() && line->isModified() &&
               line->isUndoAvailable() && !line->text().isEmpty();
    if (const auto* edit = qobject_cast<const QPlainTextEdit*>(field))
        return !edit->isReadOnly() && edit->document()->isModified();
    if (const auto* edit = qobject_cast<const QTextEdit*>(field))
        return !edit->isReadOnly() && edit->document()->isModified();
    return false;
}

bool heldWithin(const QWidget* root)
{
    if (!root)
        return false;
    const QList<QWidget*> fields = root->findChildren<QWidget*>();
    return std::any_of(fields.begin(), fields.end(), holds);
}

void filtersAsTyped(QLineEdit* field)
{
    field->setProperty(kFiltersAsTyped, true);
}

void queryRan(QLineEdit* field)
{
    field->setModified(false);
}

QString keptNotice()
{
    return QStringLiteral("Your typed text is kept. To leave, use Back, Cancel or Close.");
}

void sayKept(QWidget* anchor)
{
    FloatingMessageHost* host = FloatingMessageHost::of(anchor);
    if (!host)
        return;
    // Escape pressed again and again says it once.
    const QString text = keptNotice();
    if (host->shownText() == text || host->pendingTexts().contains(text))
        return;
    // At the window's top: at its foot it would cover the field being typed in, or the very
    // Cancel it names.
    FloatingMessage notice{text, 380, Timings::current().toastMs};
    notice.atTop = true;
    host->post(std::move(notice));
}

QList<Draft> draftsWithin(const QWidget* root)
{
    QList<Draft> drafts;
    if (!root)
        return drafts;
    const QList<QWidget*> fields = fieldsWithin(root);
    const QList<QString> names = namesOf(fields);
    for (qsizetype i = 0; i < fields.size(); ++i)
        if (holds(fields[i]))
            drafts << Draft{names[i], textOf(fields[i])};
    return drafts;
}

void putBack(QWidget* root, const QList<Draft>& drafts)
{
    if (!root || drafts.isEmpty())
        return;
    const QList<QWidget*> fields = fieldsWithin(root);
    const QList<QString> names = namesOf(fields);
    for (const Draft& draft : drafts) {
        const qsizetype at = names.indexOf(draft.field);
        if (at < 0)
            continue;
        QWidget* field = fields[at];
        if (!holdsAnything(field))
            continue;
        if (auto* line = qobject_cast<QLineEdit*>(field)) {
            line->selectAll();
            line->insert(draft.text);
        } else if (auto* edit = qobject_cast<QPlainTextEdit*>(field)) {
            typeInto(edit, draft.text);
        } else if (auto* edit = qobject_cast<QTextEdit*>(field)) {
            typeInto(edit, draft.text);
        }
    }
}

}  // namespace TypedText
