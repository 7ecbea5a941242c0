#pragma once
// The network page's "Review" tab: the campaign messages the writer has written, waiting for the
// user. Each can go out as written or as edited, be written again, be skipped, or, in the manual
// mode, be copied while the person's profile opens for sending by hand, then be marked sent. A
// decision is sent once: the item's buttons stay disabled while it is on its way. Leaving for
// another tab drops the edits that were not sent; showing the tab again loads the queue again
// (also after a first load that failed).

#include "screens/network/network_context.h"

#include <QHash>
#include <QSet>
#include <QWidget>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class IconButton;
class ListStateView;
class QPlainTextEdit;
class QPushButton;
class TabListLoader;

class ReviewTab : public QWidget {
    Q_OBJECT
public:
    explicit ReviewTab(NetworkContext ctx, QWidget* parent = nullptr);
    ~ReviewTab() override;

    void reload();
    bool loading() const;
    ListStateView* list() const { return m_list; }
    IconButton* refreshButton() const { return m_refresh; }
    // Sends `decision` on the item (with `text` for an edit).
    QCoro::Task<> decide(boost::json::object item, QString decision, std::optional<QString> text = std::nullopt);
    // The editable message of the item with that enrollment id, while it is shown.
    QPlainTextEdit* editor(const QString& enrollmentId) const;
    // The buttons of that item's card, in order.
    QList<QPushButton*> buttons(const QString& enrollmentId) const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // Why the cards may stand elsewhere after a load: the person's decision, or anything else.
    enum class Moved { Otherwise, ByDecision };
    QCoro::Task<> load(Moved moved = Moved::Otherwise);
    void showQueue(Moved moved = Moved::Otherwise);
    QWidget* card(const boost::json::object& item);
    void approve(const boost::json::object& item);
    void setInFlight(const QString& id, bool inFlight);

    NetworkContext m_ctx;
    std::unique_ptr<TabListLoader> m_loader;
    std::optional<boost::json::array> m_queue;
    QHash<QString, QString> m_edits;  // enrollment id -> the text as edited
    QSet<QString> m_inFlight;         // enrollment ids whose decision is on its way
    QStringList m_shownOrder;         // enrollment ids of the cards shown, top to bottom
    ListStateView* m_list;
    IconButton* m_refresh;
};
