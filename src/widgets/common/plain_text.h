#pragma once
// Outside text on screen, shown as the text it is.
//
// Qt takes a tooltip, and a label left on its automatic format, for rich text as soon as the text
// looks like HTML, and rich text loads what it names: a title of <img src="/dev/zero"> reads that
// file until the memory runs out. Every tooltip is set through here (a check in the suite,
// tests/support/check_plain_text.pl, fails on any other call), and very long texts are cut with a
// note before anything lays them out.

#include <QString>
#include <QUrl>

#include <string_view>

class QAbstractButton;
class QAction;
class QPoint;
class QWidget;

// The text cut to `limit` UTF-16 units (ContentLimits' shownChars when negative), note included:
// its start and how much was left out. A shorter text unchanged; a cut text cut again unchanged.
// Never splits a surrogate pair.
QString shownText(const QString& text, qsizetype limit = -1);
// The same for UTF-8 bytes, decoding only what is shown: a 16 MB title costs what a short one does.
QString shownTextFromUtf8(std::string_view utf8, qsizetype limit = -1);

// A tooltip that shows `text` literally, cut to a few lines' worth: the text itself when Qt would
// take it for plain text anyway, else escaped markup (line breaks kept).
QString plainToolTip(const QString& text);
// Sets that tooltip on the widget (and, when it had to become markup, the text itself as the
// widget's accessible description).
void setPlainToolTip(QWidget* widget, const QString& text);
// The same for an action (a menu entry, a line edit's icon).
void setPlainToolTip(QAction* action, const QString& text);
// Shows that tooltip at once at a point on the screen, for a widget that times its own tooltip.
void showPlainToolTip(const QPoint& globalPos, const QString& text, QWidget* widget);

// A two-line tooltip: `title` drawn in bold, a line break, then `line` (just the title when the
// line is empty), each shown literally: the bold is ours, nothing in either text is taken for
// markup. Each part is cut like a tooltip.
QString plainToolTip(const QString& title, const QString& line);
void showPlainToolTip(const QPoint& globalPos, const QString& title, const QString& line, QWidget* widget);

// For a button that draws its own text (the kit's chips), whose text is kept as it is: Qt still
// takes an "&" in a button's text for the mark of a keyboard shortcut and grabs that shortcut.
// This drops those shortcuts, so outside text never adds one. (Marks the button with the
// property "plainMnemonics" for the suite's checks.)
void ignoreMnemonics(QAbstractButton* button);

// What a control that opens an address says about it: the host it really leads to, then the
// address itself.
QString addressToolTipText(const QUrl& url);
void setAddressToolTip(QWidget* widget, const QUrl& url);
