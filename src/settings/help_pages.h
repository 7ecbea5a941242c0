#pragma once
// The help pages the back end serves by slug (Markdown, shown inside the client as a page of its
// own) and the bug report, both opened from the help menu. Links in a help page open in the
// browser through the one link opener; nothing in a page is fetched or read from disk.

#include "widgets/common/page_scaffold.h"

#include <QString>
#include <QUrl>
#include <boost/json/object.hpp>
#include <qcoro/qcorotask.h>

#include <optional>

class AppState;
class DialogFooter;
class QCheckBox;
class QPlainTextEdit;
class QTextBrowser;
class SegmentedControl;

class HelpPageScreen : public PageScaffold {
    Q_OBJECT
public:
    HelpPageScreen(AppState& state, const QString& slug, QWidget* parent = nullptr);

    const QString& slug() const { return m_slug; }
    // The document once loaded, the error text of a failed load (none while loading or loaded).
    std::optional<QString> document() const { return m_document; }
    std::optional<QString> error() const { return m_error; }
    QTextBrowser* view() const { return m_view; }

signals:
    void loaded();

private:
    QCoro::Task<> load();
    void showDocument(const QString& markdown);
    void showError(const QString& text);
    // A link in the page: a web address opens in the browser, a mail address in the mail
    // program; any other is refused with a floating message that says so.
    void followLink(const QUrl& url);

    AppState& m_state;
    QString m_slug;
    std::optional<QString> m_document;
    std::optional<QString> m_error;
    QTextBrowser* m_view = nullptr;
};

class BugReportDialog : public QWidget {
    Q_OBJECT
public:
    explicit BugReportDialog(AppState& state, QWidget* parent = nullptr);

    QPlainTextEdit* textField() const { return m_text; }
    QString error() const;
    // The feedback record "Send" posts, read from the fields and the window at this moment.
    boost::json::object body() const;
    QCoro::Task<> send();

signals:
    void sent();

private:
    AppState& m_state;
    QString m_category = QStringLiteral("bug");
    SegmentedControl* m_categories;
    QPlainTextEdit* m_text;
    QCheckBox* m_diagnostics;
    DialogFooter* m_footer;
};

// Pushes the help page for `slug` over whatever is shown.
void openHelpPage(QWidget* context, AppState& state, const QString& slug);
// Opens the bug report; completes when it has closed.
QCoro::Task<> showReportBug(QWidget* context, AppState& state);
