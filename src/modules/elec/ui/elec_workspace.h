#pragma once

// The electrical workspace: a row of fifteen output-view tabs over the page of the current view.
// Pages are built the first time their view is shown and refresh in place afterwards.

#include "modules/elec/ui/elec_pages.h"

#include <QHash>
#include <QWidget>

class QScrollArea;
class QStackedWidget;

namespace kvq {

class ElecCanvas;

class ElecWorkspace : public QWidget {
public:
    ElecWorkspace(AppController& controller, const Tokens& tokens, QWidget* context, QWidget* parent = nullptr);

    // Shows the current view's page, refreshed.
    void refresh();
    // The page shown for a view, once it has been built.
    QWidget* page(ElecOutputView view) const { return _pages.value(static_cast<int>(view)); }

private:
    QWidget* _buildTabs();
    QWidget* _buildPage(ElecOutputView view);

    ElecPageContext _ctx;
    QHash<int, QWidget*> _pages; // by view; the topology and simplified views share their canvas
    QList<QWidget*> _tabs;
    QScrollArea* _tabBar = nullptr;
    QStackedWidget* _stack;
};

} // namespace kvq
