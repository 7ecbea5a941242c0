#pragma once
// The network page's "People" tab: a question in plain words that the back end reads into
// filters (shown back as "Read as: …" while the question stands), chips for seniority (at most
// one) and for the people waiting for the user's reply, and up to 100 matching contacts with the
// number of all matches. A row opens the person's sheet. Rows are made as they scroll into view.

#include "api/lumaq_api.h"
#include "screens/network/network_context.h"

#include <QWidget>

#include <boost/json/object.hpp>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

class Chip;
class PersonRow;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;
class Spinner;
class ToneLabel;

class PeopleTab : public QWidget {
    Q_OBJECT
public:
    explicit PeopleTab(NetworkContext context, QWidget* parent = nullptr);

    // GET /api/network/contacts with the question, the chips and a limit of 100.
    QCoro::Task<> search();
    static LumaqApi::Query query(const QString& question, const std::optional<QString>& seniority, bool waiting);
    // "Read as: key value · key v1/v2", or empty for no filters.
    static QString readAsText(const boost::json::object& filters);

    QLineEdit* questionField() const { return m_question; }
    // The seniority chip of a key ("c_level", "vp", "director", "manager"), or the waiting chip
    // for "reply_owed".
    Chip* chip(const QString& key) const;
    std::optional<QString> seniority() const { return m_seniority; }
    bool loading() const { return m_loading > 0; }
    bool showsProgress() const;
    // The "Read as" line while it shows; empty otherwise.
    QString readAsLine() const;
    // The failure's text while it shows; empty otherwise.
    QString errorText() const;
    // The count row ("250 people").
    QString countText() const;
    // The contacts of the reply, and the rows made for them so far.
    int contactCount() const { return int(m_contacts.size()); }
    QList<PersonRow*> rows() const;
    // Makes the rows up to `count` now (as scrolling there would).
    void makeRowsUpTo(int count);
    QScrollArea* list() const { return m_scroll; }

signals:
    // A search ended and the tab was drawn from its reply or failure (tests wait on it).
    void searched();

private:
    void redraw();
    void updateReadAs();
    void makeMoreRowsIfNeeded();
    void chipToggled(const QString& key, bool on);

    NetworkContext m_context;
    std::optional<boost::json::object> m_data;
    std::optional<QString> m_seniority;
    bool m_waiting = false;
    int m_loading = 0;
    quint64 m_serial = 0;
    std::vector<boost::json::object> m_contacts;
    int m_made = 0;
    QLineEdit* m_question;
    Spinner* m_spinner;
    std::vector<std::pair<QString, Chip*>> m_chips;
    ToneLabel* m_readAs;
    ToneLabel* m_error;
    QScrollArea* m_scroll;
    QWidget* m_rows;
    QVBoxLayout* m_rowsLayout;
    ToneLabel* m_count;
};
