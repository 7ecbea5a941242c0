#pragma once
// A rounded bar filled from the left to a fraction (clamped to 0..1) in a colour role over the
// second-surface colour: how much of a limit or a quota is left or used.
//
// Usage:
//   auto* left = new FillBar(6, 4);                    // height 6, corner radius 4
//   left->setFraction(0.67);                           // the text colour unless setFillRole
//   left->setFillRole(&LumaqTokens::accent);

#include "widgets/common/icons.h"

#include <QWidget>

class FillBar : public QWidget {
    Q_OBJECT
public:
    FillBar(int height, qreal radius, QWidget* parent = nullptr);
    void setFraction(double fraction);
    double fraction() const { return m_fraction; }
    void setFillRole(ColorRole role);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal m_radius;
    double m_fraction = 0;
    ColorRole m_fill = &LumaqTokens::text;
};
