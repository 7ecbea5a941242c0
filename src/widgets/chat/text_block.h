#pragma once
// A painted QTextDocument: exact height for any width, links, and a mouse selection that the
// conversation's selection hub knows about. Used for the answer's Markdown and for code, and
// for the plain texts of the conversation (the user's messages, reasoning, errors) so that one
// selection can run over all of them.
//
// Being painted, its text reaches assistive technology only through its accessible interface:
// a heading (with its level), list item or paragraph whose text interface reads the document
// (characters, their places on screen, the selection) with each list item's number or bullet in
// front. It has no name of its own: a name would be one more copy of a text that grows. Each web
// link in it is a control of its own, as links are on a web page: a Tab stop over the link's
// words (with the focus ring), read as a link named by its words, that Enter opens as a click
// does; the pointer passes through it to the text. What it
// shows when it appears (a chat opened, a row scrolled into view) is no change; what changes
// after that (a streaming answer) is told a few times a second at most, as what was inserted
// or removed since the last time.

#include "widgets/common/line_height.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QPointer>
#include <QTextDocument>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class TextBlock : public QWidget {
    Q_OBJECT
public:
    explicit TextBlock(QWidget* parent = nullptr);
    ~TextBlock() override;

    QTextDocument* document() const { return m_doc; }
    // Takes `doc` (made with this block as parent) in place of the current document.
    void setDocument(QTextDocument* doc);
    // Shows `text` as it is (never as markup) in `font`; the same text again keeps the selection.
    void setPlainText(const QString& text, const QFont& font);
    // Every line of a plain text this high (unset: the font's own spacing). Kept for the texts
    // set later.
    void setLineHeight(LineHeight height);
    LineHeight lineHeight() const { return m_lineHeight; }
    // The document's text: one character per document position, line and paragraph breaks as
    // line feeds.
    QString plainText() const;
    // The text as assistive technology reads it: the document's text with each list item led by
    // its number or bullet (drawn beside the text, not part of it), and where offsets into it
    // stand in the document and back (an offset inside a number or bullet stands at its item).
    QString spokenText() const;
    int spokenOffset(int position) const;
    int documentPosition(int spokenOffset) const;
    // The colour of text without a colour of its own (the theme's text colour when unset).
    void setTextColor(const QColor& color);
    QColor textColor() const;
    // Without wrapping the block is as wide as its longest line.
    void setWrapping(bool wrap);
    // Call after the document changed: drops the measured height and asks for a new layout.
    void contentChanged();
    // The same after text was only added at the end: repaints just what the layout redid.
    void contentAppended();
    // Tells assistive technology at once what waits for the next turn of the teller: a reply
    // that ends is whole before it is announced (and a test comes to that turn).
    static void tellWaitingChanges();
    // Links pressed in the text (or opened with Enter from the keyboard) go here (nothing happens
    // without a handler).
    void setLinkHandler(std::function<void(const QString&)> handler) { m_onLink = std::move(handler); }
    void openLink(const QString& href) const
    {
        if (m_onLink)
            m_onLink(href);
    }
    // Paints block-quote rules of this colour left of quoted blocks.
    void setQuoteRule(const QColor& color) { m_quoteRule = color; }
    // A later piece of a paragraph shown in several blocks: a selection joins its text to the
    // block's before it without a line break.
    void setContinuesAbove(bool continues) { m_continuesAbove = continues; }
    bool continuesAbove() const { return m_continuesAbove; }
    // Text of the same answer that has no block in view (parts of a long answer not laid out)
    // between this block and `other`, after this block or before it, each part after its line
    // break: a selection that runs from one block to the other includes it.
    using HiddenText = std::function<QString(const TextBlock* self, const TextBlock* other, bool after)>;
    void setHiddenText(HiddenText source) { m_hiddenText = std::move(source); }
    QString hiddenText(const TextBlock* other, bool after) const
    {
        return m_hiddenText ? m_hiddenText(this, other, after) : QString();
    }

    // This block's part of the selection.
    QString selectedText() const;
    // The positions it runs between (first, last); none when nothing of this block is selected.
    std::optional<std::pair<int, int>> selectionRange() const;
    void clearSelection();
    // Marks from..to (document positions, either order) as selected without telling the hub:
    // the hub calls this for the blocks a selection runs over.
    void setSelectionRange(int from, int to);
    // The position nearest to `pos` (in this block's coordinates) and the last position.
    int positionAt(const QPoint& pos) const;
    int endPosition() const { return m_doc->characterCount() - 1; }

    bool hasHeightForWidth() const override { return m_wrap; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    // A link's tooltip names the host it really leads to.
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    class Teller;
    friend class Teller;
    struct Spoken;
    const Spoken& spoken() const;
    void watchLayout();
    void applyLineHeight();
    // Puts a link stop over each web link of the text as it is laid out now (none without links).
    void placeLinks();
    // Asks for what the text became to be told (only while assistive technology listens)...
    void announceText();
    // ...which the teller does here: what changed since the text assistive technology was last
    // told of.
    void tellChange();

    QTextDocument* m_doc;
    bool m_wrap = true;
    mutable int m_measuredWidth = -1;
    mutable int m_measuredHeight = 0;
    int m_anchor = -1;
    int m_position = -1;
    bool m_dragging = false;
    bool m_continuesAbove = false;
    QString m_pressedLink;
    QColor m_quoteRule;
    QColor m_textColor;
    std::function<void(const QString&)> m_onLink;
    HiddenText m_hiddenText;
    LineHeight m_lineHeight;
    std::vector<QPointer<QWidget>> m_linkStops;  // one per web link, in the order of the text
    mutable std::unique_ptr<Spoken> m_spoken;  // made when asked for, dropped when the text changes
    std::optional<QString> m_told;             // the spoken text assistive technology knows; none before it appeared
};

// A plain text of the conversation in a pixel size, colour and weight, selectable with the rest;
// its lines `lineHeight` times the pixel size apart (0: the font's own spacing).
TextBlock* selectableText(const QString& text, qreal pixelSize, const QColor& color, QWidget* parent,
                          QFont::Weight weight = QFont::Normal, qreal lineHeight = 0);

// One selection over the conversation. A press in a text block anchors it there; dragging runs it
// to the text nearest the pointer, through every block in between (in reading order) of the same
// selection region (the message list marks itself as one). Every change of the selected text is
// announced (empty: none). Blocks outside any region select only inside themselves.
class SelectionHub : public QObject {
    Q_OBJECT
public:
    static SelectionHub& instance();
    // Blocks under `region` share one selection.
    static void markRegion(QWidget* region);

    // A press at `position` in `block`: the selection before ends, a new empty one starts there.
    void begin(TextBlock* block, int position);
    // The pointer, dragged from the anchor, is at `global` (screen coordinates).
    void dragTo(const QPoint& global);
    // from..to inside `block` alone (a double-clicked word).
    void selectIn(TextBlock* block, int from, int to);
    // Every block of the region `block` belongs to (the block alone outside any region).
    void selectAll(TextBlock* block);
    void clear();

    // The selected text, the blocks' parts in reading order, one line break between blocks.
    QString text() const { return m_text; }
    // Copies the selected text to the clipboard (nothing when none is selected).
    void copy() const;

    // Called by the blocks themselves.
    void blockMade(TextBlock* block);
    void blockGone(TextBlock* block);
    void blockChanged(TextBlock* block);

signals:
    void textChanged(const QString& text);

protected:
    // A left press in a region that reaches it (no text, no control took it) ends the selection.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The visible blocks of `block`'s region in reading order (top to bottom, then left to right).
    QList<TextBlock*> blocksAround(TextBlock* block) const;
    void select(const QList<TextBlock*>& blocks, int first, int firstFrom, int last, int lastTo);
    void announce();

    QList<TextBlock*> m_blocks;  // every block alive
    QPointer<TextBlock> m_anchor;
    int m_anchorPosition = 0;
    QList<QPointer<TextBlock>> m_selected;  // blocks holding part of the selection, in order
    QString m_text;
    bool m_all = false;  // all selected (what has no block in view too)
};
