#pragma once
// The menu of slash commands above the composer. It only shows: the composer owns the query,
// the highlighted row and the keys, and gives the menu its hits again whenever they change.

#include "models/slash_command.h"

#include <QFrame>
#include <functional>
#include <vector>

class QScrollArea;
class QVBoxLayout;
class QLabel;

class SlashMenu : public QFrame {
    Q_OBJECT
public:
    static constexpr int kMaxHeight = 260;
    static constexpr int kCommandColumn = 110;

    explicit SlashMenu(QWidget* parent = nullptr);

    void setHits(std::vector<SlashCommand> hits, int highlighted);
    void setHighlighted(int index);
    const std::vector<SlashCommand>& hits() const { return m_hits; }
    int highlighted() const { return m_highlighted; }
    // The row widget of a hit (tests click and hover it); null outside the list.
    QWidget* row(int index) const;

    std::function<void(const SlashCommand&)> onPick;
    std::function<void(int)> onHover;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();

    std::vector<SlashCommand> m_hits;
    int m_highlighted = 0;
    QScrollArea* m_scroll;
    QWidget* m_list;
    QVBoxLayout* m_rows;
    QLabel* m_empty;
    std::vector<QWidget*> m_rowWidgets;
};
