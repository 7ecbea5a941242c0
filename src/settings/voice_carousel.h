#pragma once
// The carousel of the voice section: one orb per voice with its name and tagline under it, the
// chosen one in the middle at full size and its neighbours, smaller, at the sides. A drag or the
// arrow keys move between voices (each move says which voice is shown now); a tap on any orb
// asks for that voice's sample without moving to it.

#include <QColor>
#include <QWidget>

#include <utility>
#include <vector>

class QVariantAnimation;

class VoiceCarousel : public QWidget {
    Q_OBJECT
public:
    struct Voice {
        QString id;
        QString name;
        QString tagline;
    };

    explicit VoiceCarousel(QWidget* parent = nullptr);

    // The voices, shown from `start` (nothing is said: the page starts there).
    void setVoices(std::vector<Voice> voices, int start);
    const std::vector<Voice>& voices() const { return m_voices; }
    int current() const { return m_current; }
    // Moves to a voice (animated unless `animate` is off); says shownChanged when it moved.
    void moveTo(int index, bool animate = true);
    // Where the orb of a voice stands now (for taps, and for tests).
    QRectF orbRect(int index) const;
    qreal scaleOf(int index) const;

    // The two colours of the orb of the voice at `index` (the table repeats every nine voices).
    static std::pair<QColor, QColor> orbColors(int index);

    QSize sizeHint() const override { return {600, 300}; }

signals:
    void shownChanged(int index);
    void sampleRequested(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    qreal pageWidth() const { return width() * 0.7; }

    std::vector<Voice> m_voices;
    int m_current = 0;
    qreal m_position = 0;  // the page in the middle, fractional while moving
    qreal m_drag = 0;      // pixels dragged so far
    QPointF m_pressAt;
    bool m_pressed = false;
    QVariantAnimation* m_animation;
};

// One dot per voice under the carousel, the shown one in the text colour; a click on a dot asks
// to move to its voice.
class VoiceDots : public QWidget {
    Q_OBJECT
public:
    explicit VoiceDots(QWidget* parent = nullptr);
    void setState(int count, int current);
    QRect dotRect(int index) const;
    QSize sizeHint() const override;

signals:
    void requested(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int m_count = 0;
    int m_current = 0;
};
