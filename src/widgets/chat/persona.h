#pragma once
// The specialist who stands beside an answer, the typing dots, and the small animated marks
// (spinner, pulsing dot) of the conversation.

#include <QString>
#include <QWidget>
#include <optional>

class QVariantAnimation;

struct Specialist {
    QString avatarId;
    QString title;
};

// The persona of a category id; any other id (or none) gives the default one.
Specialist specialistFor(const std::optional<QString>& key);
// "assets/avatars3d/full/" + the image stem of the persona's avatar + ".png".
QString fullAssetFor(const std::optional<QString>& key);
// The image stem of an avatar id.
QString avatarStem(const QString& avatarId);

// The full figure, 0.55 × height wide, drawn in code; the sparkle stands in for a figure the
// client cannot draw.
class SpecialistFull : public QWidget {
    Q_OBJECT
public:
    SpecialistFull(const std::optional<QString>& key, int height, QWidget* parent = nullptr);
    qreal figureWidth() const { return m_height * 0.55; }
    QString stem() const { return m_stem; }
    bool drawsSparkle() const { return !m_drawable; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_height;
    QString m_stem;
    bool m_drawable;
};

// Whether a figure is drawn for this stem.
bool personaFigureExists(const QString& stem);

// Three dots that rise and fade in turn once per 1.4 s while shown.
class TypingIndicator : public QWidget {
    Q_OBJECT
public:
    explicit TypingIndicator(QWidget* parent = nullptr);
    // The lift (0 … 1) of dot i at animation value v.
    static qreal lift(qreal v, int dot);
    qreal value() const { return m_value; }
    void setValue(qreal v);
    bool running() const;
    QSize sizeHint() const override { return QSize(3 * 12, 28); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QVariantAnimation* animation();
    QVariantAnimation* m_anim = nullptr;
    qreal m_value = 0;
};

// A 7-pixel dot that breathes between 25 % and full opacity, 1.1 s each way with an ease in and
// out, for as long as it is shown.
class PulsingDot : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPulseHalfMs = 1100;
    explicit PulsingDot(QColor color, QWidget* parent = nullptr);
    QSize sizeHint() const override { return QSize(7, 7); }
    // The opacity `ms` into a breath (which starts at its faintest).
    static qreal opacityAt(int ms);
    bool running() const;
    qreal opacity() const;
    // How many whole breaths it has taken since it was last shown.
    int breaths() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QColor m_color;
    QVariantAnimation* m_anim;
};

// The sparkle of the persona circle and the fallback figure.
class SparkleMark : public QWidget {
    Q_OBJECT
public:
    SparkleMark(int circle, int icon, bool outlined, QWidget* parent = nullptr);
    QSize sizeHint() const override { return QSize(m_circle, m_circle); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_circle;
    int m_icon;
    bool m_outlined;
};
