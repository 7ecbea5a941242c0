// Gallery (a grid of pictures with a zooming viewer), map (a static map picture with links to two
// map services) and file cards (one row per file, with its type, size and address).

#include "state/app_state.h"
#include "widgets/cards/card_frame.h"
#include "widgets/cards/lazy_list.h"
#include "widgets/cards/show/show_families.h"
#include "widgets/cards/show/show_parts.h"
#include "widgets/cards/show/zoom_view.h"
#include "widgets/common/image_loader.h"
#include "widgets/common/in_window_dialog.h"
#include "widgets/common/plain_text.h"
#include "widgets/theme/theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QUrlQuery>
#include <QVBoxLayout>
#include <cmath>

namespace ShowCards {

// ---- gallery ------------------------------------------------------------------------------------

namespace {

// What the grid and the viewer need of one gallery item, copied out of the JSON so that neither
// has to keep the payload. An empty string means the item has no such part.
struct Picture {
    QString thumb;  // grid
    QString full;   // viewer
    QString title;
    QString source;
    // Fully encoded, and left empty when the item has no address the client opens.
    QString url;
};

// The content of the viewer dialog: the full picture above a row with the title and, when there is
// an address, a button to open it.
class ViewerPanel : public QWidget {
public:
    ViewerPanel(const Picture& pic, const CardEnv& env, QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("viewer"));
        auto* v = new QVBoxLayout(this);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(0);
        auto* view = new ZoomView(pic.full, this);
        view->setMinimumSize(120, 90);
        // The stretch gives the picture all spare height, while the row below keeps the height it
        // asks for.
        v->addWidget(view, 1);
        auto* row = new QHBoxLayout;
        row->setContentsMargins(10, 10, 10, 10);
        auto* title = new ElidedLabel(pic.title, 2, &LumaqTokens::text, 14, QFont::Normal, this);
        title->setObjectName(QStringLiteral("viewer-title"));
        row->addWidget(title, 1);
        if (!pic.url.isEmpty()) {
            auto* open =
                new TextButton(Icon::OpenInNew, 16, pic.source.isEmpty() ? QStringLiteral("Open") : pic.source, this);
            open->setObjectName(QStringLiteral("viewer-open"));
            // pic is a reference to the caller's entry, so the click handler takes its own copy of
            // the address and can run without that entry.
            const QString url = pic.url;
            setAddressToolTip(open, QUrl(url));
            connect(open, &QPushButton::clicked, this, [env, url] { openLink(env, url); });
            row->addWidget(open);
        }
        v->addLayout(row);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(tokens().surface);
        p.drawRoundedRect(QRectF(rect()), ThemeMetrics::dialogRadius, ThemeMetrics::dialogRadius);
    }
};

// Tiles in 2 columns, or 3 from 720 wide, 8 apart; each a 4:3 picture, a title and a source.
class GalleryGrid : public QWidget {
public:
    // Makes the child widgets once and leaves placing them to layoutTiles. Tiles are added in the
    // order of the pictures, so one index serves both lists.
    GalleryGrid(std::vector<Picture> pictures, const CardEnv& env, QWidget* parent)
        : QWidget(parent), m_pictures(std::move(pictures))
    {
        setObjectName(QStringLiteral("gallery"));
        QSizePolicy sp(QSizePolicy::Expanding, QSizePolicy::Preferred);
        // Makes a parent layout ask heightForWidth; without the flag the height would not follow
        // the column count and tile width.
        sp.setHeightForWidth(true);
        setSizePolicy(sp);
        for (std::size_t i = 0; i < m_pictures.size(); ++i) {
            const Picture& pic = m_pictures[i];
            Tile tile;
            tile.image = new ImageBox(pic.thumb, 10, Icon::BrokenImage, this);
            tile.image->setObjectName(QStringLiteral("tile"));
            tile.image->setPlaceholder(Icon::BrokenImage, 28, &LumaqTokens::subtleText);
            tile.image->setCursor(Qt::PointingHandCursor);
            tile.image->setAccessibleName(pic.title.isEmpty() ? QStringLiteral("Picture %1").arg(i + 1) : pic.title);
            // The handler keeps an index, not a pointer. It stays valid because m_pictures is not
            // changed after construction.
            connect(tile.image, &ImageBox::clicked, this, [this, i, env] { openViewer(i, env); });
            // An empty title or source gets no label; its pointer stays null and layoutTiles then
            // reserves no height for it.
            if (!pic.title.isEmpty())
                tile.title = new ElidedLabel(pic.title, 1, &LumaqTokens::mutedText, 12, QFont::Normal, this);
            if (!pic.source.isEmpty())
                tile.source = new ElidedLabel(pic.source, 1, &LumaqTokens::subtleText, 11, QFont::Normal, this);
            m_tiles.push_back(tile);
        }
    }

    static int columnsFor(int width) { return width >= 720 ? 3 : 2; }
    static double tileWidth(int width)
    {
        const int c = columnsFor(width);
        // Takes the gaps between columns off before dividing: 480 wide gives (480 - 8) / 2 = 236,
        // and 720 wide gives (720 - 16) / 3, about 234.7. The floor of 0 covers widths smaller
        // than the gaps.
        return std::max(0.0, (width - (c - 1) * 8.0) / c);
    }
    bool hasHeightForWidth() const override { return true; }
    // Measures without moving a child, so a layout may ask for several widths before it settles on
    // one.
    int heightForWidth(int width) const override { return layoutTiles(width, false); }
    QSize sizeHint() const override { return {480, heightForWidth(480)}; }
    // Lets a layout shrink the grid freely; the tiles are scaled to whatever width is left.
    QSize minimumSizeHint() const override { return {0, 0}; }
    // at() throws for an index out of range, and a negative one becomes a huge unsigned number and
    // throws too.
    ImageBox* tileImage(int i) const { return m_tiles.at(std::size_t(i)).image; }
    // Makes a fresh panel for each call and hands it to the dialog, which is why the panel starts
    // without a parent.
    InWindowDialog* openViewer(std::size_t i, const CardEnv& env)
    {
        const Picture& pic = m_pictures.at(i);
        auto* panel = new ViewerPanel(pic, env, nullptr);
        if (QWidget* w = window()) {
            // Leaves 40 of the window free in each direction but keeps the panel at 160 or more: a
            // 1000 by 700 window gives 960 by 660, a 180 by 150 one gives 160 by 160. The same
            // size is the maximum, so a big picture cannot push the panel past it.
            const QSize room = w->size() - QSize(40, 40);
            panel->resize(room.expandedTo(QSize(160, 160)));
            panel->setMaximumSize(room.expandedTo(QSize(160, 160)));
        }
        return InWindowDialog::open(this, panel, true);
    }

protected:
    void resizeEvent(QResizeEvent*) override { layoutTiles(width(), true); }

private:
    // The widgets of one picture. They are children of the grid, which deletes them, so a Tile can
    // be copied freely.
    struct Tile {
        ImageBox* image = nullptr;
        ElidedLabel* title = nullptr;
        ElidedLabel* source = nullptr;
    };

    // Walks the tiles row by row and returns the total height; with apply set it also places the
    // widgets. Measuring and placing share this one path so that the height given to the layout
    // fits the tiles. Three pictures without labels at 480 wide: tiles are 236 by 177, the second
    // row starts at 177 + 8 = 185, and the result is 362.
    int layoutTiles(int width, bool apply) const
    {
        const int columns = columnsFor(width);
        const double w = tileWidth(width);
        double y = 0;
        double rowHeight = 0;
        for (std::size_t i = 0; i < m_tiles.size(); ++i) {
            const int column = int(i % std::size_t(columns));
            // A new row starts below the tallest tile of the row before. The check on i keeps the
            // first row at the top without a gap.
            if (column == 0 && i > 0) {
                y += rowHeight + 8;
                rowHeight = 0;
            }
            const double x = column * (w + 8);
            const Tile& t = m_tiles[i];
            double h = w * 3 / 4;
            if (apply)
                t.image->setGeometry(QRectF(x, y, w, h).toRect());
            // The title sits 4 below the picture and 2 in from either side. Adding both the gap
            // and its height to h puts the source right under it, or right under the picture when
            // there is no title.
            if (t.title) {
                const int lh = t.title->heightForWidth(int(w - 4));
                if (apply)
                    t.title->setGeometry(QRectF(x + 2, y + h + 4, w - 4, lh).toRect());
                h += 4 + lh;
            }
            if (t.source) {
                const int lh = t.source->heightForWidth(int(w - 4));
                if (apply)
                    t.source->setGeometry(QRectF(x + 2, y + h, w - 4, lh).toRect());
                h += lh;
            }
            // Titles and sources may be absent, so tiles in a row differ in height; the tallest
            // one decides where the next row begins.
            rowHeight = std::max(rowHeight, h);
        }
        // Rounded up so that a fractional height does not cut off the last row. With no tiles the
        // result is 0.
        return qCeil(y + rowHeight);
    }

    std::vector<Picture> m_pictures;
    // Runs parallel to m_pictures: entry i here shows picture i there.
    std::vector<Tile> m_tiles;
};

}  // namespace

namespace {

Picture pictureOf(const object& item)
{
    Picture pic;
    const QString thumb = textOr(item, "thumbnail");
    const QString image = textOr(item, "image");
    // Each of the two addresses stands in for the other, so an item with just one of them still
    // has a picture in both the grid and the viewer. With both, the grid takes the thumbnail and
    // the viewer the image.
    pic.thumb = thumb.isEmpty() ? image : thumb;
    pic.full = image.isEmpty() ? thumb : image;
    pic.title = textOr(item, "title");
    pic.source = textOr(item, "source");
    // Only an address the client opens gets the viewer's open button.
    if (const auto url = linkAt(item, "url"))
        pic.url = url->toString(QUrl::FullyEncoded);
    return pic;
}

}  // namespace

// Builds the whole grid at once for a small gallery and a lazy list of one-row grids for a larger
// one. Both use GalleryGrid, so tiles look and open alike.
QWidget* makeGalleryCard(const CardData& card, const CardEnv& env, QWidget* parent)
{
    CardFrame* frame = frameFor(card, Icon::Picture, parent);
    const array* items = list(card.payload, "items");
    // Stands in for a missing list, so that the card goes down the small path and gets an empty
    // grid.
    static const array none;
    const auto source = rowSource(card.payload, items ? *items : none);
    // Holds pointers into the array behind source, so whoever keeps entries must keep source as
    // well. Values that are not objects are dropped here; later indexes count entries, not the
    // original items.
    auto entries = std::make_shared<std::vector<const object*>>();
    for (const value& v : *source)
        if (v.is_object())
            entries->push_back(&v.get_object());
    // The limit is compared with the number of pictures, not with rows of tiles. pictureOf copies
    // the texts, so this path needs neither list after it returns.
    if (entries->size() <= std::size_t(kEagerRows)) {
        std::vector<Picture> pictures;
        for (const object* item : *entries)
            pictures.push_back(pictureOf(*item));
        frame->body()->addWidget(new GalleryGrid(std::move(pictures), env, frame));
        return frame;
    }
    // A large gallery: one lazily built row of two or three tiles at a time, so that only the
    // pictures in view are asked for.
    const auto columnsAt = [](int width) { return GalleryGrid::columnsFor(width); };
    // Capped before the cast, since a larger size would not fit an int.
    const int n = int(std::min<std::size_t>(entries->size(), INT_MAX));
    // Starts with no rows and no factory because the factory needs a pointer to this list to read
    // its width; both are filled in below.
    auto* rows = new LazyRows(0, nullptr, frame);
    // Rounds up so that a last, partly filled row counts: 100 pictures make 50 rows in 2 columns,
    // and (100 + 2) / 3 = 34 rows in 3.
    rows->setCountForWidth([n, columnsAt](int width) { return (n + columnsAt(width) - 1) / columnsAt(width); });
    // Turns null when the list is destroyed, so the factory can test it; a raw pointer would be
    // left dangling.
    const QPointer<LazyRows> box(rows);
    // Captures source although the body does not use it: it keeps alive the objects that entries
    // points to.
    auto make = [source, entries, env, n, columnsAt, box](int row, QWidget* parent) -> QWidget* {
        // Must give the same column count as the row count above, or pictures would be left out or
        // shown twice. Without a list, width 0 gives 2 columns.
        const int columns = columnsAt(box ? box->viewport()->width() : 0);
        std::vector<Picture> pictures;
        // The end is capped at n for the last row: with 100 pictures in 3 columns, row 33 covers
        // index 99 alone.
        for (int i = row * columns; i < std::min(n, (row + 1) * columns); ++i)
            pictures.push_back(pictureOf(*(*entries)[std::size_t(i)]));
        auto* holder = new QWidget(parent);
        auto* v = new QVBoxLayout(holder);
        // Each row is a grid of its own, so the gap of 8 that one grid leaves between its rows has
        // to come from this bottom margin. The sides stay at 0 so that the grid gets the full row
        // width.
        v->setContentsMargins(0, 0, 0, 8);
        v->addWidget(new GalleryGrid(std::move(pictures), env, holder));
        return holder;
    };
    rows->setFactory(std::move(make));
    frame->body()->addWidget(rows);
    return frame;
}

// ---- map ----------------------------------------------------------------------------------------

namespace {

// A real number in its shortest form with ".0" after a whole one: 12.9716, 77.0.
QString realText(double d)
{
    // Used for the picture address and both map links, so all of them carry the coordinates in the
    // same form.
    return text(value(d));
}

}  // namespace

// Shows a picture of the place and two links when both coordinates are there, and otherwise just
// the label.
QWidget* makeMapCard(const CardData& card, const CardEnv& env, QWidget* parent)
{
    CardFrame* frame = frameFor(card, Icon::Map, parent);
    const object& p = card.payload;
    const auto lat = number(p, "lat");
    const auto lon = number(p, "lon");
    const auto label = optText(p, "label");
    // One coordinate alone does not name a place, so a missing latitude or longitude ends the card
    // here, before any address is built.
    if (!lat || !lon) {
        auto* only = new ToneLabel(label.value_or(QStringLiteral("Unknown place")), &LumaqTokens::mutedText, 14,
                                   QFont::Normal, frame);
        only->setObjectName(QStringLiteral("label"));
        only->setWordWrap(true);
        frame->body()->addWidget(only);
        return frame;
    }
    // The whole part of the zoom, kept to the zoom levels map services know.
    const auto zoomValue = number(p, "zoom");
    // Cuts off the fraction first, then limits the range, and converts last so that a huge number
    // cannot overflow the integer: 12.9 gives 12, 45 gives 30, -5 gives -1. Without a zoom it is
    // 11.
    const qint64 zoom = zoomValue ? qint64(std::clamp(std::trunc(*zoomValue), -1.0, 30.0)) : 11;
    const QString latText = realText(*lat);
    const QString lonText = realText(*lon);
    QString picture;
    // A non-empty image text in the payload wins. Otherwise the picture is asked from the server
    // the state is connected to, and without a state the address stays empty.
    if (const value* image = JsonRead::present(p, "image"); image && image->is_string() && !image->get_string().empty())
        picture = text(*image);
    else if (env.state)
        picture = env.state->api().baseUrl + QStringLiteral("/api/map/static?lat=") + latText +
                  QStringLiteral("&lon=") + lonText + QStringLiteral("&zoom=") + QString::number(zoom);

    QUrl google(QStringLiteral("https://www.google.com/maps/search/"));
    QUrlQuery gq;
    gq.addQueryItem(QStringLiteral("api"), QStringLiteral("1"));
    // Latitude comes first, as in "12.9716,77.0".
    gq.addQueryItem(QStringLiteral("query"), latText + u',' + lonText);
    google.setQuery(gq);
    QUrl osm(QStringLiteral("https://www.openstreetmap.org/"));
    QUrlQuery oq;
    oq.addQueryItem(QStringLiteral("mlat"), latText);
    oq.addQueryItem(QStringLiteral("mlon"), lonText);
    osm.setQuery(oq);
    // mlat and mlon in the query set the marker, while the fragment sets the part of the map in
    // view. Zoom fills %1 first, then the two texts fill %2 and %3, giving "map=11/12.9716/77.0".
    osm.setFragment(QStringLiteral("map=%1/%2/%3").arg(zoom).arg(latText, lonText));

    auto* box = new ImageBox(picture, 10, Icon::Map, frame);
    box->setObjectName(QStringLiteral("map"));
    box->setAspect(2.0);
    box->setPlaceholder(Icon::Map, 40, &LumaqTokens::subtleText);
    frame->body()->addWidget(box);
    frame->body()->addSpacing(2);
    // This local name hides the text() helper for the rest of the function, so any further call to
    // the helper has to come before it.
    auto* text = new ElidedLabel(label.value_or(QString()), 2, &LumaqTokens::mutedText, 12.5, QFont::Normal, frame);
    text->setObjectName(QStringLiteral("label"));
    frame->body()->addWidget(text);
    auto* row = new QHBoxLayout;
    row->setSpacing(4);
    auto* g = new TextButton(Icon::Navigation, 16, QStringLiteral("Google Maps"), frame);
    g->setObjectName(QStringLiteral("google"));
    setAddressToolTip(g, google);
    auto* o = new TextButton(Icon::Globe, 16, QStringLiteral("OpenStreetMap"), frame);
    o->setObjectName(QStringLiteral("osm"));
    setAddressToolTip(o, osm);
    // The handlers hold the finished addresses by value, so they do not depend on this function's
    // locals. With the frame as context, the connections end when it is destroyed.
    QObject::connect(g, &QPushButton::clicked, frame,
                     [env, google] { openLink(env, google.toString(QUrl::FullyEncoded)); });
    QObject::connect(o, &QPushButton::clicked, frame, [env, osm] { openLink(env, osm.toString(QUrl::FullyEncoded)); });
    row->addWidget(g);
    row->addWidget(o);
    row->addStretch(1);
    frame->body()->addLayout(row);
    return frame;
}

// ---- files --------------------------------------------------------------------------------------

namespace {

// The comparison is exact and case-sensitive, so "pdf" gets its icon while "PDF", an unknown kind
// or an empty one falls through to the plain file icon.
Icon fileGlyph(const QString& kind)
{
    if (kind == u"pdf")
        return Icon::Pdf;
    if (kind == u"csv" || kind == u"xlsx" || kind == u"sheet")
        return Icon::Table;
    if (kind == u"image")
        return Icon::Picture;
    if (kind == u"doc")
        return Icon::Doc;
    return Icon::File;
}

// The 44 by 44 square at the start of a file row: a tinted rounded square with the kind icon.
class FileBadge : public QWidget {
public:
    FileBadge(Icon glyph, bool missing, QWidget* parent) : QWidget(parent), m_glyph(glyph), m_missing(missing)
    {
        setFixedSize(44, 44);
        // The badge picks its colours while painting, so a repaint is enough to follow a new
        // theme.
        if (auto* theme = ThemeManager::instance())
            connect(theme, &ThemeManager::changed, this, qOverload<>(&QWidget::update));
    }
    Icon glyph() const { return m_glyph; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const auto& t = tokens();
        QColor ink = m_missing ? t.subtleText : t.accent;
        // A copy, so that only the background becomes faint and the icon is still drawn in the
        // full colour.
        QColor fill = ink;
        fill.setAlphaF(0.12);
        p.setBrush(fill);
        p.setPen(m_missing ? QPen(t.border, 1) : Qt::NoPen);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        // 11 on either side centres the 22 wide icon in the 44 wide badge.
        Icons::paint(p, m_glyph, QRectF(11, 11, 22, 22), ink);
    }

private:
    Icon m_glyph;
    bool m_missing;
};

// Builds one file row for both the single card and the list. Whether the file is missing is
// settled first, since it decides the address, the texts, the colours and the icon at the end.
QWidget* fileRow(const object& item, const CardEnv& env, QWidget* parent)
{
    auto* row = new ClickableSurface(10, parent);
    row->setObjectName(QStringLiteral("file"));
    const bool missing = JsonRead::textEquals(item, "status", "missing");
    // A missing file gets no address even if the item carries one, which rules out the picture,
    // the open icon and the link further down.
    const std::optional<QString> address = missing ? std::nullopt : resolveFileUrl(env, JsonRead::present(item, "url"));
    const QString kind = textOr(item, "kind");
    const Icon glyph = fileGlyph(kind);
    QStringList meta;
    // For a missing file this note takes the place of the kind. Otherwise the kind comes first in
    // capitals, so a "pdf" item with a note but no size reads "PDF · " and then the note.
    if (missing)
        meta << QStringLiteral("Not attached");
    else if (!kind.isEmpty())
        meta << kind.toUpper();
    if (const QString size = fileSizeText(JsonRead::present(item, "size")); !size.isEmpty())
        meta << size;
    if (auto note = nonEmptyText(item, "note"))
        meta << *note;

    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(12);
    // A picture needs an address to load from; an image file without one gets the badge with the
    // picture icon instead.
    if (kind == u"image" && address) {
        auto* picture = new ImageBox(*address, 8, Icon::Picture, row);
        picture->setFixedSize(44, 44);
        QColor tint = tokens().accent;
        tint.setAlphaF(0.12);
        // Same size, icon size and faint accent as FileBadge, so that pictures and badges line up
        // and match in a mixed list.
        picture->setPlaceholder(Icon::Picture, 22, &LumaqTokens::accent, tint);
        h->addWidget(picture);
    } else {
        h->addWidget(new FileBadge(glyph, missing, row));
    }
    auto* column = new QVBoxLayout;
    column->setSpacing(1);
    QString name = textOr(item, "name");
    if (name.isEmpty())
        name = QStringLiteral("File");
    row->setAccessibleName(name);
    auto* nameText =
        new ElidedLabel(name, 1, missing ? &LumaqTokens::mutedText : &LumaqTokens::text, 14, QFont::Medium, row);
    nameText->setObjectName(QStringLiteral("name"));
    column->addWidget(nameText);
    if (!meta.isEmpty()) {
        auto* line = new ElidedLabel(meta.join(QStringLiteral(" · ")), 1,
                                     missing ? &LumaqTokens::danger : &LumaqTokens::subtleText, 12, QFont::Normal, row);
        line->setObjectName(QStringLiteral("meta"));
        column->addWidget(line);
    }
    h->addLayout(column, 1);
    // The icon is just a sign; offerLink is given the whole row.
    if (address) {
        auto* icon = new IconView(Icon::OpenInNew, 18, &LumaqTokens::subtleText, row);
        icon->setObjectName(QStringLiteral("open"));
        h->addWidget(icon);
        offerLink(row, env, QUrl(*address));
    }
    // address is empty for a missing file, so a row ends with the open icon or this one, not both.
    // Nothing is connected to this icon here.
    if (missing) {
        auto* icon = new IconView(Icon::Upload, 18, &LumaqTokens::subtleText, row);
        icon->setObjectName(QStringLiteral("upload"));
        h->addWidget(icon);
    }
    return row;
}

// A 1-high line in the border colour between two files.
class Divider : public QWidget {
public:
    explicit Divider(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // The colour is looked up at each paint, so no colour is stored in the divider.
        p.fillRect(rect(), tokens().border);
    }
};

}  // namespace

// For the kind "file" the payload itself is the one item; for other kinds the items come from a
// list, built at once or lazily depending on how many there are.
QWidget* makeFileCard(const CardData& card, const CardEnv& env, QWidget* parent)
{
    const bool single = card.kind == u"file";
    CardFrame* frame = frameFor(card, single ? Icon::Clip : Icon::Folder, parent);
    // The gaps between files are added by hand below, and the layout's own spacing would come on
    // top of them.
    frame->body()->setSpacing(0);
    if (single) {
        frame->body()->addWidget(fileRow(card.payload, env, frame));
        return frame;
    }
    const array* items = list(card.payload, "items");
    // Without a list the card is just its frame.
    if (!items)
        return frame;
    const auto source = rowSource(card.payload, *items);
    // These point into the array behind source, so the row factory below captures source along
    // with them to keep the objects alive. Entries that are not objects are left out and get no
    // row.
    auto files = std::make_shared<std::vector<const object*>>();
    for (const value& v : *source)
        if (v.is_object())
            files->push_back(&v.get_object());
    if (files->size() > std::size_t(kEagerRows)) {
        // A long list: each row carries the divider above it and is built when it comes into view.
        frame->body()->addWidget(new LazyRows(
            int(std::min<std::size_t>(files->size(), INT_MAX)),
            [source, files, env](int i, QWidget* parent) -> QWidget* {
                auto* holder = new QWidget(parent);
                auto* v = new QVBoxLayout(holder);
                v->setContentsMargins(0, i > 0 ? 6 : 0, 0, 6);
                v->setSpacing(6);
                // The first row has no divider, so dividers stand between files and not above the
                // list.
                if (i > 0)
                    v->addWidget(new Divider(holder));
                v->addWidget(fileRow(*(*files)[std::size_t(i)], env, holder));
                return holder;
            },
            frame));
        return frame;
    }
    // Tracks the first file so that each later one gets 6, a divider and 6 more before it: three
    // files make two dividers, with none at either end.
    bool first = true;
    for (const object* item : *files) {
        if (!first) {
            frame->body()->addSpacing(6);
            frame->body()->addWidget(new Divider(frame));
        }
        frame->body()->addSpacing(first ? 0 : 6);
        frame->body()->addWidget(fileRow(*item, env, frame));
        first = false;
    }
    return frame;
}

}  // namespace ShowCards
