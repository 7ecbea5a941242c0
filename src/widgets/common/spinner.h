#pragma once
// The busy indicator: a three-quarter arc turning once a second. Runs only while shown, in step
// with every other spinner.

#include <QColor>
#include <QWidget>
#include <functional>

class QLineEdit;
class QVariantAnimation;

class Spinner : public QWidget {
    Q_OBJECT
public:
    // `color` is read at every paint, so the spinner follows the theme.
    explicit Spinner(int size, std::function<QColor()> color, QWidget* parent = nullptr);
    bool spinning() const;
    // The turn drawn now, in degrees.
    qreal angle() const;
    // The width of the arc; by default an eighth of the size, at least 1.5.
    void setStroke(qreal width);
    QSize sizeHint() const override { return {m_size, m_size}; }

    // The arc at a turn of `angle` degrees, in `box`; for views that paint a spinner themselves.
    static void paintArc(QPainter& painter, const QRectF& box, const QColor& color, qreal angle, qreal stroke = 0);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int m_size;
    std::function<QColor()> m_color;
    qreal m_stroke = 0;
    QVariantAnimation* m_turn;
};

// The small progress ring at the end of a one-line field, inside its frame, in the accent colour
// (a search running for what was typed); the typed text keeps clear of it. Hidden until shown.
Spinner* addFieldEndSpinner(QLineEdit* field, int size = 16);
