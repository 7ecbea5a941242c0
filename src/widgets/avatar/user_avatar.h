#pragma once
// The round picture of the signed-in user: the photo the account record carries as a "data:"
// address, else the initial on a colour that the initial picks. Addresses of any other kind are
// never fetched.

#include <QImage>
#include <QWidget>
#include <optional>

class UserAvatar : public QWidget {
    Q_OBJECT
public:
    explicit UserAvatar(int radius = 16, QWidget* parent = nullptr);

    void setRadius(int radius);
    // The record's "avatar" and the initial to draw without a picture (callers pass one character).
    void set(const std::optional<QString>& avatar, const QString& initial);

    int radius() const { return m_radius; }
    QString initial() const { return m_initial; }
    // True while a "data:" address is drawn (its picture may still be empty when it did not decode).
    bool showsPicture() const { return m_hasPicture; }
    const QImage& picture() const { return m_picture; }

    // The base64 text decoded; empty bytes when it is not valid base64.
    static QByteArray decode(const QString& text);
    // The colour behind an initial: hue from its first code unit, fixed saturation and lightness.
    static QColor colorFor(const QString& initial);

    QSize sizeHint() const override { return {2 * m_radius, 2 * m_radius}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_radius;
    std::optional<QString> m_avatar;
    QString m_initial;
    bool m_hasPicture = false;
    QImage m_picture;
};
