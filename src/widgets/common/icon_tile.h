#pragma once
// A glyph on a small rounded square with a 1-pixel border (the leading part of a row that stands
// for an app or a service): filled with a colour of its own, the glyph white on it, or, without
// one, the second-surface colour with the glyph in the text colour.
//
// Usage:
//   row->setLeading(new IconTile(Icon::Puzzle, QColor(0x0F, 0x76, 0x6E)));
//   row->setLeading(new IconTile(Icon::Grid));

#include "widgets/common/icons.h"

#include <QColor>
#include <QWidget>

#include <optional>

class IconTile : public QWidget {
    Q_OBJECT
public:
    explicit IconTile(Icon icon, std::optional<QColor> fill = std::nullopt, int size = 40, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Icon m_icon;
    std::optional<QColor> m_fill;
    int m_size;
};
