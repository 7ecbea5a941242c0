#pragma once
// The application's look (style, font, palette) as a test changes it, and back. A class that dresses
// the application in the real theme must hand it back as it found it: the classes run after it in
// the same executable measure widgets in the look they were written for.

#include <QApplication>
#include <QFont>
#include <QPalette>
#include <QPointer>
#include <QStyle>

namespace TestLook {

// While it lives the application keeps whatever look is given to it; at its end the style, font
// and palette it found come back.
class Restore {
public:
    Restore()
        : m_style(qApp->style()), m_styleName(qApp->style()->name()), m_font(QApplication::font()),
          m_palette(QApplication::palette())
    {
    }
    ~Restore()
    {
        // Installing another style deletes the one it replaces.
        if (!m_style)
            QApplication::setStyle(m_styleName);
        QApplication::setFont(m_font);
        QApplication::setPalette(m_palette);
    }
    Restore(const Restore&) = delete;
    Restore& operator=(const Restore&) = delete;

private:
    QPointer<QStyle> m_style;
    QString m_styleName;
    QFont m_font;
    QPalette m_palette;
};

}  // namespace TestLook
