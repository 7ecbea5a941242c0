#pragma once
// A box with rounded corners filled with a colour role, for content that stands apart inside a
// card or a sheet: a quoted line, a chat bubble. Lay the content out inside; the fill follows the
// theme.
//
// Usage:
//   auto* quote = new TintedBox(&LumaqTokens::secondSurface, 10);
//   (new QVBoxLayout(quote))->addWidget(label);

#include "widgets/theme/lumaq_tokens.h"

#include <QWidget>

class TintedBox : public QWidget {
    Q_OBJECT
public:
    explicit TintedBox(QColor LumaqTokens::*fill, qreal radius = 10, QWidget* parent = nullptr);
    QColor LumaqTokens::*fill() const { return m_fill; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor LumaqTokens::*m_fill;
    qreal m_radius;
};
