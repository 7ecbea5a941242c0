#pragma once
// A painted QTextDocument: exact height for any width, links, and a mouse selection that the
// conversation's selection hub knows about. Used for the answer's Markdown and for code.

#include <QPointer>
#include <QTextDocument>
#include <QWidget>
#include <functional>

class TextBlock : public QWidget {
    Q_OBJECT
public:
    explicit TextBlock(QWidget* parent = nullptr);

    QTextDocument* document() const { return m_doc; }
    // Takes `doc` (made with this block as parent) in place of the current document.
    void setDocument(QTextDocument* doc);
    // Without wrapping the block is as wide as its longest line.
    void setWrapping(bool wrap);
    // Call after the document changed: drops the measured height and asks for a new layout.
    void contentChanged();
    // Links pressed in the text go here (nothing happens without a handler).
    void setLinkHandler(std::function<void(const QString&)> handler) { m_onLink = std::move(handler); }
    // Paints block-quote rules of this colour left of quoted blocks.
    void setQuoteRule(const QColor& color) { m_quoteRule = color; }

    QString selectedText() const;
    void clearSelection();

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
    void resizeEvent(QResizeEvent* event) override;

private:
    int hitTest(const QPoint& pos) const;
    void setSelection(int anchor, int position);

    QTextDocument* m_doc;
    bool m_wrap = true;
    mutable int m_measuredWidth = -1;
    mutable int m_measuredHeight = 0;
    int m_anchor = -1;
    int m_position = -1;
    bool m_dragging = false;
    QString m_pressedLink;
    QColor m_quoteRule;
    std::function<void(const QString&)> m_onLink;
};

// One selection at a time across the conversation: a block that starts a selection clears the
// one before, and every change is announced with the selected plain text (empty: none).
class SelectionHub : public QObject {
    Q_OBJECT
public:
    static SelectionHub& instance();
    void selectionChanged(TextBlock* block, const QString& text);
    void blockGone(TextBlock* block);

signals:
    void textChanged(const QString& text);

private:
    QPointer<TextBlock> m_active;
};
