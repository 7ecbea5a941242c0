#pragma once
// A one-line text field with a fixed prefix drawn inside it before the text ("@" before a
// username). The prefix is not part of the text; the field keeps the frame, width and left edge of
// the fields around it, and its text starts after the prefix.
//
// Usage:
//   auto* username = new PrefixedField(QStringLiteral("@"), record.username);
//   username->setAccessibleName(QStringLiteral("Username"));
//   column->addWidget(username);   // lines up with the fields above and below it

#include <QLineEdit>

class PrefixedField : public QLineEdit {
    Q_OBJECT
public:
    explicit PrefixedField(const QString& prefix, const QString& text = {}, QWidget* parent = nullptr);
    QString prefix() const { return m_prefix; }
    // Where the prefix is drawn, in the field's coordinates (tests).
    QRect prefixRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void makeRoom();
    QString m_prefix;
};
