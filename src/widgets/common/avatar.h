#pragma once
// A person's round avatar: the soft accent colour with the first character of the name in the
// accent colour (or other colour roles), covered by the person's photo once it has loaded. The
// photo comes through the ImageLoader (no API headers, loopback refused unless the back end is on
// loopback); a photo that does not load leaves the initial showing.
//
// Usage:
//   auto* avatar = new Avatar(QStringLiteral("Priya Raman"), 40);
//   avatar->setPhoto(QUrl(pictureUrl));
//   auto* circle = new Avatar(contactName, 44);          // only the initial, on the second surface
//   circle->setColors(&LumaqTokens::secondSurface, &LumaqTokens::text);

#include "widgets/theme/lumaq_tokens.h"

#include <QImage>
#include <QUrl>
#include <QWidget>

class Avatar : public QWidget {
    Q_OBJECT
public:
    explicit Avatar(const QString& name = {}, int size = 40, QWidget* parent = nullptr);

    void setName(const QString& name);
    // The circle's fill and the initial's colour, as roles of the theme.
    void setColors(QColor LumaqTokens::*fill, QColor LumaqTokens::*ink);
    // The character shown without a photo: the name's first one in upper case, "?" for none.
    QString initial() const;
    // Loads the photo at `url` (nothing for an empty or refused address).
    void setPhoto(const QUrl& url);
    bool hasPhoto() const { return !m_photo.isNull(); }

    QSize sizeHint() const override { return {m_size, m_size}; }

signals:
    void photoSettled();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_name;
    int m_size;
    QColor LumaqTokens::*m_fill = &LumaqTokens::softAccent;
    QColor LumaqTokens::*m_ink = &LumaqTokens::accent;
    QUrl m_url;
    QImage m_photo;
};
