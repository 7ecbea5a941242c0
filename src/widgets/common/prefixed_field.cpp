#include "widgets/common/prefixed_field.h"

#include "widgets/common/plain_text.h"
#include "widgets/theme/theme.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

namespace {
// QLineEdit keeps this much room between its contents rectangle and the first character.
constexpr int kFieldTextInset = 2;
// Between the prefix and the text.
constexpr int kPrefixGap = 1;
}  // namespace

PrefixedField::PrefixedField(const QString& prefix, const QString& text, QWidget* parent)
    : QLineEdit(text, parent), m_prefix(::shownText(prefix))
{
    makeRoom();
    if (auto* theme = ThemeManager::instance())
        connect(theme, &ThemeManager::changed, this, qOverload<>(&QWidget::update));
}

QRect PrefixedField::prefixRect() const
{
    QStyleOptionFrame option;
    initStyleOption(&option);
    QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
    contents.setLeft(contents.left() + kFieldTextInset);
    contents.setWidth(fontMetrics().horizontalAdvance(m_prefix));
    return contents;
}

void PrefixedField::makeRoom()
{
    const QMargins margins = textMargins();
    const int room = fontMetrics().horizontalAdvance(m_prefix) + kPrefixGap;
    if (margins.left() != room)
        setTextMargins(room, margins.top(), margins.right(), margins.bottom());
}

void PrefixedField::paintEvent(QPaintEvent* event)
{
    QLineEdit::paintEvent(event);
    QPainter p(this);
    p.setFont(font());
    p.setPen(isEnabled() ? tokens().mutedText : tokens().subtleText);
    // On the text's own line: QLineEdit centres a line of the font's height in its contents.
    const QRect at = prefixRect();
    const QFontMetrics fm = fontMetrics();
    const int top = at.y() + (at.height() - fm.height() + 1) / 2;
    p.drawText(QPoint(at.x(), top + fm.ascent()), m_prefix);
}

void PrefixedField::changeEvent(QEvent* event)
{
    QLineEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        makeRoom();
}
