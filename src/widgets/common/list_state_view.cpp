#include "widgets/common/list_state_view.h"

#include "api/async.h"
#include "widgets/common/focus_home.h"
#include "widgets/common/labels.h"
#include "widgets/common/spinner.h"
#include "widgets/common/text_helpers.h"
#include "widgets/theme/keyboard_feel.h"
#include "widgets/theme/theme.h"

#include <QApplication>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {
// A column that centres one widget. Wrapping text takes the column's width (and centres its
// lines itself): a layout gives a narrower, centred widget the height its text needs at the
// column's width, not at its own, and cuts the lines off.
QWidget* centred(QWidget* inner, Qt::Alignment alignment = Qt::AlignHCenter)
{
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(16, 24, 16, 24);
    column->addStretch(1);
    column->addWidget(inner, 0, alignment);
    column->addStretch(1);
    return box;
}
}  // namespace

ListStateView::ListStateView(QString emptyText, Scrolling scrolling, QWidget* parent)
    : QWidget(parent), m_emptyText(std::move(emptyText)), m_scrolling(scrolling)
{
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);

    m_spinner = new Spinner(22, [] { return tokens().accent; });
    m_spinner->setObjectName(QStringLiteral("listLoading"));
    m_stack->addWidget(centred(m_spinner));

    m_empty = new ToneLabel(m_emptyText, &LumaqTokens::subtleText, 14);
    m_empty->setObjectName(QStringLiteral("listEmpty"));
    m_empty->setWordWrap(true);
    m_empty->setAlignment(Qt::AlignCenter);
    m_stack->addWidget(centred(m_empty, {}));

    m_errorBox = new QWidget;
    auto* errorColumn = new QVBoxLayout(m_errorBox);
    errorColumn->setContentsMargins(0, 0, 0, 0);
    errorColumn->setSpacing(12);
    m_error = new ToneLabel({}, &LumaqTokens::danger, 14);
    m_error->setObjectName(QStringLiteral("listError"));
    m_error->setWordWrap(true);
    m_error->setAlignment(Qt::AlignCenter);
    m_retry = new QPushButton(QStringLiteral("Retry"));
    m_retry->setObjectName(QStringLiteral("listRetry"));
    m_retry->setAccessibleName(QStringLiteral("Retry"));
    errorColumn->addWidget(m_error);
    errorColumn->addWidget(m_retry, 0, Qt::AlignHCenter);
    connect(m_retry, &QPushButton::clicked, this, &ListStateView::reload);
    m_stack->addWidget(centred(m_errorBox, {}));

    auto* rows = new QWidget;
    m_rowsLayout = new QVBoxLayout(rows);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(0);
    m_rowsLayout->addStretch(1);
    if (m_scrolling == Scrolling::Scrolls) {
        m_scroll = new QScrollArea;
        m_scroll->setFrameShape(QFrame::NoFrame);
        m_scroll->setWidgetResizable(true);
        m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_scroll->setWidget(rows);
        rows->setAutoFillBackground(false);
        m_scroll->viewport()->setAutoFillBackground(false);
        m_rowsPage = m_scroll;
    } else {
        m_rowsPage = rows;
    }
    m_stack->addWidget(m_rowsPage);
    m_stack->setCurrentIndex(1);
}

void ListStateView::setSource(Fetch fetch, MakeRows makeRows)
{
    m_fetch = std::move(fetch);
    m_makeRows = std::move(makeRows);
}

void ListStateView::reload()
{
    if (!m_fetch)
        return;
    showLoading();
    detach(fetch(), "loading a list");
}

QCoro::Task<> ListStateView::fetch()
{
    const Alive alive(this);
    std::optional<std::optional<boost::json::value>> reply;
    std::optional<QString> failure;
    try {
        auto request = m_fetch();
        auto latest = m_load.run(this, std::move(request));
        reply = co_await std::move(latest);
        if (!reply)
            co_return;  // the view is gone, or a newer reload took over
    } catch (...) {
        failure = errText(std::current_exception());
    }
    if (!alive)
        co_return;
    if (failure) {
        showError(failure->isEmpty() ? QStringLiteral("Could not load") : *failure);
        co_return;
    }
    setRows(m_makeRows ? m_makeRows(reply->value_or(boost::json::value())) : std::vector<QWidget*>{});
}

void ListStateView::showLoading()
{
    // Rows that hold the keyboard stay shown while they load anew (a change made from one of them
    // reloads the list): hidden, they would hand the keyboard on to the page's Back and beyond,
    // which a screen reader would hear. The rows that come keep it (setRows).
    if (m_state == State::Rows && m_rowsPage->isAncestorOf(QApplication::focusWidget()))
        return;
    setState(State::Loading);
}

void ListStateView::setRows(std::vector<QWidget*> rows)
{
    // Where the keyboard was among the rows made before, if it was there.
    QWidget* focused = QApplication::focusWidget();
    int focusedRow = -1;
    for (size_t i = 0; focused && i < m_rows.size() && focusedRow < 0; ++i)
        if (m_rows[i] == focused || m_rows[i]->isAncestorOf(focused))
            focusedRow = int(i);
    const QString focusedName = focusedRow >= 0 ? focused->accessibleName() : QString();
    clearRows();
    m_rows = std::move(rows);
    if (m_rows.empty()) {
        showEmpty();
        if (focusedRow >= 0)
            FocusHome::restore(this);
        return;
    }
    int at = 0;
    for (size_t i = 0; i < m_rows.size(); ++i) {
        if (i > 0 && m_dividers)
            m_rowsLayout->insertWidget(at++, new Divider);
        m_rowsLayout->insertWidget(at++, m_rows[i]);
    }
    setState(State::Rows);
    if (focusedRow >= 0)
        keepKeyboard(focusedRow, focusedName);
}

void ListStateView::keepKeyboard(int row, const QString& name)
{
    // The rows made anew (a refresh, a change elsewhere) keep the person where they were: the
    // control of the same name, in the row at the same place first, else the first control of
    // the row that now stands there. Left alone, the keyboard would go with the old rows.
    row = std::min(row, int(m_rows.size()) - 1);
    // The layout shows new rows with the next turn of the event loop; the keyboard needs them now.
    for (QWidget* w : m_rows)
        if (!w->testAttribute(Qt::WA_WState_ExplicitShowHide))
            w->show();
    std::vector<QWidget*> order{m_rows[size_t(row)]};
    for (QWidget* w : m_rows)
        if (w != order.front())
            order.push_back(w);
    QWidget* target = nullptr;
    for (QWidget* w : order) {
        for (QWidget* stop : KeyboardFeel::tabStopsInLayoutOrder(w))
            if (!name.isEmpty() && stop->isEnabled() && stop->accessibleName() == name) {
                target = stop;
                break;
            }
        if (target)
            break;
    }
    if (!target)
        for (QWidget* stop : KeyboardFeel::tabStopsInLayoutOrder(order.front()))
            if (stop->isEnabled()) {
                target = stop;
                break;
            }
    if (target)
        target->setFocus(Qt::OtherFocusReason);
}

void ListStateView::showEmpty(const QString& text)
{
    m_empty->setText(text.isEmpty() ? m_emptyText : text);
    setState(State::Empty);
}

void ListStateView::showError(const QString& text)
{
    m_error->setText(text);
    m_retry->setVisible(bool(m_fetch));
    setState(State::Error);
}

void ListStateView::setEmptyText(const QString& text)
{
    m_emptyText = text;
    if (m_state == State::Empty)
        m_empty->setText(text);
}

QString ListStateView::message() const
{
    switch (m_state) {
    case State::Empty: return m_empty->text();
    case State::Error: return m_error->text();
    default: return {};
    }
}

void ListStateView::clearRows()
{
    // Everything but the closing stretch: the rows and their dividers.
    while (m_rowsLayout->count() > 1) {
        QLayoutItem* item = m_rowsLayout->takeAt(0);
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
    m_rows.clear();
}

void ListStateView::setState(State state)
{
    m_state = state;
    switch (state) {
    case State::Loading: m_stack->setCurrentIndex(0); break;
    case State::Empty: m_stack->setCurrentIndex(1); break;
    case State::Error: m_stack->setCurrentIndex(2); break;
    case State::Rows: m_stack->setCurrentIndex(3); break;
    }
    if (m_scrolling == Scrolling::Embedded)
        updateGeometry();
    emit stateChanged(state);
}
