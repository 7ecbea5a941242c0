#pragma once
// Markdown as a QTextDocument, built straight from an md4c parse (MarkdownParse).
//
// The document is filled inside one edit block of a document that has no layout yet, so
// building costs time in proportion to the text and nothing is laid out until the view asks
// for a height (QTextDocument::setMarkdown inserts piece by piece into a laid-out document:
// a long paragraph costs the square of its length).
//
// A view may build each unit of a parse into a document of its own, or the whole parse into
// one: both give the same blocks with the same formats and spacing. Every block carries its
// spacing as a top margin worked out from the block before it (MarkdownFlow), so stacking the
// units' documents without gaps looks like the whole document. Qt 6.4's lists always count
// from one, so ordered lists are drawn without Qt's marker and paintOrderedMarkers() draws
// the number the list really has (its start, or the item's place in a list cut into units).

#include "widgets/chat/markdown_parse.h"
#include "widgets/common/line_height.h"

#include <QColor>
#include <QTextFormat>

class QPainter;
class QRectF;
class QTextBlock;
class QTextDocument;

struct MarkdownStyle {
    qreal bodyPixelSize = 16;  // as stated: 14.5 is drawn at 15, its lines stand 14.5 × lineHeight apart
    qreal lineHeight = 1.65;   // paragraphs' lines, times the body size
    bool linksOpen = true;  // for the views: false shows links that do nothing
    bool codeSpans = true;  // inline code in the monospace family on the second surface
    bool underlineLinks = true;
};

// How the blocks before a unit ended; a block's top margin depends on it.
struct MarkdownFlow {
    enum Leaf : quint8 { None, Paragraph, Heading, Code, Rule, Table };
    Leaf leaf = None;
    bool inList = false;
    bool operator==(const MarkdownFlow&) const = default;
};

namespace MarkdownDocument {

// On an ordered list's format: the number of its first item, and the character after numbers.
inline constexpr int ListStartProperty = QTextFormat::UserProperty + 0x4d01;
inline constexpr int ListDelimiterProperty = QTextFormat::UserProperty + 0x4d02;

// Code blocks, in the document and in a view of their own.
inline constexpr qreal kCodePixelSize = 13.5;
inline constexpr LineHeight kCodeLineHeight{kCodePixelSize, 1.5};

// The gap above a top-level code block shown by a view of its own: what the document would
// give that block after the blocks before it.
int codeGap(const MarkdownFlow& before);

// Builds one unit of `parse` into the empty `doc`. `flow` says how the units before it ended
// and becomes how this one ends.
void buildUnit(QTextDocument* doc, const MarkdownParse& parse, const MarkdownUnit& unit, const MarkdownStyle& style,
               MarkdownFlow& flow);
// The whole parse in one document, top-level code blocks included.
void buildAll(QTextDocument* doc, const MarkdownParse& parse, const MarkdownStyle& style);
// Parses and builds the whole text.
void render(QTextDocument* doc, const QString& markdown, const MarkdownStyle& style);

// "3." for an item of an ordered list, empty for every other block.
QString orderedMarker(const QTextBlock& block);
// Draws the numbers of ordered list items that meet `clip`, where Qt would draw its own.
void paintOrderedMarkers(QPainter* painter, const QTextDocument* doc, const QRectF& clip, const QColor& color);

}  // namespace MarkdownDocument
