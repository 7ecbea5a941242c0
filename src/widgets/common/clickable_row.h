#pragma once
// What the user clicks in lists and cards. ClickableSurface is any area that takes a click (a
// rounded hover tint, a selected tint in the second-surface colour, the style's focus ring around
// its corners, Enter and Space; the Menu key or Shift+F10 presses its menu button, when it has one);
// ClickableRow is the one list row built on it: an optional leading glyph (in a colour role) or
// widget, a title, a subtitle cut after a number of lines, trailing widgets. The trailing
// widgets keep their own clicks. A row's accessible name is its title.
//
// Usage:
//   auto* tile = new ClickableSurface(12);               // lay your own content out inside
//   tile->setAction([url] { open(url); });              // clickable (and tinted) only with an action
//
//   auto* row = new ClickableRow(QStringLiteral("Pay the rent"), QStringLiteral("running · retry 2"));
//   row->setGlyph(Icon::Checklist, &LumaqTokens::accent);
//   row->addTrailing(statusChip);
//   row->addTrailingText(QStringLiteral("approved · Dec 17 10:13 AM"));
//   connect(row, &ClickableRow::clicked, this, [] { ... });
//   row->setSelected(true);
//   row->setClickable(false);   // a plain compact row: no hover, no focus, no clicks
//   row->setMenuButton(more);   // the row's "more" button: the keyboard opens it from the row
//                               // (addTrailing does this for a MenuIconButton)

#include "widgets/common/icons.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class ElidedLabel;
class QAbstractButton;
class QHBoxLayout;
class QVariantAnimation;
class QVBoxLayout;
class ToneLabel;

// The background colour of a row that moves to each new colour over Timings::rowFadeMs instead of
// jumping (a row becoming selected, highlighted or hovered), repainting its widget at each step.
// The first colour after the widget is shown, and after a theme change, is taken at once: a row
// appears in its state and a theme recolours without moving.
//
// Usage (in the widget's paintEvent):
//   m_fade.setTarget(selected ? t.secondSurface : Qt::transparent);
//   painter.setBrush(m_fade.current());
class BackgroundFade : public QObject {
    Q_OBJECT
public:
    explicit BackgroundFade(QWidget* widget);

    // Moves towards `color` from the colour shown now; the colour it is already heading for
    // changes nothing.
    void setTarget(const QColor& color);
    QColor current() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_widget;
    QVariantAnimation* m_animation;
    QColor m_from, m_to;
    bool m_settled = false;  // the widget has shown a colour since it was shown or the theme changed
};

class ClickableSurface : public QWidget {
    Q_OBJECT
public:
    explicit ClickableSurface(qreal radius = 10, QWidget* parent = nullptr);

    // Makes the surface clickable: a click, Enter or Space runs the action (and says clicked()).
    void setAction(std::function<void()> action);
    bool hasAction() const { return bool(m_action); }
    // Runs the action as a click would.
    void trigger();
    // Clickable without an action (listen to clicked()); no hover, focus or clicks when off.
    void setClickable(bool clickable);
    bool isClickable() const { return m_clickable; }
    // A surface given a selection (a list's rows, of which one is the open one) reads as a list
    // item with a selected state; any other clickable surface reads as a button.
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    bool isSelectable() const { return m_selectable; }
    void setRadius(qreal radius);
    // The background colour shown now (it moves to a new state's colour over a short while).
    QColor shownBackground() const;
    // The button that opens the surface's menu (its "more" button, inside it): the Menu key and
    // Shift+F10 on the focused surface press it, as a right click would be a menu's way with
    // the mouse.
    void setMenuButton(QAbstractButton* button);

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QColor backgroundFor(const LumaqTokens& t) const;
    std::function<void()> m_action;
    QPointer<QAbstractButton> m_menuButton;
    bool m_selected = false;
    bool m_selectable = false;
    bool m_clickable = false;
    bool m_pressed = false;
    qreal m_radius;
    BackgroundFade m_fade{this};
};

class ClickableRow : public ClickableSurface {
    Q_OBJECT
public:
    explicit ClickableRow(const QString& title = {}, const QString& subtitle = {}, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    QString title() const;
    // Cut after `maxLines` lines (0: no limit); an empty text hides the line.
    void setSubtitle(const QString& subtitle, int maxLines = 2);
    QString subtitle() const;
    void setGlyph(std::optional<Icon> icon, ColorRole role = &LumaqTokens::mutedText, int size = 20);
    // A widget in front of the texts in place of a glyph (an avatar, a logo); the row owns it.
    void setLeading(QWidget* widget);
    // Widgets after the texts, in order (a chip, a button, a count); the row owns them.
    void addTrailing(QWidget* widget);
    // A short text after the texts (a time, how a call was decided), right-aligned: on one line
    // whenever the row has the room, wrapped only when the row runs short.
    ToneLabel* addTrailingText(const QString& text, ColorRole role = &LumaqTokens::subtleText, qreal pixelSize = 12);
    // A widget under the texts (an extra line, a progress bar); the row owns it.
    void setBelow(QWidget* widget);

    // Inner margins (default 12, 10, 12, 10).
    void setPadding(int left, int top, int right, int bottom);

    ToneLabel* titleLabel() const { return m_title; }
    ElidedLabel* subtitleLabel() const { return m_subtitle; }

private:
    void alignLeading();
    QHBoxLayout* m_row;
    QVBoxLayout* m_texts;
    QWidget* m_leading = nullptr;
    IconView* m_glyph = nullptr;
    ToneLabel* m_title;
    ElidedLabel* m_subtitle;
    QWidget* m_below = nullptr;
    int m_trailingAt;
};
