#pragma once
// Small controls of the top bar and the rail: an icon button with an optional count badge, a
// compact picker button (icon, label, small down arrow, popup menu), and a one-line label that
// cuts its text with an ellipsis.

#include "widgets/common/icons.h"

#include <QLabel>
#include <QToolButton>
#include <functional>

class QAbstractButton;
class QMenu;

// An icon button (36 × 36, icon 20) in the muted text colour; the tooltip names it. A count
// above 0 shows as a pill 8 from its top and right edges.
class BadgeButton : public QToolButton {
    Q_OBJECT
public:
    BadgeButton(Icon glyph, const QString& tooltip, QWidget* parent = nullptr);
    // The badge's fill; the text is white.
    void setBadgeColor(std::function<QColor()> color) { m_badgeColor = std::move(color); }
    void setCount(int count);
    int count() const { return m_count; }
    // The badge text shown now ("" when none).
    QString badgeText() const { return m_count > 0 ? QString::number(m_count) : QString(); }
    void setGlyph(Icon glyph);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    void refreshIcon();
    // Where the badge is drawn (empty when none).
    QRectF badgeRect() const;

    Icon m_glyph;
    int m_count = 0;
    std::function<QColor()> m_badgeColor;
};

// A compact button: an 18 px icon, a label (13, muted) and a small down arrow; it opens its
// menu below itself. A row short of room may fold it to its icon and arrow (its tooltip still
// names it): a layout can narrow it that far.
class PickerButton : public QToolButton {
    Q_OBJECT
public:
    PickerButton(Icon glyph, const QString& tooltip, QWidget* parent = nullptr);
    void setLabel(const QString& label);
    QString label() const { return m_label; }
    // Folded: the label is left out and the button asks only for its icon and arrow.
    void setFolded(bool folded);
    bool isFolded() const { return m_folded; }
    // The width the whole label adds to the folded button, the gap before it included.
    int labelRoom() const;
    // The label as drawn at the present width: whole, cut with an ellipsis, or "" (folded, or no
    // letter of it fits).
    QString shownLabel() const;
    // Replaces the icon by a painter (the location pill's spinner and pins).
    void setIconPainter(std::function<void(QPainter&, const QRectF&)> painter);
    void setGlyph(Icon glyph, std::function<QColor()> color = {});
    QSize sizeHint() const override;
    // Only the icon and the arrow.
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Icon m_glyph;
    std::function<QColor()> m_glyphColor;
    std::function<void(QPainter&, const QRectF&)> m_iconPainter;
    QString m_label;
    bool m_folded = false;
};

// Runs `onChange` after every theme change while `receiver` lives (nothing without a theme manager).
void followTheme(QObject* receiver, std::function<void()> onChange);

// A popup menu in the theme's colours.
QMenu* themedMenu(QWidget* parent);

// Where `menu` opens for `anchor`: under it, left edges aligned, kept inside the anchor's window
// (aligned with the anchor's right edge when it would pass the window's right edge, above the
// anchor when there is no room below). In global coordinates.
QPoint menuPosition(QWidget* anchor, QMenu* menu);
// Opens `menu` there, without a nested event loop, each time `button` is clicked.
void openMenuOnClick(QAbstractButton* button, QMenu* menu);
