#pragma once
// The blocks every dashboard section is built from: its header, a status tag, the card frame, the
// faint caption under a chart, the closing sentence and the empty state. Each reads the density
// flag of the grid around it (DashDensity::of) and draws itself more compactly while the grid shows
// two or three columns; outside a grid it draws the roomy form. Every text is plain text.
//
// Usage:
//   auto* header = new SectionHeader(section.title, payloadSubtitle, QString());
//   auto* card = new DashCard(body);                    // radius 16, surface, border, padding 16
//   body->layout()->addWidget(new DashCaption(Dash::text(payload.if_contains("caption"))));
//   body->layout()->addWidget(new DashSentence(Dash::text(payload.if_contains("sentence"))));
//   auto* none = new DashEmpty(QStringLiteral("Nothing to show yet."));
//   auto* tag = new ToneChip(QStringLiteral("Delivered"), &LumaqTokens::success, Icon::Check);

#include "widgets/common/chip.h"
#include "widgets/common/icons.h"
#include "widgets/common/labels.h"

#include <QMargins>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

// A colour made from the theme's roles (a tint of the accent, a fixed hue at some opacity); read
// at every paint, so it follows theme changes.
using TokenColor = std::function<QColor(const LumaqTokens&)>;
// `color` at `alpha` laid over the surface colour, as one opaque colour.
QColor overSurface(const LumaqTokens& t, QColor color, double alpha);

// The padding of a card while the grid is dense: left and right at most 12, top and bottom at
// most 10 (negative sides count as 0).
QMargins denseCardPadding(const QMargins& padding);

// A section's title in upper case taking the free width, an optional trailing text at the right
// end, and an optional subtitle under them.
class SectionHeader : public QWidget {
    Q_OBJECT
public:
    SectionHeader(const QString& title, const QString& subtitle = {}, const QString& trailing = {},
                  QWidget* parent = nullptr);
    ElidedLabel* titleLabel() const { return m_title; }
    ToneLabel* trailingLabel() const { return m_trailing; }  // null without a trailing text
    ToneLabel* subtitleLabel() const { return m_subtitle; }  // null without a subtitle

private:
    ElidedLabel* m_title;
    ToneLabel* m_trailing = nullptr;
    ToneLabel* m_subtitle = nullptr;
};

// A compact tag in a colour role: the role at 14 % behind an optional glyph and the label.
class ToneChip : public Chip {
    Q_OBJECT
public:
    ToneChip(const QString& label, ColorRole role, std::optional<Icon> icon = std::nullopt, QWidget* parent = nullptr);
};

// The frame of every section: full width, radius 16, a 1-pixel border; the fill and the border
// are the given roles, else surface and border. While dense its padding is denseCardPadding(), or
// the dense padding it was given.
class DashCard : public QWidget {
    Q_OBJECT
public:
    explicit DashCard(QWidget* child = nullptr, QMargins padding = QMargins(16, 16, 16, 16), QWidget* parent = nullptr);
    void setFill(std::optional<ColorRole> fill);
    void setBorder(std::optional<ColorRole> border);
    // A fill or border made from the theme (a tint); replaces the role given above.
    void setFillColor(TokenColor fill);
    void setBorderColor(TokenColor border);
    // Corner radius (default 16).
    void setRadius(qreal radius);
    qreal radius() const { return m_radius; }
    QColor shownFill() const;
    QVBoxLayout* body() const { return m_body; }
    QMargins padding() const { return m_padding; }
    // The padding while dense, in place of the clamped one (a tile with its own dense spacing).
    void setDensePadding(QMargins padding);
    // The padding in effect now (clamped while dense).
    QMargins shownPadding() const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void applyDensity();
    QVBoxLayout* m_body;
    QMargins m_padding;
    std::optional<QMargins> m_densePadding;
    std::optional<ColorRole> m_fill;
    std::optional<ColorRole> m_border;
    TokenColor m_fillColor;
    TokenColor m_borderColor;
    qreal m_radius = 16;
};

// A faint line under a chart: 11.5 px, subtle text, 6 above; one line with an ellipsis while
// dense, else wrapped without limit.
class DashCaption : public QWidget {
    Q_OBJECT
public:
    explicit DashCaption(const QString& text, QWidget* parent = nullptr);
    ElidedLabel* label() const { return m_label; }

protected:
    bool event(QEvent* event) override;

private:
    ElidedLabel* m_label;
};

// The closing sentence of a section: text colour, line height 1.4; dense 13 px and at most three
// lines, else 14 px without limit. An empty text is hidden and takes no space.
class DashSentence : public ElidedLabel {
    Q_OBJECT
public:
    explicit DashSentence(const QString& text, QWidget* parent = nullptr);

protected:
    bool event(QEvent* event) override;

private:
    void applyDensity();
};

// A section's empty state: the text at 13 px in subtle text inside a DashCard.
class DashEmpty : public DashCard {
    Q_OBJECT
public:
    explicit DashEmpty(const QString& text, QWidget* parent = nullptr);
    ToneLabel* label() const { return m_label; }

private:
    ToneLabel* m_label;
};
