#pragma once
// Line heights. A text's lines stand its type size times a factor apart (16 × 1.65 = 26.4), the
// same on every line whatever the line holds (bold, inline code, an emoji). The size is the one
// the text is set in, half pixels included: fonts load at whole pixels (13.5 is drawn at 14), but
// 13.5 × 1.5 is 20.25, not 21. A proportional height would multiply the font's own spacing,
// itself about 1.17 times its size, and spread every text out.
//
// Usage:
//   QTextBlockFormat block;
//   LineHeight{13.5, 1.5}.applyTo(block);        // one block's lines 20.25 apart
//   LineHeight{14, 1.5}.applyTo(document);       // every block of a document
//   row->setFixedHeight(qRound(LineHeight{40, 1.1}.pixels()));
//   label->setLineHeight(1.4);                   // ElidedLabel: its own size times 1.4
//
// In a text document each line's baseline stands at four fifths of its height (Qt's placing of
// fixed heights), so the factors of reading text (1.25 and up) keep every glyph of the first
// line, emoji included, inside the text's top.

#include <QRectF>

class QTextBlock;
class QTextBlockFormat;
class QTextDocument;

struct LineHeight {
    qreal size = 0;    // the text's type size in pixels, as stated (12.5, 13.5)
    qreal factor = 0;  // 0: the font's own line spacing

    constexpr bool isSet() const { return size > 0 && factor > 0; }
    // The distance between two lines' baselines.
    constexpr qreal pixels() const { return isSet() ? size * factor : 0; }
    // `format`'s lines this high (the font's own spacing when not set).
    void applyTo(QTextBlockFormat& format) const;
    // The same for every block of `document`.
    void applyTo(QTextDocument* document) const;
};

// Where a laid-out block's lines stand in its document, from the top of the first to the bottom
// of the last: for what is drawn beside them (a quote's rule). With a fixed line height the
// layout's own bounding rectangle spans only the glyphs' natural height, from the block's top.
QRectF linesRect(const QTextBlock& block);
