#include "widgets/common/grow_with_lines.h"

#include "widgets/common/controls.h"

#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>

#include <QEvent>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextLayout>
#include <algorithm>

namespace {

// Fits the field again whenever its text or its width (and so its wrapping) changes.
class LineFitter : public QObject {
public:
    LineFitter(QPlainTextEdit* edit, int minLines, int maxLines, bool asField = false)
        : QObject(edit), m_edit(edit), m_min(minLines), m_max(maxLines), m_asField(asField)
    {
        edit->installEventFilter(this);
        connect(edit, &QPlainTextEdit::textChanged, this, &LineFitter::fit);
        if (m_asField)
            insetAsField();
        fit();
    }

    void fit()
    {
        const int wanted = shownLineCount(m_edit);
        const int lines = std::clamp(wanted, m_min, m_max);
        // While every line shows there is nothing to scroll: the style's padding otherwise leaves
        // QPlainTextEdit a pixel short and it draws a scroll bar beside a single line.
        const auto policy = wanted > m_max ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
        if (m_edit->verticalScrollBarPolicy() != policy)
            m_edit->setVerticalScrollBarPolicy(policy);
        const QFontMetrics fm(m_edit->font());
        const QMargins frame = m_edit->contentsMargins();
        const int margins = qRound(m_edit->document()->documentMargin() * 2) + frame.top() + frame.bottom();
        const int height = lines * fm.lineSpacing() + margins;
        if (m_edit->height() != height || m_edit->minimumHeight() != height)
            m_edit->setFixedHeight(height);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_edit)
            return false;
        switch (event->type()) {
        case QEvent::Polish:
        case QEvent::FontChange:
        case QEvent::StyleChange:
            // The inset follows the font and the style only: measured then, not on every key.
            if (m_asField)
                insetAsField();
            fit();
            break;
        case QEvent::Resize: fit(); break;
        default: break;
        }
        return false;
    }

private:
    // The document margin (the text's inset on every side) that makes one line as tall as a
    // one-line field. It changes only with the font; the change is kept out of the undo history.
    void insetAsField()
    {
        const QMargins frame = m_edit->contentsMargins();
        const int spare =
            fieldHeight(m_edit) - QFontMetrics(m_edit->font()).lineSpacing() - frame.top() - frame.bottom();
        const qreal margin = std::max(0, spare) / 2.0;
        QTextDocument* doc = m_edit->document();
        if (qFuzzyCompare(doc->documentMargin(), margin))
            return;
        const bool undo = doc->isUndoRedoEnabled();
        doc->setUndoRedoEnabled(false);
        doc->setDocumentMargin(margin);
        doc->setUndoRedoEnabled(undo);
    }

    QPlainTextEdit* m_edit;
    int m_min;
    int m_max;
    bool m_asField;
};

}  // namespace

int shownLineCount(const QPlainTextEdit* edit)
{
    int lines = 0;
    for (QTextBlock b = edit->document()->begin(); b.isValid(); b = b.next())
        lines += std::max(1, b.layout() ? b.layout()->lineCount() : 1);
    return lines;
}

void growWithLines(QPlainTextEdit* edit, int minLines, int maxLines)
{
    new LineFitter(edit, minLines, maxLines);
}

void growAsField(QPlainTextEdit* edit, int maxLines)
{
    new LineFitter(edit, 1, maxLines, true);
}

void limitLength(QPlainTextEdit* edit, int maxChars)
{
    QObject::connect(edit, &QPlainTextEdit::textChanged, edit, [edit, maxChars] {
        const int over = edit->document()->characterCount() - 1 - maxChars;
        if (over <= 0)
            return;
        // The characters just put in stand before the cursor: those past the limit go.
        QTextCursor cursor = edit->textCursor();
        const int end = cursor.position();
        cursor.setPosition(std::max(0, end - over));
        cursor.setPosition(end, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        edit->setTextCursor(cursor);
    });
}
