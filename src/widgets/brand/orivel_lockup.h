#pragma once
// The product's lockup (mark and "Orivel AI" wordmark) at a given height, fitted without
// cropping: the dark-ink picture on light themes, the light-ink one on dark themes.

#include <QWidget>

class OrivelLockup : public QWidget {
    Q_OBJECT
public:
    explicit OrivelLockup(qreal height, QWidget* parent = nullptr);

    // The packaged picture for the current theme.
    static QString resourceFor(bool darkTheme);
    bool showsDarkVariant() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal m_height;
};
