#pragma once
// A multi-line text field that is as high as the lines it holds (wrapped lines count), from
// `minLines` up to `maxLines`; past that it scrolls. A QTextEdit whose lines have a fixed height
// (QTextBlockFormat::FixedHeight, the same on every line) is measured in that height.

class QPlainTextEdit;
class QTextEdit;

void growWithLines(QPlainTextEdit* edit, int minLines, int maxLines);
void growWithLines(QTextEdit* edit, int minLines, int maxLines);
// A growing text box that stands among one-line fields: one line high it is exactly as tall as
// they are (fieldHeight), its text inset as evenly; it grows up to `maxLines` as above.
void growAsField(QPlainTextEdit* edit, int maxLines);
// The number of lines the field's text takes at its current width.
int shownLineCount(const QPlainTextEdit* edit);
int shownLineCount(const QTextEdit* edit);
// Typing and pasting stop at `maxChars` characters (no counter is shown): what goes past the
// limit is dropped where it was put in, the rest of the text and the cursor stay.
void limitLength(QPlainTextEdit* edit, int maxChars);
