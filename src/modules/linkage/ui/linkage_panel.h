#pragma once

// The bodies of the mechanism module's side panels. Each is built once per activation of the module
// and refreshes itself in place on every controller notification: it describes its content from
// the controller and the document and applies the description to the widgets it already has, so
// a refresh whose inputs did not change does nothing and a held slider or an open prompt is never
// disturbed. Every control calls one command of controller.linkage() or opens a dialog and applies
// its result.

#include "modules/linkage/domain/linkage_doc.h"
#include "modules/module_ui.h"
#include "theme/tokens.h"
#include "ui/panel_nodes.h"

#include <QRectF>
#include <QStringList>
#include <QWidget>
#include <memory>
#include <optional>

class QScrollArea;

namespace kvq {

class AppController;
class LinkageModelTreePanel;

// What the panels need from the screen: the controller, the palette, the widget dialogs open over
// and the file chooser of the exports.
struct LinkagePanelEnv {
    AppController* controller = nullptr;
    Tokens tok;
    QWidget* context = nullptr;
    PickFileFn pickFile;

    static LinkagePanelEnv from(const ModuleUiContext& ctx);
};

// The simulation controls of the right panel's simulate tab.
struct LinkageSimulationPanel {
    AppController& controller;
    LinkNode build(const Tokens& t) const;
};

// Templates, drawing tools and the quick editors of the selected points and bars.
class LinkageLeftBody : public QWidget {
public:
    explicit LinkageLeftBody(const ModuleUiContext& ctx);
    explicit LinkageLeftBody(const LinkagePanelEnv& env);

    LinkNode build() const;
    LinkItem* content() const { return _content; }
    void refresh();

private:
    LinkNode _selectedQuick() const;
    LinkNode _pointQuick(const LinkPoint& point) const;
    LinkNode _barQuick(const LinkBar& bar, const LinkageDoc& doc) const;
    LinkNode _numBox(
        const QString& label, std::function<void(double)> onValue, double value, int width = 64) const;
    LinkNode _toolGroup(const QString& name, const QList<LinkageTool>& tools) const;

    LinkagePanelEnv _env;
    LinkItem* _content = nullptr;
    std::shared_ptr<const LinkageDoc> _shownDoc;
    QStringList _shownSelection;
    int _shownTool = -1;
};

// Seven tabs: the selection with its editors and the statistics, the model tree, the simulation,
// the constraints, the dimensions, the drives and the exports.
class LinkageRightBody : public QWidget {
public:
    enum class Tab { object, tree, simulate, constraints, dimensions, drive, export_ };

    explicit LinkageRightBody(const ModuleUiContext& ctx);
    explicit LinkageRightBody(const LinkagePanelEnv& env);
    ~LinkageRightBody() override;

    Tab tab() const { return _tab; }
    void setTab(Tab tab);
    LinkItem* tabs() const { return _tabs; }
    LinkItem* content() const { return _content; }
    // The model tree while the tree tab is shown.
    LinkageModelTreePanel* tree() const { return _tree; }
    void refresh();

private:
    LinkNode _tabRow() const;
    LinkNode _tabContent() const;
    LinkNode _objectTab() const;
    LinkNode _constraintsTab() const;
    LinkNode _dimensionsTab() const;
    LinkNode _driveTab() const;
    LinkNode _exportTab() const;
    LinkNode _motorRow(const LinkMotor& motor) const;
    LinkNode _meshRow(const LinkMesh& mesh) const;
    LinkNode _dimensionRow(const LinkDimension& dimension) const;
    LinkNode _constraintRow(const LinkConstraint& constraint) const;
    void _aiMotion() const;

    LinkagePanelEnv _env;
    Tab _tab = Tab::object;
    LinkItem* _tabs = nullptr;
    LinkItem* _content = nullptr;
    QScrollArea* _scroll = nullptr;
    LinkageModelTreePanel* _tree = nullptr;
    std::shared_ptr<const LinkageDoc> _shownDoc;
    QStringList _shownSelection;
    std::optional<QRectF> _shownRegion;
    bool _shownRunning = false;
    double _shownSpeed = -1;
    bool _stale = true;
};

} // namespace kvq
