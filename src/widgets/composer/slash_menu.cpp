/*
 * Lists the slash commands that match, or a "No commands match" line when there are none.
 * setHits() stores the commands and recreates a row for each, while setHighlighted() only restyles
 * the rows already there. The rows report back through the menu's onHover and onPick callbacks,
 * with an index and a command respectively. The menu acts on neither itself: whoever sets the
 * callbacks moves the highlight and carries out the pick.
 */
#include "widgets/composer/slash_menu.h"

#include "widgets/theme/theme.h"

#include <QEnterEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

// One hand-painted command row. It keeps its own copy of the command and the index it had when
// built, which stays right because new hits replace the rows instead of reordering them.
class SlashRow : public QWidget {
public:
    SlashRow(const SlashCommand& command, int index, SlashMenu* menu)
        : QWidget(menu), m_command(command), m_index(index), m_menu(menu)
    {
        setMouseTracking(true);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(command.command);
    }

    void setHighlighted(bool on)
    {
        if (m_highlighted == on)
            return;
        m_highlighted = on;
        update();
    }

    QSize sizeHint() const override
    {
        const QFontMetrics fm(font());
        const int lines = m_command.hint.isEmpty() ? 1 : 2;
        // Has to agree with paintEvent(): 6 pixels above and below, and a 2-pixel gap before a
        // hint. With a font 16 pixels high, a row is 28 high without a hint and 46 with one.
        return {200, 12 + fm.height() * lines + (lines > 1 ? 2 : 0)};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const auto& t = tokens();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (m_highlighted) {
            QColor bg = t.accent;
            bg.setAlphaF(0.10);
            p.setPen(Qt::NoPen);
            p.setBrush(bg);
            p.drawRoundedRect(rect().adjusted(4, 1, -4, -1), 8, 8);
        }
        QFont mono(monospaceFamily());
        // pixelSize() is -1 for a font sized in points, hence the fallback to 13.
        mono.setPixelSize(font().pixelSize() > 0 ? font().pixelSize() : 13);
        mono.setWeight(QFont::DemiBold);
        // Eight pixels narrower than the column, so a long command is elided before it reaches the
        // label.
        const QRect commandRect(12, 6, SlashMenu::kCommandColumn - 8, QFontMetrics(font()).height());
        p.setFont(mono);
        p.setPen(m_highlighted ? t.accent : t.text);
        p.drawText(commandRect, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(mono).elidedText(m_command.command, Qt::ElideRight, commandRect.width()));
        const int left = 12 + SlashMenu::kCommandColumn;
        // Clamped so that a row narrower than the command column and its margins gives 0, not a
        // negative width.
        const int width = std::max(0, this->width() - left - 12);
        QFont body = font();
        p.setFont(body);
        p.setPen(t.text);
        const QFontMetrics fm(body);
        p.drawText(QRect(left, 6, width, fm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   fm.elidedText(m_command.label, Qt::ElideRight, width));
        if (!m_command.hint.isEmpty()) {
            QFont small = body;
            // Two pixels below the body size but never under 10: 13 gives 11, and 11 gives 10.
            small.setPixelSize(std::max(10, (body.pixelSize() > 0 ? body.pixelSize() : 13) - 2));
            p.setFont(small);
            p.setPen(t.subtleText);
            const QFontMetrics sm(small);
            p.drawText(QRect(left, 8 + fm.height(), width, sm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                       sm.elidedText(m_command.hint, Qt::ElideRight, width));
        }
    }

    void enterEvent(QEnterEvent*) override
    {
        // The row does not highlight itself, which leaves setHighlighted() as the one way to move
        // the highlight between existing rows.
        if (m_menu->onHover)
            m_menu->onHover(m_index);
    }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // A release outside the row picks nothing, so a press can be taken back by dragging away.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_menu->onPick)
            m_menu->onPick(m_command);
    }

private:
    SlashCommand m_command;
    int m_index;
    SlashMenu* m_menu;
    bool m_highlighted = false;
};

}  // namespace

SlashMenu::SlashMenu(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("slashMenu"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(1, 6, 1, 6);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_list = new QWidget;
    m_list->setAutoFillBackground(false);
    m_rows = new QVBoxLayout(m_list);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
    m_scroll->setWidget(m_list);
    m_empty = new QLabel(QStringLiteral("No commands match"), this);
    m_empty->setTextFormat(Qt::PlainText);
    m_empty->setContentsMargins(12, 6, 12, 6);
    outer->addWidget(m_empty);
    outer->addWidget(m_scroll);
    // Comes last because rebuild() uses the label, the scroll area and the row layout created
    // above.
    rebuild();
}

void SlashMenu::setHits(std::vector<SlashCommand> hits, int highlighted)
{
    m_hits = std::move(hits);
    m_highlighted = highlighted;
    rebuild();
}

// An index that matches no row, such as -1, clears the highlight. Rows whose state does not change
// return early, so a move from one row to another repaints just those two.
void SlashMenu::setHighlighted(int index)
{
    m_highlighted = index;
    for (size_t i = 0; i < m_rowWidgets.size(); ++i)
        static_cast<SlashRow*>(m_rowWidgets[i])->setHighlighted(int(i) == index);
}

QWidget* SlashMenu::row(int index) const
{
    return index >= 0 && index < int(m_rowWidgets.size()) ? m_rowWidgets[size_t(index)] : nullptr;
}

void SlashMenu::rebuild()
{
    // Deleting a widget also removes it from its layout, so m_rows needs no clearing of its own;
    // the vector does, as its pointers now dangle.
    for (QWidget* w : m_rowWidgets)
        delete w;
    m_rowWidgets.clear();
    const auto& t = tokens();
    // The label's colour is copied from the theme here and so follows a theme change only at the
    // next rebuild, whereas the painted parts read the tokens at each paint.
    QPalette pal = m_empty->palette();
    pal.setColor(QPalette::WindowText, t.subtleText);
    m_empty->setPalette(pal);
    QFont small = m_empty->font();
    small.setPixelSize(12);
    m_empty->setFont(small);
    m_empty->setVisible(m_hits.empty());
    m_scroll->setVisible(!m_hits.empty());
    int height = 0;
    for (size_t i = 0; i < m_hits.size(); ++i) {
        // Built with the menu as parent because the row keeps that pointer for its callbacks, then
        // moved into the scrolled list.
        auto* row = new SlashRow(m_hits[i], int(i), this);
        row->setParent(m_list);
        row->setHighlighted(int(i) == m_highlighted);
        m_rows->addWidget(row);
        m_rowWidgets.push_back(row);
        height += row->sizeHint().height();
    }
    // The list takes the height it needs, up to the menu's limit; past it, it scrolls.
    const int listHeight = std::min(height, kMaxHeight - 12);
    // The 12 taken off the limit is the layout's top and bottom margins, 6 each, set in the
    // constructor.
    m_scroll->setFixedHeight(m_hits.empty() ? 0 : listHeight);
    setMaximumHeight(kMaxHeight);
    adjustSize();
}

void SlashMenu::paintEvent(QPaintEvent*)
{
    const auto& t = tokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Goes from the largest and faintest shape to the smallest and darkest, with alpha 10, 20,
    // then 30. The surface has to be painted after them, as it covers their middle.
    for (int i = 3; i >= 1; --i) {  // a soft shadow
        QColor shade(0, 0, 0, 10 * (4 - i));
        p.setPen(Qt::NoPen);
        p.setBrush(shade);
        p.drawRoundedRect(QRectF(rect()).adjusted(-i + 1, -i + 2, i - 1, i), ThemeMetrics::menuRadius + i,
                          ThemeMetrics::menuRadius + i);
    }
    p.setPen(QPen(t.border, 1));
    p.setBrush(t.surface);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), ThemeMetrics::menuRadius,
                      ThemeMetrics::menuRadius);
}
