#pragma once
// The chip of the client: a stadium with a 13-pixel label. Plain, it has the surface colour and a
// border (follow-ups, links, filters); with a tone, the tone colour at 12 % over the surface and
// the label in the tone (statuses, kinds). It takes clicks when it is interactive (the default),
// and a menu chip opens its entries below itself and says which one was chosen.
//
// Usage:
//   auto* chip = new Chip(followup.label);              connect(chip, &Chip::clicked, ...);
//   auto* status = new Chip(QStringLiteral("running"));  status->setTone(&LumaqTokens::warning);
//   status->setInteractive(false);                       // a tag, not a control
//   auto* menu = new Chip(record.status);
//   menu->setMenu({{"running", "running"}, {"done", "done"}}, QStringLiteral("Change status"));
//   connect(menu, &Chip::chosen, this, [](const QString& value) { ... });
//   menu->setMenuCurrent(record.status);                 // marked, and the menu opens on it
//   tag->setCompact(true);                               // the small status tag of dashboard sections
//   snooze->setTextLook(&LumaqTokens::mutedText);        // a menu shown as its label alone
//   count->setTone(&LumaqTokens::danger);  count->setCounterLook();   // "3 need you", outlined
//   level->setTone(&LumaqTokens::accent);  level->setBadgeLook();     // "VP", a small square-ish badge

#include "widgets/common/icons.h"

#include <QAbstractButton>

#include <optional>
#include <utility>
#include <vector>

class QMenu;

class Chip : public QAbstractButton {
    Q_OBJECT
public:
    explicit Chip(const QString& text, QWidget* parent = nullptr);

    void setGlyph(std::optional<Icon> icon);
    // The tone's colour role, or none for the plain chip.
    void setTone(std::optional<ColorRole> tone);
    std::optional<ColorRole> tone() const { return m_tone; }
    void setInteractive(bool interactive);
    bool isInteractive() const { return m_interactive; }
    // A filter chip: checkable, and while checked drawn in the accent tone with a tick. A click
    // toggles it (clicked(bool) and toggled(bool) say the new state).
    void setFilter(bool filter);
    // The small tag look: a 12-pixel label, 8 across and 3 down, a 12-pixel glyph, a 14 % tint.
    void setCompact(bool compact);
    bool isCompact() const { return m_compact; }
    // A counter: the tone's colour as an 11-pixel semibold label in a fully rounded box, filled
    // with the colour at 14 % and outlined 1 wide with it at 35 % (8 across and 3 down).
    void setCounterLook();
    // A badge beside a name: the tone's colour as a 10.5-pixel semibold label on the colour at
    // 12 %, corners of radius 6, no outline (6 across and 2 down).
    void setBadgeLook();
    // The label alone, in medium weight and in `role`, with no stadium, border or chevron (a hover
    // tint shows it takes clicks): a menu that reads as a word in a row of text buttons. A glyph
    // stands before the label.
    void setTextLook(ColorRole role);
    std::optional<ColorRole> textLook() const { return m_textLook; }
    // The plain chip's label and glyph in `role` instead of the text colour (an action offered in
    // the accent colour, without a tint).
    void setLabelRole(ColorRole role);
    // The glyph at another size than the look's own (15; 12 compact).
    void setGlyphSize(int pixels);
    // A key combination: a 14-pixel label with letters 1 apart, in a small box with rounded
    // corners and a one-pixel border (the shortcut of an action).
    void setKeyLook();
    bool hasKeyLook() const { return m_keyLook; }
    // The label in other type than the chip's own 13-pixel regular one (a small semibold level).
    void setLabelType(qreal pixelSize, QFont::Weight weight);
    // The label is cut with an ellipsis beyond this width (0: never).
    void setMaxTextWidth(int pixels);
    // Makes it a menu chip: a click opens these (value, label) entries.
    void setMenu(std::vector<std::pair<QString, QString>> entries, const QString& tooltip = {});
    bool hasMenu() const { return !m_entries.empty(); }
    // The entry that holds now (a level the chip shows): the menu marks it and opens on it.
    void setMenuCurrent(const QString& value) { m_menuCurrent = value; }
    // How high each entry of the menu stands (0: the style's own height).
    void setMenuEntryHeight(int height) { m_menuEntryHeight = height; }
    // The menu while it is open (tests choose from it), else null.
    QMenu* openMenu() const { return m_menu; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void chosen(const QString& value);

protected:
    void paintEvent(QPaintEvent* event) override;
    // A menu chip opens on Up and Down, as a drop-down does.
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The outline of the counter and badge looks, beside the stadium every other look is.
    enum class Shape { Stadium, Counter, Badge };
    void openEntries();
    QString shownText() const;
    int glyphSize() const;
    int glyphGap() const;
    QMargins padding() const;

    std::optional<Icon> m_icon;
    Shape m_shape = Shape::Stadium;
    int m_glyphSize = 0;
    std::optional<ColorRole> m_labelRole;
    std::optional<ColorRole> m_tone;
    bool m_interactive = true;
    bool m_compact = false;
    bool m_keyLook = false;
    int m_menuEntryHeight = 0;
    std::optional<ColorRole> m_textLook;
    bool m_filter = false;
    int m_maxTextWidth = 0;
    std::vector<std::pair<QString, QString>> m_entries;
    std::optional<QString> m_menuCurrent;
    QMenu* m_menu = nullptr;
};
