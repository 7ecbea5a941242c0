#pragma once
// The drawer of narrow windows: a panel along the left edge over a scrim that covers the rest
// of the frame. A click on the scrim or Escape closes it; the focus stays inside while it is open.

#include <QWidget>

class FrameDrawer : public QWidget {
    Q_OBJECT
public:
    FrameDrawer(int panelWidth, QWidget* frame);

    // Opens with `panel` (the drawer owns it and deletes it when it closes).
    void open(QWidget* panel);
    void close();
    bool isOpen() const { return m_panel != nullptr; }
    QWidget* panel() const { return m_panel; }

signals:
    void openChanged(bool open);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void place();

    int m_panelWidth;
    QWidget* m_panel = nullptr;
};
