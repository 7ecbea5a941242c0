#pragma once
// The answer's Markdown. One md4c parse of the whole text cuts it into units — each top-level
// block and each item of a top-level list (MarkdownParse) — and each unit is shown by a view of
// its own: a prose unit as a TextBlock over its own document, a top-level code block through
// the code-block builder. A unit whose key did not change keeps its document and its layout,
// so a streaming answer builds and lays out only its last unit, however long the answer is.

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

    void setMarkdown(const QString& markdown);
    QString markdown() const { return m_source; }
    void setCodeBlockBuilder(CodeBlockBuilder builder) { m_builder = std::move(builder); }
    // Where links go (the view passes http and https addresses only).
    void setLinkHandler(std::function<void(const QString&)> handler) { m_onLink = std::move(handler); }
    // Prose documents built since creation (tests and benchmarks).
    int documentsBuilt() const { return m_built; }
    // The units shown, in order (tests): a prose unit's document, or none for code.
    int unitCount() const { return int(m_pieces.size()); }
    QWidget* unitWidget(int index) const { return m_pieces[size_t(index)].widget; }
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
        QWidget* widget = nullptr;
        MarkdownFlow flowBefore;
        MarkdownFlow flowAfter;
    };
    void update(size_t from);
    void build(Piece& piece, const MarkdownUnit& unit, MarkdownFlow& flow);
    TextBlock* makeProse();
    int gapAbove(size_t index) const;
    void place();

    MarkdownStyle m_style;
    QString m_source;
    MarkdownParse m_parse;
    std::vector<Piece> m_pieces;
    CodeBlockBuilder m_builder;
    std::function<void(const QString&)> m_onLink;
    int m_built = 0;
    bool m_placePending = false;
};

// The default code-block view: monospace code that scrolls sideways, its language and a copy
// button over the top-right corner.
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

private:
    void updateOverlay(bool animate);
    void placeOverlay();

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
