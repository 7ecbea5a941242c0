#include "widgets/common/labels.h"

#include "widgets/common/line_height.h"
#include "widgets/common/plain_text.h"
#include "widgets/common/screen_reader.h"
#include "widgets/theme/theme.h"

#include <QAccessible>
#include <QApplication>
#include <QEvent>
#include <QFontInfo>
#include <QPainter>
#include <QTextLayout>
#include <QtMath>

#include <algorithm>

namespace {
void colour(QWidget* w, const QColor& c)
{
    QPalette pal = w->palette();
    if (pal.color(QPalette::WindowText) == c && pal.color(QPalette::Text) == c)
        return;
    pal.setColor(QPalette::WindowText, c);
    pal.setColor(QPalette::Text, c);
    w->setPalette(pal);
}

// Keeps one widget's text in one colour role across theme changes; a child of the widget.
class ToneKeeper : public QObject {
public:
    ToneKeeper(QWidget* widget, ColorRole role) : QObject(widget), m_widget(widget), m_role(role)
    {
        if (auto* theme = ThemeManager::instance())
            connect(theme, &ThemeManager::changed, this, &ToneKeeper::apply);
        apply();
    }
    void setRole(ColorRole role)
    {
        m_role = role;
        apply();
    }
    void apply() { colour(m_widget, tokens().*m_role); }

private:
    QWidget* m_widget;
    ColorRole m_role;
};
}  // namespace

namespace Tone {
void apply(QWidget* widget, ColorRole role)
{
    if (auto* keeper = widget->findChild<ToneKeeper*>(QString(), Qt::FindDirectChildrenOnly))
        keeper->setRole(role);
    else
        new ToneKeeper(widget, role);
}

QFont font(qreal pixelSize, QFont::Weight weight)
{
    QFont f = QApplication::font();
    // Qt loads every font at a whole pixel size (one given in points is rounded to whole pixels
    // when it is loaded), so a half-pixel size is drawn at the nearest whole one.
    f.setPixelSize(std::max(1, qRound(pixelSize)));
    f.setWeight(weight);
    return f;
}
}  // namespace Tone

// ---- Divider ------------------------------------------------------------------------------------

Divider::Divider(Qt::Orientation orientation, QWidget* parent) : QWidget(parent)
{
    if (orientation == Qt::Horizontal) {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    } else {
        setFixedWidth(1);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    }
    if (auto* theme = ThemeManager::instance())
        connect(theme, &ThemeManager::changed, this, qOverload<>(&QWidget::update));
}

void Divider::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), tokens().border);
}

Band::Band(ColorRole fill, QWidget* parent) : QWidget(parent), m_fill(fill) {}

void Band::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), tokens().*m_fill);
}

// ---- ToneLabel ----------------------------------------------------------------------------------

ToneLabel::ToneLabel(const QString& text, ColorRole role, qreal pixelSize, QFont::Weight weight, QWidget* parent)
    : QLabel(parent), m_role(role)
{
    setTextFormat(Qt::PlainText);
    setText(::shownText(text));
    QFont f = font();
    f.setPixelSize(qRound(pixelSize));
    f.setWeight(weight);
    setFont(f);
    applyColor();
    if (auto* theme = ThemeManager::instance())
        connect(theme, &ThemeManager::changed, this, &ToneLabel::applyColor);
}

void ToneLabel::setRole(ColorRole role)
{
    m_role = role;
    applyColor();
}

void ToneLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && palette().color(QPalette::WindowText) != tokens().*m_role)
        applyColor();
}

void ToneLabel::applyColor()
{
    colour(this, tokens().*m_role);
}

// ---- ElidedLabel --------------------------------------------------------------------------------

ElidedLabel::ElidedLabel(const QString& t, int maxLines, ColorRole role, qreal pixelSize, QFont::Weight weight,
                         QWidget* parent)
    : QWidget(parent), m_text(::shownText(t)), m_maxLines(maxLines), m_role(role), m_typeSize(pixelSize)
{
    ScreenReader::install();  // it reads as static text, its whole text as its name
    QFont f = font();
    f.setPixelSize(qRound(pixelSize));
    f.setWeight(weight);
    setFont(f);
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
    if (auto* theme = ThemeManager::instance())
        connect(theme, &ThemeManager::changed, this, qOverload<>(&QWidget::update));
}

ElidedLabel::ElidedLabel(QWidget* parent) : QWidget(parent), m_maxLines(1), m_role(&LumaqTokens::text)
{
    ScreenReader::install();
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    if (auto* theme = ThemeManager::instance())
        connect(theme, &ThemeManager::changed, this, qOverload<>(&QWidget::update));
}

void ElidedLabel::setText(const QString& text)
{
    const QString shown = ::shownText(text);
    if (shown == m_text)
        return;
    m_text = shown;
    m_cache.clear();
    if (accessibleName().isEmpty()) {
        QAccessibleEvent event(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
    }
    updateGeometry();
    update();
}

void ElidedLabel::setMaxLines(int maxLines)
{
    if (maxLines == m_maxLines)
        return;
    m_maxLines = maxLines;
    m_cache.clear();
    updateGeometry();
    update();
}

void ElidedLabel::setRole(ColorRole role)
{
    m_role = role;
    update();
}

void ElidedLabel::setLineHeight(qreal factor)
{
    if (factor == m_lineHeight)
        return;
    m_lineHeight = factor;
    updateGeometry();
    update();
}

qreal ElidedLabel::lineStep() const
{
    if (m_lineHeight <= 0)
        return QFontMetricsF(font()).lineSpacing();
    // The size the label was made with while its font is still the one made from it (12.5 is
    // loaded as 13, and its lines stand 12.5 times the factor apart).
    const int loaded = font().pixelSize() > 0 ? font().pixelSize() : QFontInfo(font()).pixelSize();
    const qreal size = m_typeSize > 0 && qRound(m_typeSize) == loaded ? m_typeSize : loaded;
    return LineHeight{size, m_lineHeight}.pixels();
}

const ElidedLabel::Shown& ElidedLabel::layoutLines(int width) const
{
    for (const auto& [w, shown] : m_cache)
        if (w == width)
            return shown;
    Shown shown = computeLines(width);
    if (m_cache.size() >= 3)
        m_cache.erase(m_cache.begin());
    return m_cache.emplace_back(width, std::move(shown)).second;
}

namespace {
// `line` ended with an ellipsis within `width`: the characters that no longer fit give way to it.
QString withEllipsis(QString line, const QFontMetricsF& fm, int width)
{
    const QString mark(QChar(0x2026));
    while (!line.isEmpty() && line.back().isSpace())
        line.chop(1);
    if (fm.horizontalAdvance(line + mark) <= width)
        return line + mark;
    // Eliding the line with its mark keeps the longest start of the line that fits beside one.
    QString cut = fm.elidedText(line + mark, Qt::ElideRight, width);
    if (cut.endsWith(mark))
        cut.chop(1);
    while (!cut.isEmpty() && cut.back().isSpace())
        cut.chop(1);
    return cut + mark;
}
}  // namespace

ElidedLabel::Shown ElidedLabel::computeLines(int width) const
{
    Shown shown;
    if (m_text.isEmpty() || width <= 0)
        return shown;
    // Text without a limit still stops somewhere: a few hundred lines of a title or note is
    // already far past anything readable, and a narrow column must not lay out thousands.
    const int limit = m_maxLines > 0 ? m_maxLines : 150;
    // No line holds more characters than it is pixels wide (zero-width marks aside), so only the
    // start of a long text can show: laying out a 20,000-character title whole held the window
    // for a tenth of a second.
    const qsizetype shownMax = qsizetype(limit) * (width + 1);
    qsizetype taken = std::min(m_text.size(), shownMax);
    if (taken < m_text.size() && taken > 0 && m_text.at(taken - 1).isHighSurrogate())
        --taken;
    const bool shortened = taken < m_text.size();
    // A line break in the text starts a new line: the layout breaks only at the Unicode line
    // separator, and would otherwise run "body\ntime" together on one line.
    QString text = shortened ? m_text.left(taken) : m_text;
    // Blanks and line breaks at the end show nothing: they neither add a line nor count as text
    // left out ("Hello\n" on one line is all of it).
    while (!text.isEmpty() && text.back().isSpace())
        text.chop(1);
    text.replace(u'\n', QChar::LineSeparator);
    const QFontMetricsF fm(font());
    QTextLayout layout(text, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList& lines = shown.lines;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        if (lines.size() == limit - 1) {
            // The last allowed line is the next line of the text: the rest of its paragraph as far
            // as the width holds it, ended with an ellipsis whenever anything follows (more of the
            // paragraph, later lines, or text past what was laid out). More than a pixel's worth
            // of characters per pixel is cut in any case.
            const qsizetype start = line.textStart();
            qsizetype end = text.indexOf(QChar::LineSeparator, start);
            const bool laterLines = end >= 0;
            if (!laterLines)
                end = text.size();
            const QString rest = text.mid(start, std::min<qsizetype>(end - start, width + 2));
            shown.cut = laterLines || shortened || start + rest.size() < end || fm.horizontalAdvance(rest) > width;
            lines << (shown.cut ? withEllipsis(rest, fm, width) : rest);
            break;
        }
        lines << text.mid(line.textStart(), line.textLength()).remove(QChar::LineSeparator);
    }
    layout.endLayout();
    if (shortened && !shown.cut && !lines.isEmpty()) {
        lines.last() = withEllipsis(lines.last(), fm, width);
        shown.cut = true;
    }
    return shown;
}

void ElidedLabel::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange) {
        m_cache.clear();
        updateGeometry();
    }
    QWidget::changeEvent(event);
}

QColor ElidedLabel::color() const
{
    return tokens().*m_role;
}

QStringList ElidedLabel::shownLines() const
{
    return layoutLines(width()).lines;
}

bool ElidedLabel::isElided() const
{
    return layoutLines(width()).cut;
}

int ElidedLabel::heightForWidth(int width) const
{
    const int n = int(layoutLines(width).lines.size());
    return qCeil(lineStep() * n);
}

QSize ElidedLabel::sizeHint() const
{
    const QFontMetricsF fm(font());
    const int full = qCeil(fm.horizontalAdvance(m_text)) + 1;
    // One line asks for its whole width; wrapped text settles for a reading width.
    const int w = m_maxLines == 1 ? full : std::min(400, full);
    return {w, m_maxLines == 1 ? qCeil(lineStep()) : heightForWidth(std::max(w, 1))};
}

QSize ElidedLabel::minimumSizeHint() const
{
    return {m_maxLines == 1 ? 0 : 10,
            m_text.isEmpty() && m_maxLines != 1 ? 0 : qCeil(QFontMetricsF(font()).lineSpacing())};
}

void ElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setPen(color());
    p.setFont(font());
    const QFontMetricsF fm(font());
    const QStringList lines = layoutLines(width()).lines;
    const qreal step = lineStep();
    // Extra line height is shared above and below each line, as text layouts do.
    qreal y = std::max<qreal>(0, (height() - step * lines.size()) / 2) +
              (m_lineHeight > 0 ? (step - fm.height()) / 2 : 0) + fm.ascent();
    for (const QString& line : lines) {
        qreal x = 0;
        if (m_alignment & (Qt::AlignHCenter | Qt::AlignRight)) {
            const qreal free = width() - fm.horizontalAdvance(line);
            x = std::max<qreal>(0, m_alignment & Qt::AlignRight ? free : free / 2);
        }
        p.drawText(QPointF(x, y), line);
        y += step;
    }
}

void ElidedLabel::setHorizontalAlignment(Qt::Alignment alignment)
{
    alignment &= Qt::AlignHorizontal_Mask;
    if (alignment == m_alignment)
        return;
    m_alignment = alignment;
    update();
}
