#pragma once
// What the user clicks in lists and cards. ClickableSurface is any area that takes a click (a
// rounded hover tint, a selected tint in the second-surface colour, a focus ring, Enter and Space);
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
//   connect(row, &ClickableRow::clicked, this, [] { ... });
//   row->setSelected(true);
//   row->setClickable(false);   // a plain compact row: no hover, no focus, no clicks

#include "widgets/common/icons.h"

#include <QWidget>

#include <functional>
#include <optional>

class ElidedLabel;
class QHBoxLayout;
class QVBoxLayout;
class ToneLabel;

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

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    std::function<void()> m_action;
    bool m_selected = false;
    bool m_selectable = false;
    bool m_clickable = false;
    bool m_pressed = false;
    qreal m_radius;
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
