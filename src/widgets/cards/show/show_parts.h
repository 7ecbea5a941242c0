#pragma once
// Pieces shared by the cards that show things: reading a payload leniently (a key of the wrong
// type counts as absent), the text form of a value, file sizes and addresses, opening links, and
// the small painted widgets the cards are made of (tinted labels, clamped text, icons, pictures
// from an address, tap areas).

#include "widgets/cards/card_kinds.h"
#include "widgets/common/clickable_row.h"
#include "widgets/common/flow_layout.h"
#include "widgets/common/icons.h"
#include "widgets/common/labels.h"
#include "api/json_read.h"
#include "widgets/theme/lumaq_tokens.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QUrl>
#include <QWidget>
#include <boost/json.hpp>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

class CardFrame;

namespace ShowCards {

using boost::json::array;
using boost::json::object;
using boost::json::value;

// The text form of a value: a text as it is, an integer in digits, a real in its shortest form
// with ".0" after a whole one (4.0 stays "4.0"), true/false, lists and objects as compact JSON.
// A text of more than 64 KB comes cut to what a card shows, with its note.
QString text(const value& v);
// The text of a key; none when absent or null.
std::optional<QString> optText(const object& o, std::string_view key);
QString textOr(const object& o, std::string_view key, const QString& fallback = {});
// The text of a key when it is a non-empty text or other present value; none otherwise.
std::optional<QString> nonEmptyText(const object& o, std::string_view key);
// A finite number at key; anything else (absent, wrong type) gives none.
std::optional<double> number(const object& o, std::string_view key);
// The list at key; a value of any other type counts as an empty list.
const array* list(const object& o, std::string_view key);
// The object elements of the list at key, in order; other elements are skipped.
std::vector<const object*> objects(const object& o, std::string_view key);

// "1023 B", "1 KB", "2.3 MB" for a byte count; a text unchanged; absent gives the empty text.
QString fileSizeText(const value* v);
// The absolute address of a file's "url": as given when it starts with "http", else the API's
// base address followed by the path; none when empty or when there is no state to take it from.
std::optional<QString> resolveFileUrl(const CardEnv& env, const value* v);
// Opens an http(s) address through the application state; false when refused or stateless.
bool openLink(const CardEnv& env, const QString& url);
// The address at key when it is one the client opens (http or https, a host, no user info).
std::optional<QUrl> linkAt(const object& o, std::string_view key);
// Makes a row or tile open the address when tapped; its tooltip names the host it leads to.
void offerLink(ClickableSurface* area, const CardEnv& env, const QUrl& url);

// A picture from an address (through ImageLoader), filled by cropping into rounded corners (the
// middle of the picture, or with setCoverTop its top, as for a page whose header matters); the
// placeholder (a second-surface box with an icon) stands in while loading, without an address
// and when the picture fails. aspect > 0 keeps width / height; otherwise the size is fixed.
class ImageBox : public QWidget {
    Q_OBJECT
public:
    ImageBox(const QString& url, qreal radius, Icon placeholder, QWidget* parent = nullptr);
    void setAspect(qreal widthOverHeight);
    void setPlaceholder(Icon glyph, int iconSize, ColorRole iconRole, QColor fill = {});
    void setPlainPlaceholder() { m_plain = true; }
    void setFit(bool wholePicture) { m_fit = wholePicture; }
    void setCoverTop(bool top) { m_coverTop = top; }
    bool hasImage() const { return !m_image.isNull(); }
    bool failed() const { return m_failed; }
    QUrl url() const { return m_url; }
    bool hasHeightForWidth() const override { return m_aspect > 0; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

signals:
    void clicked();
    void settled();  // the picture arrived or failed

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QUrl m_url;
    QImage m_image;
    qreal m_radius;
    qreal m_aspect = 0;
    Icon m_glyph;
    int m_iconSize = 24;
    ColorRole m_iconRole = &LumaqTokens::subtleText;
    QColor m_fill;
    bool m_plain = false;
    bool m_failed = false;
    bool m_fit = false;
    bool m_coverTop = false;
};

// A flat button of an icon and a text in the accent colour (an icon alone when the text is empty,
// then compact with the text as its tooltip).
class TextButton : public QPushButton {
    Q_OBJECT
public:
    TextButton(Icon glyph, int iconSize, const QString& text, QWidget* parent = nullptr);
    void setGlyph(Icon glyph);
    void setIconRole(ColorRole role);
    // The icon at the button's very start, so that it lines up with the text above it (a button
    // that closes a column of text); the tint under the pointer starts there too.
    void setFlushStart();
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Icon m_glyph;
    int m_iconSize;
    int m_lead = 8;  // before the icon of a button with a text
    ColorRole m_iconRole = &LumaqTokens::accent;
};

// The note under a part of a card that shows only its first `shown` of `total` entries
// ("1,234 more options not shown"); null when nothing was left out.
ToneLabel* leftOutNote(qsizetype total, qsizetype shown, const QString& what, QWidget* parent);
// How many entries a card lays out side by side at most (ContentLimits' cardTiles).
qsizetype tileLimit();

// A card frame with an optional title row (kind icon and title).
CardFrame* frameFor(const CardData& card, std::optional<Icon> icon, QWidget* parent, bool titleRow = true);

}  // namespace ShowCards
