#pragma once

#include "modules/architecture/domain/arch_models.h"

#include <QHash>
#include <QPointF>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

namespace kvq {

class AppController;

// The colours of the architecture module: colour dots, the layer colour dialog and new layers.
inline constexpr std::array<Argb, 8> kArchPalette
    = { 0xff4cc9f0, 0xff34d399, 0xffffd166, 0xffff8a5c, 0xfff472b6, 0xffa78bfa, 0xff38bdf8, 0xff94a3b8 };

// The fill that goes with a stroke colour: the colour at alpha 0x26; none for text shapes.
Argb archTranslucentFill(Argb color, ArchShapeType type = ArchShapeType::rect);

// The shown name of a shape type ("矩形", "客户端（PC）" ...), used in status texts and cards.
QString archShapeTypeLabel(ArchShapeType type);

// The label of an alignment ("左对齐" ... "纵向均布").
QString archAlignLabel(ArchAlign align);

// An angle in degrees as the drawing aids show it: whole values without decimals (15), others in
// their shortest form (22.5).
QString archAngleText(double degrees);

// The architecture module's commands and editing state, reached as controller.architecture().
// Every change of the diagram goes through _changeArch: with an undo entry through the core's
// mutation step, or without one (dirty, status, one notification). View, tool, option and
// selection changes neither make undo entries nor mark the document changed (the grid does mark
// it). Refusals only set the status text. Every command that changes something notifies once.
class ArchitectureCommands {
public:
    static constexpr double minZoom = 0.02;
    static constexpr double maxZoom = 16;

    explicit ArchitectureCommands(AppController& controller);

    // ---- Editing state
    const ArchDocPtr& archDoc() const;
    ArchTool archTool() const { return _tool; }
    bool archOrtho() const { return _ortho; }
    bool archPolar() const { return _polar; }
    double archPolarDeg() const { return _polarDeg; }
    bool archShowRulers() const { return _showRulers; }
    bool archAutoRecognize() const { return _autoRecognize; }
    // The canvas size last recorded by the canvas; zero until it lays out.
    QSizeF archViewportSize() const { return _viewportSize; }
    bool archFitPending() const { return _fitPending; }
    // The user zoomed, panned or fitted the view since the last automatic fit.
    bool archViewTouched() const { return _viewTouched; }
    QSizeF archFittedSize() const { return _fittedSize; }
    // Raised by every batch recognition request; the canvas compares it with what it acted on.
    int archRecognizeRequest() const { return _recognizeRequest; }
    // The primary selection first.
    const QStringList& archSelectedIds() const { return _selection; }
    std::optional<QString> archSelId() const;
    // The mechanism block whose snapshot the mechanism module is editing, if any.
    std::optional<QString> linkageSourceShapeId() const;
    std::optional<QString> archFilePath() const;
    // The world point under the middle of the canvas once it has a usable size, else `fallback`.
    QPointF archCanvasCentre(QPointF fallback) const;

    // ---- Documents
    void newArchProject();
    void loadArchDoc(ArchDocPtr doc, std::optional<QString> path);
    // Writes the document as it is now: ".bak" copy, the file, the crash snapshot. Throws
    // FileError (or JsonError for a document that cannot be written); nothing changes then.
    void saveArchAs(const QString& path);
    // The one replace step of every diagram edit, other modules' insertions included.
    void _changeArch(ArchDocPtr doc, std::optional<QString> status = {}, bool undo = true);
    // The core's new and opened projects: the page fit is requested again.
    void _requestArchFit();

    // ---- Selection
    void selectArch(std::optional<QString> id, bool toggle = false);
    void selectArchIds(const QStringList& ids);
    // Replaces the selection without notifying: for an insertion whose change notifies.
    void _setArchSelection(QStringList ids) { _selection = std::move(ids); }
    // Shapes, then connectors, then ink strokes, whatever their layer.
    void selectAllArch();
    void removeArchSelection();
    void archClear();

    // ---- Elements
    // Adds or replaces one shape (undoable); a shape without a layer joins the active layer.
    void addArchShape(ArchShape shape);
    void updateArchShape(const ArchShape& shape, const QString& status);
    void updateArchConnector(const ArchConnector& connector, const QString& status);
    // A library tile: a new shape of that type in the middle of the canvas, selected alone.
    void insertArchLibraryShape(ArchShapeType type);
    // Sets the drawing colour and recolours the selected shapes.
    void setArchColor(Argb color);
    void alignArchSelection(ArchAlign align);
    // Moves the shape of that id by delta places in the drawing order.
    void moveArchZ(const ArchShape& shape, int delta);

    // ---- Layers
    void addArchLayer();
    void removeArchLayer(const QString& id);
    void updateArchLayer(const ArchLayer& layer, const QString& status);
    void setArchActiveLayer(const QString& id);
    void toggleArchLayerLocked(const QString& id);
    void toggleArchLayerVisible(const QString& id);

    // ---- Tool, drawing aids and grid
    void setArchTool(ArchTool tool);
    // Changes what is given (the size held to 4 .. 200) without an undo entry; an equal grid
    // changes nothing.
    void setArchGrid(std::optional<bool> snap, std::optional<double> size);
    void setArchRulers(bool on);
    void setArchOrtho(bool on);
    void setArchPolar(bool on);
    void setArchPolarDeg(double degrees);
    void setArchAutoRecognize(bool on);

    // ---- View
    // The canvas records its size at every layout; a fit this makes is notified by
    // afterArchLayout, which the canvas calls once its layout pass is over.
    void setArchViewport(QSizeF size);
    void afterArchLayout();
    // Centres the A0 page in the recorded canvas: zoom and pan only, no notification.
    void _archFitPageDirect();
    // Fits the visible content (the toolbar's fit).
    void archFit();
    void archZoomAt(QPointF focus, double factor);
    void archZoomBy(double factor);
    void archSetView(double panX, double panY, std::optional<double> zoom = std::nullopt);
    void _archSetViewDirect(std::optional<double> zoom, double panX, double panY);
    void archRecognizeInk();

    // ---- What the canvas stores
    void commitArchConversion(ArchShape shape, const QSet<QString>& removeIds, bool undo);
    void addArchStroke(ArchStroke stroke);
    // Shape id to world offset; one undo entry for the whole move.
    void moveArchShapes(const QHash<QString, QPointF>& deltas);
    void addArchConnector(ArchConnector connector, const QString& status);
    // The one undo entry of an eraser drag, taken at its start.
    void beginArchErase();
    // Removes those of the ids that name an element, without undo entry or status; their number.
    int eraseArchIds(const QStringList& ids);

    // ---- Mechanism blocks
    void openLinkageFromShape(const QString& id);
    void insertLinkageIntoArchitecture();
    void updateArchMechanismShape(const QString& id);

private:
    void _install(ArchDocPtr doc);
    void _say(const QString& status);
    void _setFlag(bool& flag, bool on, const QString& status);
    // What new, opened and cleared documents reset: selection, block link and view bookkeeping.
    void _resetArchDocState();
    // Drops the link of the mechanism module to a block that the document no longer holds.
    void _forgetLostBlock(const ArchDoc& doc);
    // The document framing the A0 page in the recorded canvas; as it is before a usable size.
    ArchDocPtr _withPageFit(ArchDocPtr doc) const;

    AppController& _c;
    ArchTool _tool = ArchTool::select;
    bool _ortho = false;
    bool _polar = false;
    double _polarDeg = 15;
    bool _showRulers = true;
    bool _autoRecognize = true;
    QSizeF _viewportSize;
    bool _fitPending = true;
    bool _viewTouched = false;
    QSizeF _fittedSize;
    bool _fitNotifyPending = false;
    int _recognizeRequest = 0;
    QStringList _selection;
};

} // namespace kvq
