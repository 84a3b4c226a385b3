#pragma once

// The electrical module's side panels, toolbar and status bar. ElecUi describes each of them from
// the controller as a tree of nodes; the bodies apply the description to the widgets they already
// have on every notification, so a refresh whose inputs did not change does nothing. The left
// panel also holds the description field, a real text editor that is never replaced while the
// panel lives. Every control runs one command of controller.elec() or one panel action.

#include "modules/elec/domain/elec_models.h"
#include "modules/module_ui.h"
#include "theme/tokens.h"
#include "ui/panel_nodes.h"

#include <QPlainTextEdit>
#include <QPointF>
#include <QStringList>
#include <QWidget>
#include <functional>

namespace kvq {

class AppController;

// The label of a document's template text; "未生成" for an empty one, an unknown one unchanged.
QString elecTemplateLabelOf(const QString& templateName);

// One entry of the export menu: its selection value, the menu text and the left panel's button.
struct ElecExportEntry {
    QString value;
    QString menuText;
    QString buttonText;
};
const QList<ElecExportEntry>& elecExportEntries();

class ElecUi {
public:
    explicit ElecUi(const ModuleUiContext& ctx);

    // The left panel in two parts: above the description field, and from the templates on.
    LinkNode buildLeftPanelTop() const;
    LinkNode buildLeftPanelBottom() const;
    LinkNode buildRightPanel() const;
    LinkNode buildToolbarCenter() const;
    // The zoom buttons of the right group; an empty row outside the canvas views.
    LinkNode buildZoomButtons() const;
    // The status bar's seven fields in order.
    QStringList statusTexts() const;

    // ---- Building blocks
    LinkNode _section(const QString& text) const;
    LinkNode _stat(const QString& label, const QString& value) const;
    LinkNode _muted(const QString& text, double size = 10.5) const;
    LinkNode _card(QList<LinkNode> rows, const QString& key = {}) const;
    LinkNode _chip(const QString& text, bool selected, std::function<void()> action) const;
    // Without an action: drawn at 45 % opacity and inert.
    LinkNode _wide(const QString& text, std::function<void()> action, bool primary = false) const;
    LinkNode _mini(const QString& text, std::function<void()> action, bool danger = false) const;
    LinkNode _toolButton(const QString& icon, const QString& text, std::function<void()> action) const;
    // Info in the accent colour, warnings in the warning colour, errors in the error colour.
    Argb _levelColor(ElecIssueLevel level) const;
    LinkNode _issueRow(const ElecIssue& issue) const;
    LinkNode _issueCard(const ElecIssue& issue) const;
    LinkNode _outputChips(const QString& key) const;

    // ---- Panel actions; the ones with dialogs run them modally over the context.
    void _addDevice() const;
    void _editBasis() const;
    void _runAi() const;
    // Runs the export of a menu value; a value outside the menu does nothing.
    void _export(const QString& value) const;
    // The canvas's middle for the zoom buttons: half the recorded size, (400, 300) before a layout.
    QPointF _center() const;
    // The action run once the tap's own event is over (it may open a dialog or replace the panel).
    std::function<void()> _later(std::function<void(const ElecUi&)> action) const;

    AppController& controller() const { return *_ctx.controller; }
    const Tokens& tokens() const { return _tok; }

private:
    const ElecDoc& _doc() const;

    ModuleUiContext _ctx;
    Tokens _tok;
};

// The free-text description of the document: every edit goes to the controller; a notification
// brings the document's text in only while the field has no keyboard focus, so typing is never
// overwritten and the cursor stays where it is.
class ElecDescriptionField : public QPlainTextEdit {
public:
    ElecDescriptionField(AppController& controller, const Tokens& tokens, QWidget* parent = nullptr);
    void sync();

private:
    void _push();
    void _fitHeight();

    AppController& _controller;
};

// A side panel body: the content described by ElecUi and refreshed in place; the left one holds
// the description field between its two parts.
class ElecPanelBody : public QWidget {
public:
    ElecPanelBody(const ModuleUiContext& ctx, bool left);
    void refresh();
    ElecDescriptionField* description() const { return _description; }
    QList<LinkItem*> parts() const { return _parts; }

private:
    ModuleUiContext _ctx;
    bool _left;
    QList<LinkItem*> _parts;
    ElecDescriptionField* _description = nullptr;
};

QWidget* buildElecSidePanel(const ModuleUiContext& ctx, bool left, bool floating);
QList<QWidget*> buildElecToolbarCenter(const ModuleUiContext& ctx);
QList<QWidget*> buildElecToolbarRight(const ModuleUiContext& ctx);
QWidget* buildElecStatusBar(const ModuleUiContext& ctx);

} // namespace kvq
