/*
 * Builds the fixed pieces of a settings page and paints them from the theme tokens. Colours are
 * read inside the paint handlers, so a theme change needs only a repaint, which
 * repaintOnThemeChange connects. The segmented control works in a loop with its owner: mouse and
 * key input end in the requested signal, and the highlight moves only when the owner answers with
 * setValue. Its painting, hit testing and size hint all build on segmentWidth, so they agree as
 * long as that stays the one measure.
 */
#include "widgets/common/settings_blocks.h"

#include "widgets/cards/card_frame.h"
#include "widgets/common/labels.h"
#include "widgets/common/screen_reader.h"
#include "widgets/theme/focus_mark.h"
#include "widgets/theme/theme.h"

#include <QAccessible>
#include <QKeyEvent>
#include <algorithm>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// The widget is the context object of the connection, so Qt drops the connection when the widget
// is destroyed. The empty qOverload picks the update() that takes no arguments.
void repaintOnThemeChange(QWidget* widget)
{
    if (auto* theme = ThemeManager::instance())
        QObject::connect(theme, &ThemeManager::changed, widget, qOverload<>(&QWidget::update));
}

// The column is installed on the owner first, so each label gets its parent when it is added. An
// empty subtitle creates no label at all and leaves no spacing behind. Callers set their own
// margins on the returned column.
QVBoxLayout* titleColumn(QWidget* owner, const QString& title, qreal titleSize, const QString& subtitle,
                         qreal subtitleSize)
{
    auto* column = new QVBoxLayout(owner);
    column->setSpacing(4);
    auto* heading = new ToneLabel(title, &LumaqTokens::text, titleSize, QFont::DemiBold);
    heading->setObjectName(QStringLiteral("settingsHeading"));
    heading->setWordWrap(true);
    column->addWidget(heading);
    if (!subtitle.isEmpty()) {
        auto* sub = new ToneLabel(subtitle, &LumaqTokens::mutedText, subtitleSize);
        sub->setObjectName(QStringLiteral("settingsSubtitle"));
        sub->setWordWrap(true);
        column->addWidget(sub);
    }
    return column;
}

}  // namespace

// ---- SettingsHeader -----------------------------------------------------------------------------

SettingsHeader::SettingsHeader(const QString& title, const QString& subtitle, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("settingsHeader"));
    auto* column = titleColumn(this, title, 22, subtitle, 14);
    // The 14 at the bottom keeps the text clear of the line that paintEvent draws along the lower
    // edge.
    column->setContentsMargins(0, 0, 0, 14);
    repaintOnThemeChange(this);
}

void SettingsHeader::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The last pixel row of the widget: at a height of 60 the line lies at y = 59.
    p.fillRect(QRect(0, height() - 1, width(), 1), tokens().border);
}

// ---- SettingsSubHeader --------------------------------------------------------------------------

SettingsSubHeader::SettingsSubHeader(const QString& title, const QString& subtitle, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("settingsSubHeader"));
    auto* column = titleColumn(this, title, 17, subtitle, 13.5);
    column->setContentsMargins(0, 22, 0, 6);
}

// ---- SegmentedControl ---------------------------------------------------------------------------

namespace {
constexpr int kSegmentPad = 14;
constexpr int kSegmentInset = 3;
}  // namespace

SegmentedControl::SegmentedControl(Options options, QWidget* parent) : QWidget(parent), m_options(std::move(options))
{
    ScreenReader::setTabList(this);
    setObjectName(QStringLiteral("segmentedControl"));
    setFocusPolicy(Qt::StrongFocus);
    setFocusMarkRadius(this, kPillMark);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The font is set on the widget itself because segmentWidth measures with fontMetrics() and
    // the painter starts with the same font; a font set only while painting would no longer fit
    // the boxes.
    setFont(Tone::font(13, QFont::DemiBold));
    if (!m_options.empty())
        m_value = m_options.front().first;
    repaintOnThemeChange(this);
}

// Emits no signal, so an owner can call it from its handler of requested without starting a loop.
// A value without an option gives now = -1: the highlight goes away, and only the tab change is
// reported.
void SegmentedControl::setValue(int value)
{
    if (value == m_value)
        return;
    // The old index has to be looked up before m_value is overwritten, since currentTabChanged
    // needs it at the end.
    const int before = indexOf(m_value);
    const int now = indexOf(value);
    m_value = value;
    update();
    if (now >= 0) {
        // While the control has the keyboard, a screen reader's focus stands on the chosen segment.
        if (hasFocus()) {
            QAccessibleEvent focus(this, QAccessible::Focus);
            focus.setChild(now);
            QAccessible::updateAccessibility(&focus);
        }
        ScreenReader::selectionChanged(this, true, now);
    }
    ScreenReader::currentTabChanged(this, before);
}

int SegmentedControl::indexOf(int value) const
{
    for (int i = 0; i < int(m_options.size()); ++i)
        if (m_options.at(size_t(i)).first == value)
            return i;
    return -1;
}

// Changes nothing in the control itself; an index out of range is ignored.
void SegmentedControl::request(int index)
{
    if (index >= 0 && index < int(m_options.size()))
        emit requested(m_options.at(size_t(index)).first);
}

void SegmentedControl::setLabel(int index, const QString& label)
{
    if (index < 0 || index >= int(m_options.size()) || m_options.at(size_t(index)).second == label)
        return;
    m_options[size_t(index)].second = label;
    // The width depends on the labels and the size policy is fixed, so the layout has to ask for
    // the size hint again.
    updateGeometry();
    update();
}

int SegmentedControl::segmentWidth(int index) const
{
    return fontMetrics().horizontalAdvance(m_options.at(size_t(index)).second) + 2 * kSegmentPad;
}

// Adds up the widths of the segments before this one. With widths 50 and 60, segment 1 starts at 3
// + 50 = 53, and sizeHint gives 3 + 50 + 60 + 3 = 116. The index must be valid, as at() throws
// otherwise.
QRect SegmentedControl::segmentRect(int index) const
{
    int x = kSegmentInset;
    for (int i = 0; i < index; ++i)
        x += segmentWidth(i);
    return {x, kSegmentInset, segmentWidth(index), height() - 2 * kSegmentInset};
}

QSize SegmentedControl::sizeHint() const
{
    int w = 2 * kSegmentInset;
    for (int i = 0; i < int(m_options.size()); ++i)
        w += segmentWidth(i);
    // With a font height of 16 this is 16 + 12 + 6 = 34, which leaves segments 28 high.
    return {w, fontMetrics().height() + 12 + 2 * kSegmentInset};
}

void SegmentedControl::paintEvent(QPaintEvent*)
{
    const LumaqTokens& t = tokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(t.secondSurface);
    p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    for (int i = 0; i < int(m_options.size()); ++i) {
        const QRect box = segmentRect(i);
        const bool chosen = m_options.at(size_t(i)).first == m_value;
        if (chosen) {
            p.setPen(Qt::NoPen);
            p.setBrush(t.surface);
            p.drawRoundedRect(QRectF(box), box.height() / 2.0, box.height() / 2.0);
        }
        // Set for each segment, because drawing the raised background has switched the pen off.
        p.setPen(chosen ? t.text : t.subtleText);
        p.drawText(box, Qt::AlignCenter, m_options.at(size_t(i)).second);
    }
}

// Segments touch each other, so a release misses them only in the inset around them or outside the
// control.
void SegmentedControl::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    for (int i = 0; i < int(m_options.size()); ++i)
        if (segmentRect(i).contains(event->position().toPoint())) {
            request(i);
            return;
        }
}

void SegmentedControl::keyPressEvent(QKeyEvent* event)
{
    if (event->key() != Qt::Key_Left && event->key() != Qt::Key_Right) {
        QWidget::keyPressEvent(event);
        return;
    }
    // When no option has the value, indexOf gives -1 and counting starts at segment 0, so Right
    // asks for segment 1.
    const int at = std::max(0, indexOf(m_value));
    const int next = std::clamp(at + (event->key() == Qt::Key_Right ? 1 : -1), 0, int(m_options.size()) - 1);
    if (!m_options.empty())
        emit requested(m_options.at(size_t(next)).first);
}

// ---- EmptyBox -----------------------------------------------------------------------------------

EmptyBox::EmptyBox(const QString& text, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("emptyBox"));
    setMinimumHeight(140);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    m_label = new ToneLabel(text, &LumaqTokens::mutedText, 14);
    m_label->setObjectName(QStringLiteral("emptyBoxText"));
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setWordWrap(true);
    column->addWidget(m_label);
    setAccessibleName(text);
    repaintOnThemeChange(this);
}

// The label and the accessible name carry the same text and have to change together.
void EmptyBox::setText(const QString& text)
{
    m_label->setText(text);
    setAccessibleName(text);
}

QString EmptyBox::text() const
{
    return m_label->text();
}

void EmptyBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // A copy, so the alpha applies to this box and leaves the theme's colour as it is.
    QColor faint = tokens().secondSurface;
    faint.setAlphaF(0.6);
    p.setBrush(faint);
    p.drawRoundedRect(QRectF(rect()), 14, 14);
}

// ---- ComingSoonTag ------------------------------------------------------------------------------

ComingSoonTag::ComingSoonTag(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("comingSoon"));
    setAccessibleName(QStringLiteral("Coming soon"));
    setFont(Tone::font(12.5, QFont::Medium));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    repaintOnThemeChange(this);
}

QSize ComingSoonTag::sizeHint() const
{
    // Measures the same words that paintEvent draws; the extra 16 becomes 8 on either side because
    // the text is centred.
    return {fontMetrics().horizontalAdvance(QStringLiteral("Coming soon")) + 16, fontMetrics().height() + 6};
}

void ComingSoonTag::paintEvent(QPaintEvent*)
{
    const LumaqTokens& t = tokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(t.secondSurface);
    p.drawRoundedRect(QRectF(rect()), 6, 6);
    p.setPen(t.subtleText);
    p.drawText(rect(), Qt::AlignCenter, QStringLiteral("Coming soon"));
}

// ---- the card -----------------------------------------------------------------------------------

CardFrame* settingsCard(QWidget* child)
{
    // The card has no parent yet, so it belongs to the caller until it is put into a layout.
    auto* card = new CardFrame;
    card->setObjectName(QStringLiteral("settingsCard"));
    card->layout()->setContentsMargins(16, 16, 16, 16);
    card->body()->addWidget(child);
    return card;
}
