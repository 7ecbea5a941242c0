#pragma once
// The labels of the client: plain text (never rich text, so server and user text cannot inject
// markup) in a colour role of the theme, at a pixel size and weight, following theme changes. A
// text longer than the shown-text bound is cut with a note before anything lays it out.
//
// Usage:
//   auto* title = new ToneLabel(name, &LumaqTokens::text, 15, QFont::DemiBold);
//   auto* hint = new ToneLabel(QStringLiteral("Nothing here yet."), &LumaqTokens::subtleText, 13);
//   hint->setWordWrap(true);
//   auto* note = new ElidedLabel(record.note, 2, &LumaqTokens::mutedText, 13);   // at most two lines, "…"
//   Tone::apply(widget, &LumaqTokens::danger);   // any widget's text colour, kept across theme changes
//   layout->addWidget(new Divider);                // a one-pixel line in the border colour

#include "widgets/theme/lumaq_tokens.h"

#include <QFont>
#include <QLabel>
#include <QWidget>

#include <utility>
#include <vector>

using ColorRole = QColor LumaqTokens::*;

// A plain-text label in one colour role; follows theme changes.
class ToneLabel : public QLabel {
    Q_OBJECT
public:
    ToneLabel(const QString& text = {}, ColorRole role = &LumaqTokens::text, qreal pixelSize = 14,
              QFont::Weight weight = QFont::Normal, QWidget* parent = nullptr);
    ColorRole role() const { return m_role; }
    void setRole(ColorRole role);

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyColor();
    ColorRole m_role;
};

// Plain text wrapped to the width and cut after maxLines lines with an ellipsis (0: no limit). A
// line break in the text starts a new line; the last allowed line is the next line of the text,
// ended with "…" whenever anything follows it (ten lines cut after eight show 1 to 7, then
// "8…"). Its height follows its width, so it sits in layouts like a word-wrapped label; the text
// block is centred vertically when the label is taller.
class ElidedLabel : public QWidget {
    Q_OBJECT
public:
    ElidedLabel(const QString& text, int maxLines, ColorRole role = &LumaqTokens::text, qreal pixelSize = 14,
                QFont::Weight weight = QFont::Normal, QWidget* parent = nullptr);
    // One line in the text colour and the widget's own font; it gives up its width first when
    // a row runs short (a title between buttons).
    explicit ElidedLabel(QWidget* parent = nullptr);
    QString text() const { return m_text; }
    void setText(const QString& text);
    int maxLines() const { return m_maxLines; }
    void setMaxLines(int maxLines);
    void setRole(ColorRole role);
    ColorRole role() const { return m_role; }
    // Lines `factor` times the label's size apart (1.4 for reading text; the size it was made
    // with, half pixels included, see line_height.h); 0: the font's own spacing.
    void setLineHeight(qreal factor);
    // Where each line stands across the width: Qt::AlignLeft (the default), AlignHCenter or
    // AlignRight.
    void setHorizontalAlignment(Qt::Alignment alignment);
    Qt::Alignment horizontalAlignment() const { return m_alignment; }
    // The lines as drawn at the current width (tests read them).
    QStringList shownLines() const;
    // Whether the text was cut at the current width.
    bool isElided() const;
    // The text as drawn now, its lines joined by blanks.
    QString shownText() const { return shownLines().join(u' '); }
    QColor color() const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The lines drawn at one width, and whether they leave any of the text out.
    struct Shown {
        QStringList lines;
        bool cut = false;
    };
    const Shown& layoutLines(int width) const;
    Shown computeLines(int width) const;
    qreal lineStep() const;
    // Layouts ask for the height at the same few widths over and over; the lines of the last
    // widths asked for are kept.
    mutable std::vector<std::pair<int, Shown>> m_cache;
    QString m_text;
    int m_maxLines;
    ColorRole m_role;
    qreal m_lineHeight = 0;
    qreal m_typeSize = 0;  // as made: 12.5 where the font holds 13
    Qt::Alignment m_alignment = Qt::AlignLeft;
};

// A one-pixel line in the border colour: horizontal unless made vertical.
class Divider : public QWidget {
    Q_OBJECT
public:
    explicit Divider(Qt::Orientation orientation = Qt::Horizontal, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// An area filled with a colour role (a strip across a page on the second-surface colour); lay
// its content out inside.
class Band : public QWidget {
    Q_OBJECT
public:
    explicit Band(ColorRole fill = &LumaqTokens::secondSurface, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ColorRole m_fill;
};

namespace Tone {
// Gives `widget` (a label, a line edit, any widget that draws with WindowText or Text) the
// colour of `role` now and after every theme change.
void apply(QWidget* widget, ColorRole role);
// A font of the UI family at a pixel size and weight.
QFont font(qreal pixelSize, QFont::Weight weight = QFont::Normal);
}  // namespace Tone
