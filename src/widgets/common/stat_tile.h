#pragma once
// A figure with its caption: a box in the second-surface colour with rounded corners, the value
// large and bold above a small muted label (a count in a row of summary figures). The value's
// colour is a role of the theme, the text colour unless given.
//
// Usage:
//   auto* tile = new StatTile(QStringLiteral("contacts"), QStringLiteral("124"));
//   tile->setValueRole(&LumaqTokens::warning);

#include "widgets/common/labels.h"

#include <QWidget>

class ToneLabel;

class StatTile : public QWidget {
    Q_OBJECT
public:
    StatTile(const QString& label, const QString& value, ColorRole valueRole = &LumaqTokens::text,
             QWidget* parent = nullptr);

    QString label() const;
    QString value() const;
    void setValue(const QString& value);
    void setValueRole(ColorRole role);
    ColorRole valueRole() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ToneLabel* m_value;
    ToneLabel* m_label;
};
