#pragma once
// The busy indicator: a three-quarter arc turning once a second. Runs only while shown.

#include <QColor>
#include <QWidget>
#include <functional>

class QVariantAnimation;

class Spinner : public QWidget {
    Q_OBJECT
public:
    // `color` is read at every paint, so the spinner follows the theme.
    explicit Spinner(int size, std::function<QColor()> color, QWidget* parent = nullptr);
    bool spinning() const;
    QSize sizeHint() const override { return {m_size, m_size}; }

    // The arc at a turn of `angle` degrees, in `box`; for views that paint a spinner themselves.
    static void paintArc(QPainter& painter, const QRectF& box, const QColor& color, qreal angle);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int m_size;
    std::function<QColor()> m_color;
    QVariantAnimation* m_turn;
};
