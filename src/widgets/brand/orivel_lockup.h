#pragma once
// The product's lockup (mark and "Orivel AI" wordmark) at a given height, fitted without
// cropping: the dark-ink picture on light themes, the light-ink one on dark themes.

#include <QPixmap>
#include <QWidget>

class OrivelLockup : public QWidget {
    Q_OBJECT
public:
    explicit OrivelLockup(qreal height, QWidget* parent = nullptr);

    // The packaged picture for the current theme, full size or a quarter of it.
    static QString resourceFor(bool darkTheme, bool small = false);
    bool showsDarkVariant() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal m_height;
    QPixmap m_scaled;  // the picture at the size last painted, in device pixels
    QSize m_scaledSize;
    bool m_scaledDark = false;
};
