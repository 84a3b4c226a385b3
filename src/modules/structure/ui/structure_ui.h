#pragma once

// The structure module's panels, toolbar and status bar. StructureUi describes each of them from
// the controller as a tree of nodes; the bodies below apply the description to the widgets they
// already have on every notification, so a refresh whose inputs did not change does nothing.
// Every control runs one command of controller.structure() or one panel action.

#include "modules/module_ui.h"
#include "modules/structure/domain/structure_doc.h"
#include "theme/tokens.h"
#include "ui/panel_nodes.h"

#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

namespace kvq {

class AppController;
struct StructureBruteForceOutcome;

// What the builders need from the screen: the controller, the palette and the widget dialogs
// open over.
struct StructureUiEnv {
    AppController* controller = nullptr;
    Tokens tok;
    QWidget* context = nullptr;

    static StructureUiEnv from(const ModuleUiContext& ctx);
};

class StructureUi {
public:
    explicit StructureUi(StructureUiEnv env);

    LinkNode buildLeftPanel() const;
    LinkNode buildRightPanel() const;
    LinkNode buildToolbarCenter() const;
    LinkNode buildToolbarRight() const;
    // The status bar's items in order; the last is the controller's status text.
    QStringList statusTexts() const;

    // ---- Building blocks
    LinkNode _section(const QString& text) const;
    LinkNode _stat(const QString& label, const QString& value) const;
    LinkNode _card(QList<LinkNode> rows) const;
    LinkNode _chip(const QString& text, bool selected, std::function<void()> action) const;
    LinkNode _modeChip(const QString& text, bool selected, std::function<void()> action) const;
    // No action: drawn at 45 % opacity and inert.
    LinkNode _button(const QString& text, std::function<void()> action, bool primary = false) const;
    LinkNode _mini(const QString& text, std::function<void()> action, bool danger = false) const;
    LinkNode _toolButton(const QString& icon, const QString& text, std::function<void()> action) const;
    LinkNode _toolbarMode(const QString& label, bool selected, std::function<void()> action) const;
    LinkNode _toolIcon(
        const QString& icon, const QString& tooltip, bool selected, std::function<void()> action) const;
    LinkNode _icon(const QString& icon, const QString& tooltip, std::function<void()> action) const;
    static Argb _issueColor(const Tokens& t, StructureIssueLevel level);
    LinkNode _issueRow(const StructureIssue& issue) const;
    LinkNode _issueCard(const StructureIssue& issue) const;
    LinkNode _miniSection(const QString& text) const;
    LinkNode _hint(const QString& text, double size = 10.5, Argb color = 0) const;

    // ---- Sections
    QList<LinkNode> _standardPresetSection(const StructureDoc& doc) const;
    QList<LinkNode> _fitSection() const;
    QList<LinkNode> _dofWidgets(const LinkageDoc& mechanism, const QString& prefix) const;
    QList<LinkNode> _simWidgets() const;
    QList<LinkNode> _trajectoryEditorWidgets(const StructureDoc& doc) const;
    QList<LinkNode> _shapeEditorWidgets(const StructureDoc& doc) const;

    // ---- Panel actions; the ones with dialogs run them modally over the context.
    void _runAi() const;
    void _runRefineAi() const;
    void _runRefineScore() const;
    void _runBruteForce() const;
    void _runFourier(int maxHarmonics = 256) const;
    void _maybeUnsolvable() const;
    void _attachNearest() const;
    void _insertTrajectoryPoint() const;
    void _editTrajectoryPoint() const;
    void _editShapeParams() const;
    static std::optional<QString> _firstMovablePoint(const LinkageDoc& sketch);
    // The canvas's middle for the zoom buttons: half the recorded size, (400, 300) before a layout.
    QPointF _center() const;

private:
    // The action run once the tap's own event is over (it may open a dialog or replace the panel).
    std::function<void()> _later(std::function<void(const StructureUi&)> action) const;
    LinkNode _trajectoryButtons(bool refine) const;
    LinkNode _sketchToolChips() const;
    LinkNode _presetChips() const;
    LinkNode _fixToggle(const QString& id) const;
    QList<LinkNode> _resultSummary() const;

    StructureUiEnv _env;
};

// A side panel body: its content described by StructureUi and refreshed in place.
class StructurePanelBody : public QWidget {
public:
    StructurePanelBody(const StructureUiEnv& env, bool left);
    LinkItem* content() const { return _content; }
    void refresh();

private:
    StructureUiEnv _env;
    bool _left;
    LinkItem* _content = nullptr;
};

// The toolbar's middle or right group, refreshed in place.
QWidget* buildStructureToolbarGroup(const StructureUiEnv& env, bool center);
QWidget* buildStructureStatusBar(const ModuleUiContext& ctx);

} // namespace kvq
