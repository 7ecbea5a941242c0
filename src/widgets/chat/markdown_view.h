#pragma once
// The answer's Markdown. One md4c parse of the whole text cuts it into units — each top-level
// block and each item of a top-level list (MarkdownParse) — and each unit is shown by a view of
// its own: a prose unit as a TextBlock over its own document, a top-level code block through
// the code-block builder. A unit whose key did not change keeps its document and its layout,
// so a streaming answer builds and lays out only its last unit, however long the answer is.
//
// A long answer (kLazyChars and more) is laid out only where it is read: every unit's document
// is built (cheap, no layout), but a unit gets its view and its layout only once it comes near
// the band the conversation says is shown (setShownBand); until then its height is estimated
// from its text. Measuring units above the band moves what is shown: the view says by how much
// (takeShift) so that the conversation keeps it in place. A long paragraph is cut into pieces
// (MarkdownParse::setParagraphCut) so that it, too, is laid out a piece at a time.

#include "widgets/chat/markdown_document.h"
#include "widgets/chat/markdown_parse.h"

#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

class QTextDocument;
class TextBlock;

// Makes the view of one fenced block; replaceable so that other renderings can plug in.
using CodeBlockBuilder = std::function<QWidget*(const QString& code, const QString& language, QWidget* parent)>;

class MarkdownView : public QWidget {
    Q_OBJECT
public:
    explicit MarkdownView(QWidget* parent = nullptr, MarkdownStyle style = {});
    ~MarkdownView() override;

    void setMarkdown(const QString& markdown);
    QString markdown() const { return m_source; }
    void setCodeBlockBuilder(CodeBlockBuilder builder) { m_builder = std::move(builder); }
    // Where links go (the view passes http and https addresses only).
    void setLinkHandler(std::function<void(const QString&)> handler) { m_onLink = std::move(handler); }
    // Answers from this many characters on are laid out only around the shown band, and
    // paragraphs are cut into pieces of about kPieceBytes.
    static constexpr int kLazyChars = 20'000;
    static constexpr int kPieceBytes = 8'192;
    // Pixels around the shown band that are laid out too, so that a scroll finds them ready.
    static constexpr int kBandMargin = 600;
    // The part of this view in sight, in its own coordinates: a long answer lays out the units
    // there (and kBandMargin around) at the next height asked for. True when some of them are
    // not laid out yet at the last width asked for (the next height may differ).
    bool setShownBand(int top, int bottom);
    // How far what was at the band's top moved down since the last call, as units above it
    // were laid out in place of their estimates.
    int takeShift();
    // Prose documents built since creation (tests and benchmarks).
    int documentsBuilt() const { return m_built; }
    // The units shown, in order (tests): a prose unit's document, or none for code. A unit of a
    // long answer has no widget until it was near the shown band.
    int unitCount() const { return int(m_pieces.size()); }
    QWidget* unitWidget(int index) const { return m_pieces[size_t(index)].widget; }
    // Units laid out at the last width asked for (tests).
    int unitsLaidOut() const;
    QTextDocument* unitDocument(int index) const;
    int unitGapAbove(int index) const { return gapAbove(size_t(index)); }
    // Text shown by the units, in order (tests).
    QString plainText() const;
    // Builds every unit again with the theme's colours.
    void restyle();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    struct Piece {
        MarkdownUnit::Kind kind = MarkdownUnit::Prose;
        quint64 key = 0;
        bool continues = false;  // goes on from the piece before (a cut paragraph)
        QWidget* widget = nullptr;
        QTextDocument* doc = nullptr;  // prose built, waiting for its view
        QString code;                  // code waiting for its view
        QString language;
        qint64 chars = 0;  // text bytes, for the estimate
        int measuredWidth = -1;
        int height = 0;  // at measuredWidth
        MarkdownFlow flowBefore;
        MarkdownFlow flowAfter;
    };
    void update(size_t from);
    void build(Piece& piece, const MarkdownUnit& unit, MarkdownFlow& flow);
    void realize(Piece& piece);
    TextBlock* makeProse();
    void drop(Piece& piece);
    // Lays out the units the band needs at `width` (every unit when the answer is short) and
    // records how far that moved the band's top.
    void measure(int width);
    int estimate(const Piece& piece, int width) const;
    int shownHeight(const Piece& piece, int width) const;
    bool lazy() const { return m_source.size() >= kLazyChars; }
    int gapAbove(size_t index) const;
    void place();
    void requestPlace();
    // The text of a unit, as a selection of the whole unit gives it.
    QString unitText(size_t index) const;
    bool unitShown(size_t index) const;
    int unitHolding(const QWidget* widget) const;
    QString hiddenText(const TextBlock* self, const TextBlock* other, bool after) const;

    MarkdownStyle m_style;
    QString m_source;
    MarkdownParse m_parse;
    std::vector<Piece> m_pieces;
    CodeBlockBuilder m_builder;
    std::function<void(const QString&)> m_onLink;
    int m_built = 0;
    bool m_placePending = false;
    bool m_placing = false;
    int m_bandTop = 0;
    int m_bandBottom = 0;
    int m_shift = 0;
    int m_lastWidth = -1;
    mutable qreal m_charWidth = 0;
};

// The default code-block view: monospace code that scrolls sideways, its language and a copy
// button over the top-right corner. While a line is wider than the view, the code is a Tab stop
// of its own, named for what it holds ("python code"), which Left and Right, Page Up and Page
// Down scroll sideways; Up and Down go on scrolling the conversation.
class CodeBlockView : public QWidget {
    Q_OBJECT
public:
    CodeBlockView(const QString& code, const QString& language, QWidget* parent = nullptr);
    void setCode(const QString& code, const QString& language);
    QString code() const { return m_code; }
    QString language() const { return m_language; }
    // The corner's opacity (0 hidden … 1 shown).
    qreal overlayOpacity() const;
    class QToolButton* copyButton() const { return m_copy; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateOverlay(bool animate);
    void placeOverlay();
    void updateKeyboardStop();

    QString m_code;
    QString m_language;
    class QScrollArea* m_scroll;
    TextBlock* m_text;
    QWidget* m_overlay;
    class QLabel* m_langLabel;
    class QToolButton* m_copy;
    class QGraphicsOpacityEffect* m_fade;
    class QPropertyAnimation* m_fadeAnim;
    bool m_hover = false;
};

CodeBlockBuilder defaultCodeBlockBuilder();
