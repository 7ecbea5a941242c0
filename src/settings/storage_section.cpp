/*
 * Shows how much of the account's storage is used and lets the user delete stored files and
 * images. The loader fetches the figures and has build turn them into the total, the bar and one
 * row per group; tapping a row opens a dialog listing the items that came with the same reply. A
 * successful deletion takes the item's row out of the dialog at once and reloads the loader, so
 * the figures behind it follow. Deletions run detached and may outlast the dialog, the section or
 * the state, so they hold guarded pointers and check them after waiting.
 */
#include "settings/storage_section.h"

#include "api/api_path.h"
#include "api/async.h"
#include "api/json_read.h"
#include "settings/section_loaders.h"
#include "state/app_state.h"
#include "widgets/common/await_emission.h"
#include "widgets/common/controls.h"
#include "widgets/common/dialog_footer.h"
#include "widgets/common/fill_bar.h"
#include "widgets/common/floating_message.h"
#include "widgets/common/in_window_dialog.h"
#include "widgets/common/labels.h"
#include "widgets/common/settings_blocks.h"
#include "widgets/common/settings_rows.h"
#include "widgets/common/text_helpers.h"
#include "widgets/theme/lumaq_style.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Gives the object under the key, or a shared empty one when the key is missing or holds something
// else, so callers can read from it without a check. The result refers into the storage passed in
// and must not be kept longer than that.
const boost::json::object& groupOf(const boost::json::object& storage, const char* key)
{
    static const boost::json::object none;
    const auto it = storage.find(key);
    return it != storage.end() && it->value().is_object() ? it->value().get_object() : none;
}

}  // namespace

double StorageSection::usedFraction(qint64 used, qint64 quota)
{
    // A little is always filled; a quota of 0 (nothing allowed) and an overfull one fill it.
    if (quota <= 0)
        return 1;
    // Dividing as doubles keeps the fraction: 250 of 1000 gives 0.25. The clamp raises 0 of 1000
    // to 0.01 and cuts 1500 of 1000 to 1.
    return std::clamp(double(used) / double(quota), 0.01, 1.0);
}

QString StorageSection::groupLine(qint64 bytes, qint64 count, bool images)
{
    // Only a count of exactly 1 takes the singular, so an empty group reads "0 files".
    const QString noun = images ? (count == 1 ? QStringLiteral("image") : QStringLiteral("images"))
                                : (count == 1 ? QStringLiteral("file") : QStringLiteral("files"));
    return bytesText(bytes) + QStringLiteral(" \u00b7 ") + QString::number(count) + QLatin1Char(' ') + noun;
}

StorageSection::StorageSection(AppState& state, QWidget* parent)
    : SettingsSection(state, QStringLiteral("Storage"), {}, parent)
{
    addSpacing(14);
    // Until there is an object to show, the builder gives a placeholder box. With one, it builds
    // the whole body anew, so nothing in the section may hold on to widgets of an earlier body.
    m_loader =
        new SectionLoader(state, QStringLiteral("/api/me/storage"),
                          [this](const std::optional<boost::json::object>& storage, std::function<void()>) -> QWidget* {
                              if (!storage)
                                  return new EmptyBox(QStringLiteral("Loading\u2026"));
                              return build(*storage);
                          });
    add(m_loader);
}

QWidget* StorageSection::build(const boost::json::object& storage)
{
    const qint64 used = SettingsValues::whole(storage, "used_bytes");
    const qint64 quota = SettingsValues::whole(storage, "quota_bytes");
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* total = new ToneLabel(bytesText(used) + QStringLiteral(" of ") + bytesText(quota) + QStringLiteral(" used"),
                                &LumaqTokens::text, 17, QFont::DemiBold);
    total->setObjectName(QStringLiteral("storageTotal"));
    column->addWidget(total);
    column->addSpacing(10);
    auto* bar = new FillBar(10, 6);
    bar->setObjectName(QStringLiteral("storageBar"));
    bar->setAccessibleName(QStringLiteral("Storage used"));
    bar->setFraction(usedFraction(used, quota));
    column->addWidget(bar);
    column->addWidget(new SettingsSubHeader(QStringLiteral("Manage storage"),
                                            QStringLiteral("Manage your library to free up storage")));
    // The first entry of each tuple is the group's key in the reply, the second its title on the
    // row and in the dialog, and the flag picks the noun and the item icon.
    for (auto [key, title, images] :
         {std::tuple{"files", QStringLiteral("Files"), false}, std::tuple{"images", QStringLiteral("Images"), true}}) {
        const auto& group = groupOf(storage, key);
        auto* row = new SettingsRow(
            title, groupLine(SettingsValues::whole(group, "bytes"), SettingsValues::whole(group, "count"), images));
        // Copied into the tap handler, since the reply is only borrowed for this call while a tap
        // comes later. The dialog thus lists the items as they were at the last load.
        std::vector<boost::json::object> items = SettingsValues::objects(group, "items");
        row->setOnTap([this, title, images, items] { detach(openGroup(title, images, items), "a storage group"); });
        column->addWidget(row);
    }
    return body;
}

// The arguments are taken by value: the coroutine's frame then owns them while the dialog is open,
// even if a reload replaces the row whose handler passed them.
QCoro::Task<> StorageSection::openGroup(QString title, bool images, std::vector<boost::json::object> items)
{
    SettingsDialogBody body = settingsDialogBody(title, 560);
    QWidget* content = body.widget;
    auto* list = new QWidget;
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    rows->setAlignment(Qt::AlignTop);
    auto* empty = new EmptyBox(QStringLiteral("No ") + title.toLower() + QStringLiteral(" yet"));
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(list);
    auto* box = new QWidget;
    // The fixed height keeps the dialog's size steady when rows go or the empty box takes the
    // list's place.
    box->setFixedHeight(380);
    auto* boxColumn = new QVBoxLayout(box);
    boxColumn->setContentsMargins(0, 0, 0, 0);
    boxColumn->addWidget(scroll);
    boxColumn->addWidget(empty);
    boxColumn->addStretch(1);
    // The count is shared by the handlers of all rows, which run after this loop's scope is left.
    // With two items, the deletions take it from 2 to 1 to 0, and at 0 the list gives way to the
    // empty box.
    auto count = std::make_shared<int>(int(items.size()));
    auto showEmpty = [scroll, empty, count] {
        scroll->setVisible(*count > 0);
        empty->setVisible(*count == 0);
    };
    // Called only now that both widgets have the box as their parent: making a parentless widget
    // visible would open it as a window of its own.
    showEmpty();
    QPointer<AppState> st(&state());
    QPointer<StorageSection> section(this);
    for (const auto& item : items) {
        auto* row = new SettingsRow(SettingsValues::text(item, "name"),
                                    bytesText(SettingsValues::whole(item, "size")) + QStringLiteral(" \u00b7 ") +
                                        agoText(JsonRead::optAsText(item, "created_at")));
        row->setLeading(new IconView(images ? Icon::Picture : Icon::File, 20, &LumaqTokens::mutedText));
        auto* remove = new IconButton(Icon::Trash, QStringLiteral("Delete"), &LumaqTokens::danger);
        row->setTrailing(remove);
        rows->addWidget(row);
        const QString id = SettingsValues::text(item, "id");
        connect(remove, &QToolButton::clicked, row, [st, section, id, row, count, showEmpty] {
            // The lambda captures nothing and gets everything as parameters. A coroutine copies
            // its parameters into its frame, but captures stay in the lambda object, which is gone
            // once this statement ends while the request is still running.
            detach(
                [](QPointer<AppState> st, QPointer<StorageSection> section, QString id, QPointer<QWidget> row,
                   std::shared_ptr<int> count, std::function<void()> showEmpty) -> QCoro::Task<> {
                    if (!st)
                        co_return;
                    try {
                        auto del = st->api().del(QStringLiteral("/api/files/") + pathSegment(id));
                        co_await std::move(del);
                    } catch (...) {
                        // The item stays, and the figures behind the dialog are not reloaded.
                        if (row)
                            toast(row, errText(std::current_exception()));
                        co_return;
                    }
                    // The row lives inside the dialog, so a row that still exists also means the
                    // list and the empty box that showEmpty touches are there. If the dialog went
                    // during the request, this step is skipped.
                    if (row) {
                        // Hiding takes the row out of the layout at once; deleteLater leaves the
                        // actual deletion to the event loop.
                        row->hide();
                        row->deleteLater();
                        --*count;
                        showEmpty();
                    }
                    // Checked apart from the row: the file is deleted even when the dialog was
                    // closed meanwhile, so the figures need the reload either way.
                    if (section)
                        section->m_loader->reload();
                }(st, section, id, QPointer<QWidget>(row), count, showEmpty),
                "deleting a stored file");
        });
    }
    auto* done = toneButton(QStringLiteral("Done"), ButtonTone::Text);
    connect(done, &QPushButton::clicked, done, [done] { closeDialogOf(done); });
    body.column->addWidget(box);
    body.footer->addButton(done, ButtonTone::Text, DialogFooter::Role::Action);
    body.placeActions();
    InWindowDialog* dialog = InWindowDialog::open(this, content);
    if (!dialog)
        co_return;
    // The result is not read, as the deletions have been carried out by the rows themselves.
    // Waiting keeps this task running until the dialog is finished.
    co_await awaitEmission(dialog, &InWindowDialog::finished);
}
