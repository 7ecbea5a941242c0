#include "widgets/common/grow_with_lines.h"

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
    LineFitter(QPlainTextEdit* edit, int minLines, int maxLines)
        : QObject(edit), m_edit(edit), m_min(minLines), m_max(maxLines)
    {
        edit->installEventFilter(this);
        connect(edit, &QPlainTextEdit::textChanged, this, &LineFitter::fit);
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
        const int margins = int(m_edit->document()->documentMargin() * 2) + frame.top() + frame.bottom();
        const int height = lines * fm.lineSpacing() + margins;
        if (m_edit->height() != height || m_edit->minimumHeight() != height)
            m_edit->setFixedHeight(height);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_edit && (event->type() == QEvent::Resize || event->type() == QEvent::FontChange))
            fit();
        return false;
    }

private:
    QPlainTextEdit* m_edit;
    int m_min;
    int m_max;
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
