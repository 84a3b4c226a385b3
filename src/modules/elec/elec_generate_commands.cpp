// The commands of ElecCommands that replace the electrical result as a whole.

#include "modules/architecture/architecture_commands.h"
#include "modules/elec/ai/elec_ai_client.h"
#include "modules/elec/domain/elec_cabinet_reasoner.h"
#include "modules/elec/domain/elec_device_plan.h"
#include "modules/elec/domain/elec_templates.h"
#include "modules/elec/elec_commands.h"
#include "modules/elec/elec_commands_arch.h"
#include "modules/linkage/domain/linkage_doc.h"
#include "state/app_controller.h"

#include <algorithm>

namespace kvq {

namespace {

QString ioRowsText(const ElecDoc& doc)
{
    return QString::number(elecIoRows(doc).size()) + QStringLiteral(" IO");
}

// An empty part of a proposal means that it proposes nothing there, so the current one stays; a
// proposal cannot empty a list this way.
template <class L> L proposedOr(const L& proposed, const L& current)
{
    return proposed.isEmpty() ? current : proposed;
}

} // namespace

ElecTemplate elecTemplateForDescription(const QString& description)
{
    // The match is case-sensitive and finds a word anywhere in the text: "IO" counts, "io" does
    // not.
    const auto has = [&](std::initializer_list<const char16_t*> words) {
        return std::any_of(words.begin(), words.end(),
            [&](const char16_t* w) { return description.contains(QString::fromUtf16(w)); });
    };
    // The order of the groups decides when several match: a text with both "换向" and "传感器" gives
    // forwardReverse. An empty text matches none and ends at motorStart.
    if (has({ u"正反转", u"换向" }))
        return ElecTemplate::forwardReverse;
    if (has({ u"星三角", u"降压启动" }))
        return ElecTemplate::starDelta;
    if (has({ u"传感器", u"IO", u"检测" }))
        return ElecTemplate::sensorIo;
    return ElecTemplate::motorStart;
}

void ElecCommands::useElecTemplate(ElecTemplate which)
{
    // Only the description passes from the old document into the new one, and it is read before
    // the store replaces its owner.
    _store(buildElecTemplateDoc(which, _doc().description));
    _controller.setDirty(ModuleIds::elec, true);
    // Set before the fit below, which measures the content of the current view.
    _view = ElecOutputView::topology;
    const ElecDoc& doc = _doc();
    _controller.setStatusText(QStringLiteral("已生成电气模板：") + elecEnumLabel(which) + QStringLiteral(" · ")
        + QString::number(doc.components.size()) + QStringLiteral(" 元件 / ") + ioRowsText(doc));
    elecFitFromViewport();
    _controller.notify();
}

void ElecCommands::inferElecLocal()
{
    useElecTemplate(elecTemplateForDescription(_doc().description));
}

void ElecCommands::applyElecProposal(const ElecProposal& proposal)
{
    const ElecDoc& current = _doc();
    // A proposal without a document counts as an empty one, so the current lists all stay.
    const ElecDoc& proposed = proposal.doc ? *proposal.doc : *ElecDoc::empty();
    // Asked of the proposal and not of the merged document, which also has devices when the
    // current ledger was kept. A kept ledger is not planned again; its cabinets stay unless the
    // proposal brings others.
    const bool hasDevices = !proposed.devices.isEmpty();
    // Starts from the proposal, so fields not named here, such as the components, are the
    // proposal's even when they are empty.
    ElecDocPtr doc = proposed.copyWith({
        .description = current.description,
        .devices = proposedOr(proposed.devices, current.devices),
        .mechanisms = proposedOr(proposed.mechanisms, current.mechanisms),
        // The assistant follows the page's basis: a proposed ledger is planned again with it
        // below instead of taking the built-in basis the proposal carries.
        .basis = current.basis,
        .zones = proposedOr(proposed.zones, current.zones),
        .cabinetSpecs = proposedOr(proposed.cabinetSpecs, current.cabinetSpecs),
        .rules = proposedOr(proposed.rules, current.rules),
        .pendingItems = proposedOr(proposed.pendingItems, current.pendingItems),
        .templateName = proposal.templateName,
        .confidence = proposal.confidence,
        .aiModel = proposal.model,
        .aiReason = proposal.reason,
    });
    if (hasDevices)
        doc = elecApplyDevicePlan(*doc, _controller.clock());
    // The stamp and the assistant's fields are the proposal's, whatever the plan wrote.
    _store(doc->copyWith({ .templateName = proposal.templateName,
        .confidence = proposal.confidence,
        .aiModel = proposal.model,
        .aiReason = proposal.reason,
        .generatedAt = _controller.clock().now().toMSecsSinceEpoch() }));
    _controller.setDirty(ModuleIds::elec, true);
    _view = ElecOutputView::devices;
    _selectedCabinet.reset();
    // Read again after the store: the plan may have changed the cabinets and IO rows, and current
    // belongs to the replaced document.
    const ElecDoc& stored = _doc();
    _controller.setStatusText(QStringLiteral("电气架构推理完成：") + QString::number(stored.devices.size())
        + QStringLiteral(" 设备 · ") + QString::number(stored.cabinetSpecs.size()) + QStringLiteral(" 电柜 · ")
        + ioRowsText(stored));
    elecFitFromViewport();
    _controller.notify();
}

void ElecCommands::inferElecFromLinkage()
{
    const LinkageDoc& mechanism = *_controller.project().linkage;
    // Either motors or points are enough to go on; only a mechanism with neither is refused, and
    // then nothing is stored.
    if (mechanism.motors.isEmpty() && mechanism.points.isEmpty()) {
        _controller.setStatusText(QStringLiteral("机构仿真里还没有执行器：先搭机构并添加驱动"));
        _controller.notify();
        return;
    }
    _store(buildElecFromLinkage(mechanism, _doc().description));
    _controller.setDirty(ModuleIds::elec, true);
    _view = ElecOutputView::topology;
    // The builder makes at least one motor, so a mechanism with points but no motors is reported
    // as 1 actuator, not 0.
    const qsizetype actuators = std::max<qsizetype>(1, mechanism.motors.size());
    _controller.setStatusText(QStringLiteral("已从机构仿真导入 ") + QString::number(actuators)
        + QStringLiteral(" 个执行器 · ") + ioRowsText(_doc()));
    elecFitFromViewport();
    _controller.notify();
}

void ElecCommands::loadElecCabinetDemo()
{
    ElecDocPtr doc = buildPharmaCabinetDemo(_doc().description);
    // The pointer is copied and not moved, because the selection and the status below still read
    // doc. The demo is stored as built, without running the plan.
    _store(doc);
    _controller.setDirty(ModuleIds::elec, true);
    _view = ElecOutputView::devices;
    _selectedCabinet = doc->cabinetSpecs.isEmpty() ? std::nullopt : std::optional(doc->cabinetSpecs.first().code);
    _controller.setStatusText(QStringLiteral("已载入制药车间配电柜示例：") + QString::number(doc->zones.size())
        + QStringLiteral(" 分区 / ") + QString::number(doc->cabinetSpecs.size()) + QStringLiteral(" 电柜 / ")
        + QString::number(doc->devices.size()) + QStringLiteral(" 设备"));
    elecFitFromViewport();
    _controller.notify();
}

void ElecCommands::clearElec()
{
    const ElecDoc& current = _doc();
    // Built up from an empty document instead of clearing fields one by one: whatever is not
    // copied below returns to its default, including zoom and pan. A new ElecDoc field that should
    // outlive a clear has to be copied here too.
    ElecDoc cleared;
    cleared.description = current.description;
    cleared.devices = current.devices;
    cleared.mechanisms = current.mechanisms;
    cleared.basis = current.basis;
    _store(std::make_shared<const ElecDoc>(std::move(cleared)));
    _controller.setDirty(ModuleIds::elec, true);
    _view = ElecOutputView::devices;
    _selectedCabinet.reset();
    _controller.setStatusText(QStringLiteral("已清空电气架构结果（保留设备 / 设计原则）"));
    _controller.notify();
}

void ElecCommands::insertElecIntoArchitecture()
{
    if (!_doc().hasResult()) {
        _controller.setStatusText(QStringLiteral("还没有电气架构结果"));
        _controller.notify();
        return;
    }
    // Worked out in full before any architecture state changes. The electrical document is only
    // read, so it is neither stored again nor made dirty.
    const ElecArchBlocks blocks = elecArchBlocks(_doc(), *_controller.project().arch, _controller.archViewport());
    ArchitectureCommands& architecture = _controller.architecture();
    // The new blocks are selected; the change below notifies once for both.
    architecture._setArchSelection(blocks.newShapeIds);
    // The architecture change: one undo entry, dirty, the status and a notification.
    architecture._changeArch(blocks.doc, blocks.status);
    // Switched last, once the blocks and their selection are in place; the status goes along so
    // that the switch reports the same insertion.
    _controller.setModuleId(ModuleIds::architecture, blocks.status);
}

} // namespace kvq
