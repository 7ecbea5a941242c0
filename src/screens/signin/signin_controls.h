#pragma once
// The look of the sign-in pages: filled entry fields and dropdowns with rounded corners, the
// full-width pill button and text buttons.

#include <QComboBox>
#include <QIcon>
#include <QLineEdit>
#include <QPushButton>

namespace SignInLook {
inline constexpr int fieldRadius = 18;
inline constexpr int fieldHeight = 58;
inline constexpr int fieldPadding = 20;
inline constexpr qreal focusWidth = 1.5;
inline constexpr int primaryHeight = 54;

// A font of the UI family at a pixel size.
QFont font(qreal pixelSize, QFont::Weight weight = QFont::Normal);
}  // namespace SignInLook

// An entry field: raised-surface fill, no outline at rest, an accent outline while focused. Its
// hint, shown while it is empty, is its only label: a screen reader reads it as the name, once
// (the field draws it itself, since a stock placeholder would be read again as the description).
class FieldEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit FieldEdit(const QString& hint, QWidget* parent = nullptr);
    void setHint(const QString& hint);
    QString hint() const { return m_hint; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyColors();
    void paintHint();

    QString m_hint;
};

// A dropdown in the field look with a floating label; no selection until one is picked.
class FieldCombo : public QComboBox {
    Q_OBJECT
public:
    explicit FieldCombo(const QString& label, QWidget* parent = nullptr);
    QString label() const { return m_label; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_label;
};

// The full-width pill of every step's main action: white text on the accent colour.
class PillButton : public QPushButton {
    Q_OBJECT
public:
    explicit PillButton(const QString& text, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A button that is only its text, in the accent colour.
class TextButton : public QPushButton {
    Q_OBJECT
public:
    explicit TextButton(const QString& text, qreal pixelSize = 14, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal m_pixelSize;
};
