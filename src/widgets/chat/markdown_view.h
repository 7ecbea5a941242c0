#pragma once
// The answer's Markdown. The text is cut into blocks at top-level code fences and at paragraph
// breaks; each prose block is one QTextDocument (GitHub dialect, no raw HTML) and each fenced
// block goes through the code-block builder. Blocks whose source did not change keep their
// document and its layout, so a streaming answer only lays out its last block again.

#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

class QVBoxLayout;
class QTextDocument;
class TextBlock;

struct MarkdownSegment {
    enum Kind { Prose, Code } kind = Prose;
    QString text;      // the prose source, or the code without its final line break
    QString language;  // code only: the first word of the fence's info text
    bool operator==(const MarkdownSegment&) const = default;
};

// Splits Markdown into prose and top-level fenced code. A fence still open at the end runs to
// the end of the text (as while it streams).
std::vector<MarkdownSegment> splitMarkdown(const QString& markdown);

// Makes the view of one fenced block; replaceable so that other renderings can plug in.
using CodeBlockBuilder = std::function<QWidget*(const QString& code, const QString& language, QWidget* parent)>;

struct MarkdownStyle {
    int bodyPixelSize = 16;
    int lineHeightPercent = 165;
    bool linksOpen = true;  // false: links are shown but do nothing
};

class MarkdownView : public QWidget {
    Q_OBJECT
public:
    explicit MarkdownView(QWidget* parent = nullptr, MarkdownStyle style = {});

    void setMarkdown(const QString& markdown);
    QString markdown() const { return m_source; }
    void setCodeBlockBuilder(CodeBlockBuilder builder) { m_builder = std::move(builder); }
    // Where links go (the view passes http and https addresses only).
    void setLinkHandler(std::function<void(const QString&)> handler) { m_onLink = std::move(handler); }
    // Counts of documents laid out since creation (tests and benchmarks).
    int documentsBuilt() const { return m_built; }
    // Text shown by the prose blocks, in order (tests).
    QString plainText() const;
    // Re-applies the theme's colours.
    void restyle();

    // Formats a prose document: body size and line height, inline code, links, quotes.
    static void styleDocument(QTextDocument* doc, const MarkdownStyle& style);

private:
    struct Block {
        MarkdownSegment segment;
        QWidget* widget = nullptr;
    };
    QWidget* makeBlock(const MarkdownSegment& segment);
    void updateBlock(Block& block, const MarkdownSegment& segment);

    MarkdownStyle m_style;
    QString m_source;
    std::vector<Block> m_blocks;
    QVBoxLayout* m_layout;
    CodeBlockBuilder m_builder;
    std::function<void(const QString&)> m_onLink;
    int m_built = 0;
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
