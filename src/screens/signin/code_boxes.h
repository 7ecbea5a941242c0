#pragma once
// The six-box entry of one-time codes. The flow's controller holds the text; the widget takes
// the keyboard focus itself, lets only digits in (typed, pasted or committed by an input method:
// reduced to their digits and cut to six), removes the last digit on Backspace, and calls
// onComplete on every change that leaves six digits.

#include <QWidget>
#include <array>
#include <functional>

class QVariantAnimation;
class TextController;

class CodeBoxes : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLength = 6;
    static constexpr int kGap = 10;

    CodeBoxes(TextController* controller, std::function<void()> onComplete, QWidget* parent = nullptr);

    // The box that carries the accent border while the entry has the focus: min(length, 5).
    int activeIndex() const;
    // Digits of a typed or pasted text, at most as many as still fit after `current`.
    static QString accepted(const QString& current, const QString& incoming);

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void insert(const QString& incoming);
    void controllerChanged();
    void animateBorders();
    qreal boxSide() const;

    TextController* m_controller;
    std::function<void()> m_onComplete;
    std::array<qreal, kLength> m_border{};  // border strength per box, 0..1
    std::array<qreal, kLength> m_from{};
    QVariantAnimation* m_animation;
};
