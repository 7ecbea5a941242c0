#pragma once
// Text that a card paints through a QTextDocument: Markdown (GitHub dialect, raw HTML off) or
// plain text, at a given size and line height, wrapped to the width it is given. Links are shown
// but open nothing, pictures named by the text are never loaded, and the text is not selectable.

#include "widgets/cards/show/show_parts.h"

#include <QTextDocument>
#include <QWidget>

namespace ShowCards {

// A document that loads nothing: pictures and other resources named by the text stay out.
class InertDocument : public QTextDocument {
public:
    using QTextDocument::QTextDocument;

protected:
    QVariant loadResource(int, const QUrl&) override { return {}; }
};

class CardDocument : public QWidget {
    Q_OBJECT
public:
    enum class Source { Markdown, Plain };
    // `lineHeight` times `pixelSize` between lines (half pixels kept; the font is loaded at the
    // nearest whole pixel).
    CardDocument(const QString& text, Source source, qreal pixelSize, qreal lineHeight, ColorRole role,
                 QWidget* parent = nullptr);

    QString plainText() const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void restyle();

    QString m_text;
    Source m_source;
    qreal m_pixelSize;
    qreal m_lineHeight;
    ColorRole m_role;
    mutable QTextDocument* m_doc = nullptr;
    mutable int m_measuredWidth = -1;
    mutable int m_measuredHeight = 0;
};

}  // namespace ShowCards
