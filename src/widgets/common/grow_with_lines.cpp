#include "widgets/common/grow_with_lines.h"

#include "widgets/common/controls.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <QtMath>
#include <algorithm>

namespace {

int linesOf(const QTextDocument* document)
{
    int lines = 0;
    QAbstractTextDocumentLayout* layout = document->documentLayout();
    for (QTextBlock b = document->begin(); b.isValid(); b = b.next()) {
        // A block not laid out since the width changed is laid out now: its line count would
        // otherwise be the one of the old width.
        if (layout && b.layout() && b.layout()->lineCount() == 0)
            layout->blockBoundingRect(b);
        lines += std::max(1, b.layout() ? b.layout()->lineCount() : 1);
    }
    return lines;
}

// Fits the field again whenever its text or its width (and so its wrapping) changes. A plain
// text field spaces its lines by its font; a text field's lines may have a fixed height of their
// own (a line height), which is the step then.
template <class Edit>
class LineFitter : public QObject {
public:
    LineFitter(Edit* edit, int minLines, int maxLines, bool asField = false)
        : QObject(edit), m_edit(edit), m_min(minLines), m_max(maxLines), m_asField(asField)
    {
        edit->installEventFilter(this);
        connect(edit, &Edit::textChanged, this, &LineFitter::fit);
        // The field wraps its text anew when the width it wraps at changes: on a resize of its
        // text area, which reaches the field after any filter of its own events, and only once
        // the field is shown. The lines are counted then.
        connect(edit->document()->documentLayout(), &QAbstractTextDocumentLayout::update, this, [this] {
            if (m_edit->viewport()->width() == m_wrapWidth)
                return;
            m_wrapWidth = m_edit->viewport()->width();
            fit();
        });
        if (m_asField)
            insetAsField();
        fit();
    }

    void fit()
    {
        const int wanted = linesOf(m_edit->document());
        const int lines = std::clamp(wanted, m_min, m_max);
        // While every line shows there is nothing to scroll: no scroll bar beside them.
        const auto policy = wanted > m_max ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
        if (m_edit->verticalScrollBarPolicy() != policy)
            m_edit->setVerticalScrollBarPolicy(policy);
        const QMargins frame = m_edit->contentsMargins();
        const int margins = qRound(m_edit->document()->documentMargin() * 2) + frame.top() + frame.bottom();
        const int height = textHeight(lines) + margins;
        if (m_edit->height() != height || m_edit->minimumHeight() != height)
            m_edit->setFixedHeight(height);
        // Lines scrolled off while the field was a line short come back once it holds them all.
        if (wanted <= m_max)
            m_edit->verticalScrollBar()->setValue(0);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_edit)
            return false;
        switch (event->type()) {
        case QEvent::Polish:
            // The style has dressed the field by now (its frame): the inset is measured.
            if (m_asField)
                insetAsField();
            fit();
            return false;
        case QEvent::FontChange:
        case QEvent::StyleChange:
            // The field lays its text out anew in the new font while it takes the event, and
            // this filter runs before it does: it takes the event first, then the lines are
            // measured.
            static_cast<QObject*>(m_edit)->event(event);
            if (m_asField)
                insetAsField();
            fit();
            return true;
        default: return false;
        }
    }

private:
    // The height `lines` lines take in the field's text area: each line as tall as its line
    // spacing rounded up (as the text layout places them), and one pixel more, which
    // QPlainTextEdit keeps free below the text and its margin: without it the last line may be
    // scrolled off while the field looks tall enough for it.
    int textHeight(int lines) const
    {
        const QTextBlockFormat first = m_edit->document()->firstBlock().blockFormat();
        if (first.lineHeightType() == QTextBlockFormat::FixedHeight)
            return qCeil(lines * first.lineHeight()) + 1;
        return lines * qCeil(QFontMetricsF(m_edit->font()).lineSpacing()) + 1;
    }

    // The document margin (the text's inset on every side) that makes one line as tall as a
    // one-line field. It changes only with the font; the change is kept out of the undo history
    // and never counts as typed (Qt marks a document changed with its undo turned off modified).
    void insetAsField()
    {
        const QMargins frame = m_edit->contentsMargins();
        const int spare = fieldHeight(m_edit) - textHeight(1) - frame.top() - frame.bottom();
        const qreal margin = std::max(0, spare) / 2.0;
        QTextDocument* doc = m_edit->document();
        if (qFuzzyCompare(doc->documentMargin(), margin))
            return;
        const bool undo = doc->isUndoRedoEnabled();
        const bool modified = doc->isModified();
        doc->setUndoRedoEnabled(false);
        doc->setDocumentMargin(margin);
        doc->setUndoRedoEnabled(undo);
        doc->setModified(modified);
        // The style keeps the text's start at the sides where a one-line field's is, by the
        // document's margin: the frame is measured again.
        m_edit->setFrameStyle(m_edit->frameStyle());
    }

    Edit* m_edit;
    int m_min;
    int m_max;
    bool m_asField;
    int m_wrapWidth = -1;
};

}  // namespace

int shownLineCount(const QPlainTextEdit* edit)
{
    return linesOf(edit->document());
}

int shownLineCount(const QTextEdit* edit)
{
    return linesOf(edit->document());
}

void growWithLines(QPlainTextEdit* edit, int minLines, int maxLines)
{
    new LineFitter<QPlainTextEdit>(edit, minLines, maxLines);
}

void growWithLines(QTextEdit* edit, int minLines, int maxLines)
{
    new LineFitter<QTextEdit>(edit, minLines, maxLines);
}

void growAsField(QPlainTextEdit* edit, int maxLines)
{
    new LineFitter<QPlainTextEdit>(edit, 1, maxLines, true);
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
