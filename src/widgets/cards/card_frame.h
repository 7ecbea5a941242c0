#pragma once
// The one frame every card of a reply (and every dashboard section drawn by a card) sits in:
// the surface with a one-unit border and rounded corners, an optional header of icon and title,
// and a body layout for the card's own content.

#include <QFrame>

class QLabel;
class QVBoxLayout;
class QHBoxLayout;

class CardFrame : public QFrame {
    Q_OBJECT
public:
    explicit CardFrame(QWidget* parent = nullptr);
    CardFrame(const QString& title, const QString& icon, QWidget* parent = nullptr);

    void setTitle(const QString& title, const QString& icon = QString());
    // Widgets added at the header's right end (actions, badges).
    QHBoxLayout* headerTrailing() const { return m_trailing; }
    QVBoxLayout* body() const { return m_body; }
    QLabel* titleLabel() const { return m_title; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* m_header;
    QLabel* m_icon;
    QLabel* m_title;
    QHBoxLayout* m_trailing;
    QVBoxLayout* m_body;
};
