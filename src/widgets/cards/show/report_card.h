#pragma once
// The report card's body: heading with a copy action, subtitle, stat tiles, Markdown sections
// (the first one until the user opens the whole report) and the toggle.

#include "models/shared_object.h"
#include "widgets/cards/card_kinds.h"

#include <QWidget>
#include <boost/json.hpp>

class QVBoxLayout;
class ToneLabel;

namespace ShowCards {

class TextButton;

// The whole report as Markdown, every section whatever is shown.
QString reportMarkdown(const boost::json::object& payload);

class ReportView : public QWidget {
    Q_OBJECT
public:
    // The payload is shared, not copied: a report may carry megabytes.
    ReportView(SharedObject payload, QWidget* parent, CardMemory memory = {});
    QString markdown() const;
    bool expanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    QString toggleText() const;  // empty without a toggle
    int shownSections() const;
    // Puts the Markdown on the clipboard and says "Report copied" for a second.
    void copyMarkdown();

private:
    void showSections();
    SharedObject m_payload;
    QVBoxLayout* m_sections = nullptr;
    QVBoxLayout* m_sectionsEnd = nullptr;  // the note of sections left out, when any
    ToneLabel* m_leftOut = nullptr;
    TextButton* m_toggle = nullptr;
    int m_sectionCount = 0;
    int m_built = 0;
    bool m_expanded = false;
    CardMemory m_memory;
};

}  // namespace ShowCards
