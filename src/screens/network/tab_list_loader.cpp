#include "screens/network/tab_list_loader.h"

#include "api/lumaq_api.h"
#include "state/app_state.h"
#include "widgets/common/controls.h"
#include "widgets/common/list_state_view.h"
#include "widgets/common/text_helpers.h"

#include <stdexcept>

TabListLoader::TabListLoader(QWidget* tab, ListStateView* list, IconButton* refresh)
    : m_tab(tab), m_list(list), m_refresh(refresh)
{
}

QCoro::Task<std::optional<boost::json::array>> TabListLoader::load(AppState* state, QString path, bool listShown)
{
    m_refresh->setBusy(true);
    if (!listShown)
        m_list->showLoading();
    // The loader lives as long as its tab: after a wait, nothing of it is touched once the tab is gone.
    const QPointer<QWidget> tab = m_tab;
    std::optional<QString> failure;
    std::optional<std::optional<boost::json::value>> reply;
    try {
        auto fetch = state->api().get(path);
        reply = co_await m_load.run(tab.data(), std::move(fetch));
    } catch (...) {
        failure = failureText(std::current_exception());
    }
    if (!tab)
        co_return std::nullopt;
    if (!m_load.loading())
        m_refresh->setBusy(false);
    if (failure) {
        if (!listShown)
            m_list->showError(*failure);
        throw std::runtime_error(failure->toStdString());
    }
    if (!reply)
        co_return std::nullopt;  // a newer load is on its way
    const auto& value = *reply;
    co_return value && value->is_array() ? value->get_array() : boost::json::array();
}
