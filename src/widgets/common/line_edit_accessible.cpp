/*
 * Presents a QLineEdit to screen readers as an editable text with a caret and at most one
 * selection. The adapter holds no text of its own: it reads the field through field() and writes
 * changes straight back to it. Reading goes through shown(), the text as displayed, so counts,
 * offsets and character boxes agree with one another and a masked field gives only its mask
 * characters. The editing methods work on the field's real text instead. lineEditInterface() makes
 * the adapter for a field.
 */
#include "widgets/common/line_edit_accessible.h"

#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QLineEdit>
#include <QValidator>

namespace {

// Where the caret stands, in the field's own coordinates (Qt keeps it for the field's subclasses).
struct CaretOf : QLineEdit {
    // cursorRect is protected in QLineEdit. Named through this subclass, the member pointer still
    // has the type of a QLineEdit member, so it can be called on a plain field without casting the
    // field to CaretOf.
    static QRect rect(const QLineEdit* field) { return (field->*&CaretOf::cursorRect)(); }
};

class LineEditAccessible : public QAccessibleWidget,
                           public QAccessibleTextInterface,
                           public QAccessibleEditableTextInterface {
public:
    explicit LineEditAccessible(QLineEdit* field) : QAccessibleWidget(field, QAccessible::EditableText) {}

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        if (field()->isReadOnly())
            s.readOnly = true;
        else
            s.editable = true;
        // Any echo mode but Normal counts as a password, so NoEcho and PasswordEchoOnEdit are
        // announced as one too.
        if (field()->echoMode() != QLineEdit::Normal)
            s.passwordEdit = true;
        s.selectableText = true;
        return s;
    }

    QString text(QAccessible::Text t) const override
    {
        switch (t) {
        case QAccessible::Value: return field()->displayText();
        case QAccessible::Description: {
            QString described = QAccessibleWidget::text(t);
            if (described.isEmpty())
                described = field()->placeholderText();
            // A hint that says the name would only have it read twice.
            return described != text(QAccessible::Name) ? described : QString();
        }
        default: return QAccessibleWidget::text(t);
        }
    }

    void setText(QAccessible::Text t, const QString& text) override
    {
        if (t != QAccessible::Value) {
            QAccessibleWidget::setText(t, text);
            return;
        }
        // The validator may rewrite the string it is given, so it works on a copy, and that copy
        // is what lands in the field. Intermediate input is refused like invalid input, and the
        // field then keeps its old text.
        QString typed = text;
        int at = 0;
        if (field()->validator() && field()->validator()->validate(typed, at) != QValidator::Acceptable)
            return;
        field()->setText(typed);
    }

    void* interface_cast(QAccessible::InterfaceType t) override
    {
        // The caller gets a bare void*, and each base lies at its own address within the object.
        // The cast to the exact interface must therefore happen here, or calls through the pointer
        // would reach the wrong base.
        if (t == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        if (t == QAccessible::EditableTextInterface)
            return static_cast<QAccessibleEditableTextInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    // The text as shown: a password field gives its dots, never the password.
    QString text(int startOffset, int endOffset) const override
    {
        return startOffset > endOffset ? QString() : shown().mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return int(shown().size()); }
    int cursorPosition() const override { return field()->cursorPosition(); }
    void setCursorPosition(int position) override { field()->setCursorPosition(position); }
    int selectionCount() const override { return field()->hasSelectedText() ? 1 : 0; }
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override
    {
        *startOffset = *endOffset = 0;
        // With no selection, or an index other than 0, both offsets stay 0.
        if (selectionIndex != 0 || !field()->hasSelectedText())
            return;
        *startOffset = field()->selectionStart();
        *endOffset = field()->selectionEnd();
    }
    // A line edit has a single selection, so adding one replaces the one before.
    void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }
    void removeSelection(int selectionIndex) override
    {
        if (selectionIndex == 0)
            field()->deselect();
    }
    void setSelection(int selectionIndex, int startOffset, int endOffset) override
    {
        // QLineEdit takes a start and a length, not an end: offsets 3 to 7 become start 3, length
        // 4.
        if (selectionIndex == 0)
            field()->setSelection(startOffset, endOffset - startOffset);
    }
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                             int* endOffset) const override
    {
        // Qt's default finds the boundaries in what text() and characterCount() give, but needs a
        // real offset, so the caret marker is resolved first. The two methods below do the same.
        return QAccessibleTextInterface::textBeforeOffset(atCaret(offset), boundary, startOffset, endOffset);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                            int* endOffset) const override
    {
        return QAccessibleTextInterface::textAfterOffset(atCaret(offset), boundary, startOffset, endOffset);
    }
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                         int* endOffset) const override
    {
        return QAccessibleTextInterface::textAtOffset(atCaret(offset), boundary, startOffset, endOffset);
    }
    // A character's box, measured from the caret's.
    QRect characterRect(int offset) const override
    {
        const QString character = text(offset, offset + 1);
        if (character.isEmpty())
            return {};
        const QFontMetrics metrics(field()->font());
        const int caret = field()->cursorPosition();
        // The width of the text between caret and character gives the distance, negative to the
        // left: with the caret at 5, offset 2 lies the width of characters 2 to 4 before it.
        // Measuring from the caret takes in the field's scrolling and margins.
        const int fromCaret = offset >= caret ? metrics.horizontalAdvance(shown().mid(caret, offset - caret))
                                              : -metrics.horizontalAdvance(shown().mid(offset, caret - offset));
        const QRect at = CaretOf::rect(field());
        // The caret's rectangle is wider than the caret itself, so its centre marks where the text
        // stands.
        const QRect box(at.center().x() + fromCaret, at.top(), metrics.horizontalAdvance(character), at.height());
        return {field()->mapToGlobal(box.topLeft()), box.size()};
    }
    int offsetAtPoint(const QPoint& point) const override
    {
        return field()->cursorPositionAt(field()->mapFromGlobal(point));
    }
    void scrollToSubstring(int startIndex, int endIndex) override
    {
        // The order matters: the caret is left at startIndex, not at the end.
        field()->setCursorPosition(endIndex);
        field()->setCursorPosition(startIndex);
    }
    QString attributes(int offset, int* startOffset, int* endOffset) const override
    {
        *startOffset = *endOffset = offset;  // one font throughout
        return {};
    }

    void deleteText(int startOffset, int endOffset) override
    {
        // Edits text() and not shown(), or a password's dots would be written back as its text.
        // The end offset is exclusive: 2 to 5 removes three characters.
        field()->setText(field()->text().remove(startOffset, endOffset - startOffset));
    }
    void insertText(int offset, const QString& text) override
    {
        field()->setText(field()->text().insert(offset, text));
    }
    void replaceText(int startOffset, int endOffset, const QString& text) override
    {
        field()->setText(field()->text().replace(startOffset, endOffset - startOffset, text));
    }

private:
    // The cast needs no check, as the constructor accepts only a QLineEdit.
    QLineEdit* field() const { return static_cast<QLineEdit*>(widget()); }
    QString shown() const { return field()->displayText(); }
    // Screen readers ask for "at the caret" with the offset -2.
    int atCaret(int offset) const { return offset == -2 ? cursorPosition() : offset; }
};

}  // namespace

QAccessibleInterface* lineEditInterface(QLineEdit* field)
{
    return new LineEditAccessible(field);
}
