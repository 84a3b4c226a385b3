#pragma once

#include "model/project.h"
#include "modules/elec/domain/elec_models.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <optional>

namespace kvq {

class AppController;
class ElecRuleConfig;
struct ElecProposal;

// The electrical module's commands, reached as controller.elec(). Every change replaces the
// electrical document whole without an undo entry: dirty (never for zoom and pan), the status
// text, one notification. The one undoable command is the insertion into the architecture
// diagram, which is an architecture change.
class ElecCommands {
public:
    static constexpr double minZoom = 0.02;
    static constexpr double maxZoom = 200;
    static constexpr double maxFitZoom = 20;

    explicit ElecCommands(AppController& controller);

    // The rules file that new documents start from and that basis changes rewrite; the
    // process's own unless a test gives another.
    ElecRuleConfig& ruleConfig() const;
    void setRuleConfig(ElecRuleConfig& config) { _rules = &config; }

    // ---- Documents (the module's descriptor calls these)
    // The rules file's sample with its plan run; unsaved, dirty, history cleared.
    void newElecProject();
    // An opened document as it is: no plan is run, its zoom and pan stay.
    void loadElecDoc(ElecDocPtr doc, const QString& path);
    // Throws FileError or JsonError; the path, dirty flag and status stay as they were then.
    void saveElecAs(const QString& path);

    // ---- View state (lives as long as the controller)
    ElecOutputView elecView() const { return _view; }
    const std::optional<QString>& elecSelectedCabinet() const { return _selectedCabinet; }
    QSizeF elecViewportSize() const { return _viewportSize; }
    // The canvas records its size while it lays out, without a notification.
    void setElecViewportSize(QSizeF size) { _viewportSize = size; }

    // ---- Ledger and mechanisms
    // The common end of every device edit: plan run, dirty, the view when given, the selected
    // cabinet kept while it exists, the status, a fit and one notification.
    void setElecDevices(QList<ElecDeviceSpec> devices, const QString& status,
        std::optional<ElecOutputView> view = std::nullopt);
    void setElecMechanisms(QList<ElecMechanismSpec> mechanisms, const QString& status);
    void addElecDevice(const ElecDeviceSpec& device);
    void updateElecDevice(const ElecDeviceSpec& device);
    void deleteElecDevice(const QString& id);
    void assignElecDeviceCabinet(const QString& id, const QString& cabinetCode);
    // Both refuse an empty ledger with "设备流水账为空".
    void renumberElecDeviceSerials();
    void autoAssignElecCabinetsByZone();
    void refreshElecDevicePlan();
    void addElecMechanism(const ElecMechanismSpec& mechanism);
    void updateElecMechanism(const ElecMechanismSpec& mechanism);
    // Also drops the id from the links of every other mechanism.
    void deleteElecMechanism(const QString& id);

    // ---- Description and basis
    void setElecDescription(const QString& text);
    // Also makes the basis the default of new documents (the rules file is rewritten).
    void setElecBasis(const ElecDesignBasis& basis);

    // ---- Views, selection and viewport (never dirty)
    void setElecView(ElecOutputView view);
    void setElecSelectedCabinet(const QString& code);
    // Fits the current view's content into the recorded canvas size; stores zoom and pan without
    // status or notification. Nothing while the canvas is smaller than 20 pixels.
    void elecFitFromViewport();
    void elecZoomAt(QPointF focal, double factor);
    void setElecViewTransform(double panX, double panY, std::optional<double> zoom = std::nullopt);

    // ---- Generation and proposals
    void useElecTemplate(ElecTemplate which);
    void inferElecLocal();
    void applyElecProposal(const ElecProposal& proposal);
    void inferElecFromLinkage();
    void loadElecCabinetDemo();
    void clearElec();
    // Blocks for the cabinets (or one summary block) into the architecture diagram, as one
    // undoable architecture change; the architecture module is active afterwards.
    void insertElecIntoArchitecture();

private:
    const ElecDoc& _doc() const;
    // Stores the electrical document without an undo entry, dirty flag or notification.
    void _store(ElecDocPtr doc);
    // The selected cabinet kept while the document has a cabinet of that code, else the first.
    void _keepSelectedCabinet();

    AppController& _controller;
    ElecRuleConfig* _rules = nullptr;
    ElecOutputView _view = ElecOutputView::devices;
    std::optional<QString> _selectedCabinet;
    QSizeF _viewportSize;
};

// The area the simplified view fills: 300 by 200 per block in up to three columns, from (60, 50);
// zero high without cabinet groups.
QRectF elecSimplifiedBounds(const ElecDoc& doc);

// A device's zone once it is in `cabinet`: a zone it has (not blank) stays exactly as it is, else
// the "1Q" and digits that begin the cabinet code, else "".
QString elecZoneForCabinet(const ElecDeviceSpec& device, const QString& cabinet);

// The zone of a cabinet code (blanks around it ignored): that of the first cabinet record of the
// code that has one, else the "1Q" and digits that begin the code; none when neither gives one.
std::optional<QString> elecCabinetZone(const ElecDoc& doc, const QString& cabinet);

// A device's zone once it is moved into `cabinet`: the cabinet's zone when it has one, else as
// elecZoneForCabinet. A device stays in the zone of the cabinet that holds it.
QString elecZoneForMove(const ElecDoc& doc, const ElecDeviceSpec& device, const QString& cabinet);

// The ledger with a cabinet for every device: its own code trimmed, else the next of its zone
// ("1Q101DQQD1", "1Q101DQQD2", ...; zone "1Q000" when it has none), numbered from 1 on every
// call; zones by elecZoneForCabinet.
QList<ElecDeviceSpec> elecDevicesAssignedByZone(QList<ElecDeviceSpec> devices);

// The template a description suggests, by its first matching keyword group.
ElecTemplate elecTemplateForDescription(const QString& description);

} // namespace kvq
