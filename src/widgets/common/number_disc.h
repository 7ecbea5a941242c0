#pragma once
// A small circle in the soft accent colour holding a short text in the accent (the number of a
// step in a sequence).
//
// Usage:
//   row->setLeading(new NumberDisc(QString::number(index + 1)));

#include <QWidget>

class NumberDisc : public QWidget {
    Q_OBJECT
public:
    explicit NumberDisc(const QString& text, int size = 24, QWidget* parent = nullptr);
    QString text() const { return m_text; }
    QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    int m_size;
};
