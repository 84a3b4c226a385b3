// The documents, the ledger, the mechanisms, the basis and the view of ElecCommands.

#include "modules/elec/elec_commands.h"

#include "modules/elec/domain/elec_device_plan.h"
#include "modules/elec/domain/elec_rule_config.h"
#include "state/app_controller.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace kvq {

namespace {

// The zoom a document is drawn and zoomed with: a stored zoom that is not a positive finite
// number counts as 1.
double usableZoom(double zoom)
{
    // elecZoomAt divides by this value, so a stored zoom of 0, a negative one or NaN must not get
    // through.
    return std::isfinite(zoom) && zoom > 0 ? zoom : 1;
}

} // namespace

QString elecZoneForCabinet(const ElecDeviceSpec& device, const QString& cabinet)
{
    if (!device.zoneCode.trimmed().isEmpty())
        return device.zoneCode;
    // The pattern is anchored and needs at least one digit: "1Q101DQQD2" gives "1Q101", while
    // "1QA" or a code with "1Q101" further in gives "".
    static const QRegularExpression zonePrefix(QStringLiteral("^(1Q\\d+)"));
    const QRegularExpressionMatch m = zonePrefix.match(cabinet);
    return m.hasMatch() ? m.captured(1) : QString();
}

QList<ElecDeviceSpec> elecDevicesAssignedByZone(QList<ElecDeviceSpec> devices)
{
    QHash<QString, qint64> counters; // per zone, from 0 on every call
    for (ElecDeviceSpec& d : devices) {
        QString cabinet = d.cabinetCode.trimmed();
        if (cabinet.isEmpty()) {
            QString zone = d.zoneCode.trimmed();
            if (zone.isEmpty())
                zone = QStringLiteral("1Q000");
            // Only devices without a cabinet code advance a counter. Two such devices in zone
            // "1Q101" and one in "1Q102" become "1Q101DQQD1", "1Q101DQQD2" and "1Q102DQQD1".
            cabinet = zone + QStringLiteral("DQQD") + QString::number(++counters[zone]);
        }
        // The lookup reads the device's own zone first, so only a blank zone is filled from the
        // code. A device with neither zone nor cabinet ends up in "1Q000", taken from its
        // generated code.
        d.zoneCode = elecZoneForCabinet(d, cabinet);
        d.cabinetCode = cabinet;
    }
    return devices;
}

namespace {

// Works on its own copy of the list, so the stored document is not touched. Every entry with the
// record's id is replaced in place; an unknown id returns the list unchanged and adds nothing.
template <class R> QList<R> replacedById(QList<R> list, const R& record)
{
    for (R& r : list)
        if (r.id == record.id)
            r = record;
    return list;
}

template <class R> QList<R> withoutId(QList<R> list, const QString& id)
{
    list.removeIf([&](const R& r) { return r.id == id; });
    return list;
}

std::optional<QString> firstCabinet(const ElecDoc& doc)
{
    if (doc.cabinetSpecs.isEmpty())
        return std::nullopt;
    return doc.cabinetSpecs.first().code;
}

} // namespace

ElecCommands::ElecCommands(AppController& controller)
    : _controller(controller)
{
}

ElecRuleConfig& ElecCommands::ruleConfig() const
{
    return _rules ? *_rules : ElecRuleConfig::instance();
}

// The reference is into the document the project holds now. _store puts another one in its place,
// so callers ask again after storing instead of reading on through an old reference.
const ElecDoc& ElecCommands::_doc() const
{
    return *_controller.project().elec;
}

void ElecCommands::_store(ElecDocPtr doc)
{
    // The project is copied and handed back whole with one member exchanged, so the documents of
    // the other modules go through as they are.
    Project next = _controller.project();
    next.elec = std::move(doc);
    _controller.replaceProject(std::move(next));
}

void ElecCommands::_keepSelectedCabinet()
{
    // Reads the stored document, so it has to run after _store: before it, the selection would be
    // checked against the old cabinets.
    const ElecDoc& doc = _doc();
    const bool exists = _selectedCabinet
        && std::any_of(doc.cabinetSpecs.begin(), doc.cabinetSpecs.end(),
            [&](const ElecCabinetSpec& c) { return c.code == *_selectedCabinet; });
    if (!exists)
        _selectedCabinet = firstCabinet(doc);
}

// ---- Documents

void ElecCommands::newElecProject()
{
    _controller.clearHistory();
    _controller.setFilePath(ModuleIds::elec, std::nullopt);
    _view = ElecOutputView::devices;
    _selectedCabinet.reset();
    ElecDocPtr doc = ruleConfig().sampleDoc();
    // The plan runs only over a ledger that has devices; a sample without any is stored as it
    // comes.
    if (!doc->devices.isEmpty())
        doc = elecApplyDevicePlan(*doc, _controller.clock());
    _store(doc);
    _controller.setDirty(ModuleIds::elec, true);
    // Taken from the planned document, so that the selection names a cabinet the stored document
    // has.
    _selectedCabinet = firstCabinet(*doc);
    _controller.setStatusText(QStringLiteral("电气架构：已载入基础示例设备 / 机构，可直接修改或清空"));
    _controller.notify();
}

void ElecCommands::loadElecDoc(ElecDocPtr doc, const QString& path)
{
    _controller.clearHistory();
    _view = ElecOutputView::devices;
    // Has to come before the store, which moves the pointer away and leaves doc empty.
    _selectedCabinet = firstCabinet(*doc);
    _store(std::move(doc));
    _controller.setFilePath(ModuleIds::elec, path);
    _controller.setDirty(ModuleIds::elec, false);
    _controller.setStatusText(QStringLiteral("已读 ") + AppController::_baseName(path));
    _controller.notify();
}

void ElecCommands::saveElecAs(const QString& path)
{
    _controller.saveDocumentFile(ModuleIds::elec, path, _doc().encode());
}

// ---- Ledger and mechanisms

void ElecCommands::setElecDevices(
    QList<ElecDeviceSpec> devices, const QString& status, std::optional<ElecOutputView> view)
{
    // copyWith changes the named field only. The plan then runs over the new ledger before
    // anything is stored, so the document never holds new devices beside the old plan.
    const ElecDocPtr withDevices = _doc().copyWith({ .devices = std::move(devices) });
    _store(elecApplyDevicePlan(*withDevices, _controller.clock()));
    _controller.setDirty(ModuleIds::elec, true);
    if (view)
        _view = *view;
    // After the store, because it compares the selection with the cabinets of the new plan.
    _keepSelectedCabinet();
    _controller.setStatusText(status);
    // The fit measures the content of the current view, so it follows both the store and the
    // change of view. It comes before the notification, so listeners see the ledger, the status
    // and the zoom change together.
    elecFitFromViewport();
    _controller.notify();
}

void ElecCommands::setElecMechanisms(QList<ElecMechanismSpec> mechanisms, const QString& status)
{
    // Mechanisms go through the same plan as devices, but the view, the selected cabinet and the
    // zoom stay as they are.
    const ElecDocPtr withMechanisms = _doc().copyWith({ .mechanisms = std::move(mechanisms) });
    _store(elecApplyDevicePlan(*withMechanisms, _controller.clock()));
    _controller.setDirty(ModuleIds::elec, true);
    _controller.setStatusText(status);
    _controller.notify();
}

void ElecCommands::addElecDevice(const ElecDeviceSpec& device)
{
    QList<ElecDeviceSpec> devices = _doc().devices;
    devices.append(device);
    setElecDevices(std::move(devices), QStringLiteral("已添加设备 ") + device.name);
}

void ElecCommands::updateElecDevice(const ElecDeviceSpec& device)
{
    // An id that the ledger lacks changes no device, but the plan still runs and the document
    // becomes dirty.
    setElecDevices(replacedById(_doc().devices, device), QStringLiteral("已更新设备 ") + device.name);
}

void ElecCommands::deleteElecDevice(const QString& id)
{
    setElecDevices(withoutId(_doc().devices, id), QStringLiteral("已删除设备"));
}

void ElecCommands::assignElecDeviceCabinet(const QString& id, const QString& cabinetCode)
{
    QList<ElecDeviceSpec> devices = _doc().devices;
    for (ElecDeviceSpec& d : devices) {
        if (d.id != id)
            continue;
        d.zoneCode = elecZoneForCabinet(d, cabinetCode);
        d.cabinetCode = cabinetCode;
    }
    setElecDevices(std::move(devices), QStringLiteral("已调整设备归属：") + cabinetCode);
}

void ElecCommands::renumberElecDeviceSerials()
{
    const ElecDoc& doc = _doc();
    // An empty ledger only gives a message: nothing is stored and the dirty flag keeps its value.
    if (doc.devices.isEmpty()) {
        _controller.setStatusText(QStringLiteral("设备流水账为空"));
        _controller.notify();
        return;
    }
    // Both arguments are complete before the call begins, while doc still refers to the stored
    // document; inside the call that document is replaced.
    setElecDevices(elecRenumberDevices(doc.devices, doc.basis),
        QStringLiteral("已按顺序重排流水号：") + doc.basis.tagPrefix + doc.basis.tagSeparator
            + QStringLiteral("1…n"));
}

void ElecCommands::autoAssignElecCabinetsByZone()
{
    const QList<ElecDeviceSpec>& devices = _doc().devices;
    if (devices.isEmpty()) {
        _controller.setStatusText(QStringLiteral("设备流水账为空"));
        _controller.notify();
        return;
    }
    // Counts the whole ledger, including the devices that keep a cabinet code they already had.
    const qsizetype n = devices.size();
    setElecDevices(elecDevicesAssignedByZone(devices),
        QStringLiteral("已按分区自动分配 ") + QString::number(n) + QStringLiteral(" 台设备到电柜；可继续修改"),
        ElecOutputView::cabinets);
}

void ElecCommands::refreshElecDevicePlan()
{
    _store(elecApplyDevicePlan(_doc(), _controller.clock()));
    _controller.setDirty(ModuleIds::elec, true);
    _keepSelectedCabinet();
    // Fetched after the store, so the cabinets and IO rows in the status are those of the new
    // plan.
    const ElecDoc& doc = _doc();
    _controller.setStatusText(QStringLiteral("已刷新：") + QString::number(doc.cabinetSpecs.size())
        + QStringLiteral(" 面柜 / ") + QString::number(elecIoRows(doc).size()) + QStringLiteral(" IO"));
    elecFitFromViewport();
    _controller.notify();
}

void ElecCommands::addElecMechanism(const ElecMechanismSpec& mechanism)
{
    QList<ElecMechanismSpec> mechanisms = _doc().mechanisms;
    mechanisms.append(mechanism);
    setElecMechanisms(std::move(mechanisms), QStringLiteral("已添加机构 ") + mechanism.id + u' ' + mechanism.name);
}

void ElecCommands::updateElecMechanism(const ElecMechanismSpec& mechanism)
{
    setElecMechanisms(replacedById(_doc().mechanisms, mechanism),
        QStringLiteral("已更新机构 ") + mechanism.id + u' ' + mechanism.name);
}

void ElecCommands::deleteElecMechanism(const QString& id)
{
    QList<ElecMechanismSpec> mechanisms = withoutId(_doc().mechanisms, id);
    // Run over the mechanisms that remain, so that none of them links to an id that is gone;
    // removeAll also takes repeated links.
    for (ElecMechanismSpec& m : mechanisms)
        m.links.removeAll(id);
    setElecMechanisms(std::move(mechanisms), QStringLiteral("已删除机构 ") + id + QStringLiteral(" 及其联动引用"));
}

// ---- Description and basis

void ElecCommands::setElecDescription(const QString& text)
{
    // Setting the same text again must not make a document dirty or notify. A new text is stored
    // without running the plan, since only the description changes.
    if (text == _doc().description)
        return;
    _store(_doc().copyWith({ .description = text }));
    _controller.setDirty(ModuleIds::elec, true);
    _controller.notify();
}

void ElecCommands::setElecBasis(const ElecDesignBasis& basis)
{
    // The basis goes in before the plan runs, so the plan is worked out with the new one. Without
    // devices only the basis changes.
    ElecDocPtr doc = _doc().copyWith({ .basis = basis });
    if (!doc->devices.isEmpty())
        doc = elecApplyDevicePlan(*doc, _controller.clock());
    _store(std::move(doc));
    _controller.setDirty(ModuleIds::elec, true);
    QString status = QStringLiteral("已更新电气设计原则（位号 ") + basis.tagPrefix + basis.tagSeparator
        + QStringLiteral("流水号）");
    // The rules file is written after the document is stored, so a failed write cannot undo the
    // change; it only lengthens the status.
    try {
        ruleConfig().save(basis);
    } catch (const std::exception&) {
        // The document keeps the basis; only the default of new documents could not be kept.
        status += QStringLiteral("；新建文档的默认设计原则未能保存");
    }
    _controller.setStatusText(status);
    _controller.notify();
}

// ---- Views, selection and viewport

void ElecCommands::setElecView(ElecOutputView view)
{
    if (view == _view)
        return;
    _view = view;
    _controller.setStatusText(QStringLiteral("电气输出：") + elecOutputViewLabel(view));
    _controller.notify();
}

void ElecCommands::setElecSelectedCabinet(const QString& code)
{
    // With nothing selected the comparison is false for any code, so a first choice gets through.
    // The code is not looked up among the cabinets here.
    if (_selectedCabinet == code)
        return;
    _selectedCabinet = code;
    _controller.setStatusText(QStringLiteral("已钻取电柜 ") + code);
    _controller.notify();
}

void ElecCommands::elecFitFromViewport()
{
    const double w = _viewportSize.width();
    const double h = _viewportSize.height();
    // Written as a negated comparison so that a NaN size also returns.
    if (!(w >= 20) || !(h >= 20))
        return;
    const ElecDoc& doc = _doc();
    QRectF content = _view == ElecOutputView::simplified ? elecSimplifiedBounds(doc) : doc.contentBounds();
    // Nothing to fit. The simplified view without cabinet groups ends here, as its area is zero
    // high.
    if (!(content.width() > 0) || !(content.height() > 0))
        return;
    // A margin of 30 document units on each side, so width and height both grow by 60.
    content.adjust(-30, -30, 30, 30);
    // The smaller of the two ratios is taken, so that the content fits in both directions, then
    // held within the zoom limits.
    const double zoom = std::clamp(std::min(w / std::max(content.width(), 1.0), h / std::max(content.height(), 1.0)),
        minZoom, maxFitZoom);
    // Centres the scaled content, then takes off its own origin. In a 1000 by 600 canvas, one
    // simplified block at (60, 50) becomes 360 by 260 from (30, 20) with its margin: the zoom is
    // 600 / 260 = 2.31, panX about 15.4 and panY about -46.2.
    const double panX = (w - content.width() * zoom) / 2 - content.left() * zoom;
    const double panY = (h - content.height() * zoom) / 2 - content.top() * zoom;
    // Components at coordinates that are not finite give no usable fit.
    if (!std::isfinite(zoom) || !std::isfinite(panX) || !std::isfinite(panY))
        return;
    _store(doc.copyWith({ .zoom = zoom, .panX = panX, .panY = panY }));
}

void ElecCommands::elecZoomAt(QPointF focal, double factor)
{
    const ElecDoc& doc = _doc();
    const double z = usableZoom(doc.zoom);
    // Limited before the pan is worked out, so that pan and zoom belong together. At maxZoom a
    // further factor of 2 gives next equal to z, and the pan does not move.
    const double next = std::clamp(z * factor, minZoom, maxZoom);
    const QPointF pan(doc.panX, doc.panY);
    // Keeps the document point under the focal point in place. From zoom 1 and pan (0, 0),
    // doubling at (100, 50) gives pan (-100, -50), and document point (100, 50) is still drawn at
    // 100 * 2 - 100 = 100 across and 50 * 2 - 50 = 50 down.
    const QPointF p = focal - ((focal - pan) / z) * next;
    setElecViewTransform(p.x(), p.y(), next);
}

void ElecCommands::setElecViewTransform(double panX, double panY, std::optional<double> zoom)
{
    // Values that are not finite never reach the document.
    if (!std::isfinite(panX) || !std::isfinite(panY) || (zoom && !(std::isfinite(*zoom) && *zoom > 0)))
        return;
    ElecDoc::Changes changes { .panX = panX, .panY = panY };
    // An empty zoom counts as a field not given, so a plain pan keeps the stored zoom.
    changes.zoom = zoom;
    _store(_doc().copyWith(changes));
    _controller.notify();
}

QRectF elecSimplifiedBounds(const ElecDoc& doc)
{
    const qsizetype n = elecCabinets(doc).size();
    // At least one column, so the division below is never by zero. No groups give 1 column and 0
    // rows, 2 give 600 by 200, and 4 give 3 columns and 2 rows, 900 by 400.
    const qsizetype columns = n > 2 ? 3 : std::max<qsizetype>(n, 1);
    const qsizetype rows = (n + columns - 1) / columns;
    return QRectF(60, 50, 300.0 * double(columns), 200.0 * double(rows));
}

} // namespace kvq
