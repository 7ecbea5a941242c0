#pragma once
// A painted control made of parts a person reads one at a time (the bars of a chart, the slices of
// a donut, the points of a line): one Tab stop, whose parts the arrow keys walk. Left or Up goes
// to the part before, Right or Down to the part after, Home and End to the first and the last.
// Each part reads to a screen reader as a child of the control named by its text ("March:
// ₹18,420 · 23 orders"), the one the keys are on as focused. The control shows the part the keys
// are on as it shows the part under the pointer (its bubble, a lifted slice): it hears of it
// through currentPartChanged.
//
// Usage:
//   class Bars : public PartWalk {
//       int partCount() const override { return int(m_values.size()); }
//       QString partText(int i) const override { return m_labels[i] + u": " + money(m_values[i]); }
//       QRect partRect(int i) const override { return barRect(i).toAlignedRect(); }
//       void currentPartChanged(int i) override { m_hovered = i; update(); }
//   };

#include <QWidget>

class PartWalk : public QWidget {
    Q_OBJECT
public:
    explicit PartWalk(QWidget* parent = nullptr);

    virtual int partCount() const = 0;
    virtual QString partText(int index) const = 0;
    // Where the part is drawn, in the control's coordinates.
    virtual QRect partRect(int index) const = 0;

    // The part the keys are on, or -1 while none is (the control has not had the keyboard, or its
    // parts changed).
    int currentPart() const { return m_current; }
    // Moves the keys to a part (held within the parts; -1 for none) and tells a screen reader.
    void setCurrentPart(int index);

protected:
    // The part the keys are on changed (-1: none).
    virtual void currentPartChanged(int index) { Q_UNUSED(index) }
    // The part the keys start on when the control takes the keyboard (the first by default).
    virtual int firstPart() const { return 0; }

    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void tell();
    int m_current = -1;
};
