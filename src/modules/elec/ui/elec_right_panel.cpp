/*
 * Builds the right-hand column of the electrical workspace as a tree of LinkNode values, read from
 * the controller's current electrical document. The output chips come first; then a document
 * without a result gets one hint, while one with a result gets its summary, the selected cabinet,
 * and previews of its IO points and cabinets. The issue list and the closing note follow in both
 * cases. Nothing is stored between calls: each call reads the document again, and the buttons made
 * here act later through the callbacks they carry.
 */
#include "modules/elec/elec_commands.h"
#include "modules/elec/ui/elec_left_panel.h"
#include "modules/elec/ui/elec_ui_parts.h"
#include "state/app_controller.h"
#include "text/number_format.h"

namespace kvq {

namespace {

// Keeps one decimal, so 12 reads "12.0 kW".
QString kw(double value)
{
    return formatFixed(value, 1) + QStringLiteral(" kW");
}

} // namespace

// Puts the level and message on one line and the suggestion under it, which is left out when empty
// so that no bare "建议：" appears. The level's colour goes into the frame only; the message keeps
// the normal text colour.
LinkNode ElecUi::_issueCard(const ElecIssue& issue) const
{
    const Tokens& t = tokens();
    const Argb color = _levelColor(issue.level);
    LinkNode first
        = linkText(QStringLiteral("[") + elecEnumLabel(issue.level) + QStringLiteral("] ") + issue.message,
            10.5, t.text, 400, 0);
    first.lineHeight = 1.35;
    QList<LinkNode> rows { first };
    if (!issue.suggestion.isEmpty())
        rows.append(_muted(QStringLiteral("建议：") + issue.suggestion, 9.5));
    LinkNode card = _card(rows);
    card.frame = linkTint(color, 0.55);
    return card;
}

LinkNode ElecUi::buildRightPanel() const
{
    ElecCommands& e = controller().elec();
    // Dereferenced without a check, so the project must hold an electrical document before this is
    // called.
    const ElecDoc& doc = *controller().project().elec;
    // Makes a callback that switches to the view v. It runs after this function has returned, so v
    // is copied into it, while e refers to the controller's own object and not to a local.
    const auto view = [&e](ElecOutputView v) { return [&e, v] { e.setElecView(v); }; };
    QList<LinkNode> col;

    col.append(_section(QStringLiteral("输出物")));
    col.append(_outputChips(QStringLiteral("outputChips")));

    // Only the parts that describe a result depend on this test. Issues are listed below either
    // way, so a document without a result can still show why.
    if (!doc.hasResult()) {
        col.append(
            keyed(_muted(QStringLiteral(
                      "还没有电气架构。填写描述后点「AI 电气推理…」，或直接用左侧模板 / 从机构仿真导入。")),
                QStringLiteral("noResult")));
    } else {
        // Fetched once and used for the count, the preview and the "… 共" line, so the three agree.
        const QList<ElecIoRow> io = elecKeptIoRows(doc);
        double power = 0;
        // Sums the cabinet records only: a document without any shows "0.0 kW", even if its
        // devices form cabinets in the preview below.
        for (const ElecCabinetSpec& cabinet : doc.cabinetSpecs)
            power += cabinet.powerKw;
        const auto yes = [](bool on) { return on ? QStringLiteral("要") : QStringLiteral("否"); };
        // These rows are present for every result; the model and the reason are added after them
        // only when filled. The confidence is a fraction turned into a percentage, so 0.85 shows
        // as 85%.
        QList<LinkNode> summary {
            _stat(QStringLiteral("设备 / 元件 / 导线"),
                QString::number(doc.devices.size()) + QStringLiteral(" / ")
                    + QString::number(doc.components.size()) + QStringLiteral(" / ")
                    + QString::number(doc.wires.size())),
            _stat(QStringLiteral("IO 点"), QString::number(io.size())),
            _stat(QStringLiteral("电气柜"), QString::number(elecCabinetCount(doc))),
            _stat(QStringLiteral("柜清单功率"), kw(power)),
            _stat(QStringLiteral("位号规则"),
                doc.basis.tagPrefix + doc.basis.tagSeparator + QStringLiteral("流水号")),
            _stat(QStringLiteral("信号隔离 / 继电器"),
                yes(doc.basis.signalIsolation) + QStringLiteral(" / ") + yes(doc.basis.interposingRelay)),
            _stat(QStringLiteral("模板"), elecTemplateLabelOf(doc.templateName)),
            _stat(QStringLiteral("置信度"), formatFixed(doc.confidence * 100, 0) + QStringLiteral("%")),
        };
        if (!doc.aiModel.isEmpty())
            summary.append(keyed(_stat(QStringLiteral("模型"), doc.aiModel), QStringLiteral("aiModel")));
        if (!doc.aiReason.isEmpty())
            summary.append(keyed(_muted(doc.aiReason, 10), QStringLiteral("aiReason")));
        col.append(_card(summary, QStringLiteral("summaryCard")));

        // The selected code is matched against the devices, not looked up among the cabinet
        // records, so a code that no device carries still gets its card, with 0 台.
        if (const std::optional<QString>& code = e.elecSelectedCabinet()) {
            const auto inside = std::count_if(doc.devices.begin(), doc.devices.end(),
                [&code](const ElecDeviceSpec& d) { return d.cabinetCode == *code; });
            col.append(keyed(_section(QStringLiteral("当前钻取柜")), QStringLiteral("drillSection")));
            col.append(_card(
                { _stat(QStringLiteral("柜号"), *code),
                    _stat(QStringLiteral("柜内设备"), QString::number(inside) + QStringLiteral(" 台")) },
                QStringLiteral("drillCard")));
            // Both buttons change the view only, so the selected cabinet stays the one shown on
            // this card.
            col.append(linkFlow({ _mini(QStringLiteral("柜内选型"), view(ElecOutputView::cabinetSelection)),
                                    _mini(QStringLiteral("柜内排布"), view(ElecOutputView::cabinetLayout)) },
                6, QStringLiteral("drillButtons")));
        }

        col.append(keyed(_section(QStringLiteral("IO 预览")), QStringLiteral("ioSection")));
        if (io.isEmpty()) {
            col.append(keyed(_muted(QStringLiteral("暂无 IO 点。")), QStringLiteral("ioNone")));
        } else {
            QList<LinkNode> rows;
            // Shows at most eight points. The explicit qsizetype lets std::min take the list size
            // and the literal 8 together.
            for (qsizetype i = 0; i < std::min<qsizetype>(io.size(), 8); ++i)
                rows.append(_stat(io[i].address + QStringLiteral(" · ") + elecIoTypeLabel(io[i].type),
                    io[i].device + u' ' + io[i].point));
            // With exactly eight points all are listed and this line is left out; with 20, eight
            // rows are followed by "共 20 点".
            if (io.size() > 8)
                rows.append(_muted(QStringLiteral("… 共 ") + QString::number(io.size())
                        + QStringLiteral(" 点，切到「IO 表」查看全部"),
                    10));
            col.append(_card(rows, QStringLiteral("ioCard")));
        }

        col.append(keyed(_section(QStringLiteral("电柜预览")), QStringLiteral("cabinetSection")));
        QList<LinkNode> cabinets;
        // Cabinet records win when there are any, and the first ten are shown with power and IO
        // total. Otherwise the groups from elecCabinets stand in, which are shown with their count
        // and IO but no power.
        if (!doc.cabinetSpecs.isEmpty()) {
            for (qsizetype i = 0; i < std::min<qsizetype>(doc.cabinetSpecs.size(), 10); ++i) {
                const ElecCabinetSpec& c = doc.cabinetSpecs[i];
                cabinets.append(_stat(c.code + QStringLiteral(" · ") + c.name,
                    kw(c.powerKw) + QStringLiteral(" · ") + QString::number(elecIoTotal(c))
                        + QStringLiteral(" IO")));
            }
        } else {
            for (const ElecCabinetSummary& g : elecCabinets(doc))
                cabinets.append(_stat(g.title + QStringLiteral(" (") + QString::number(g.count) + u')',
                    QString::number(g.ioCount) + QStringLiteral(" IO")));
        }
        col.append(_card(cabinets, QStringLiteral("cabinetCard")));
    }

    col.append(keyed(_section(QStringLiteral("问题清单")), QStringLiteral("issueSection")));
    QList<LinkNode> issues;
    for (const ElecIssue& issue : doc.issues)
        issues.append(_issueCard(issue));
    // Keeps the section from standing empty under its heading.
    if (issues.isEmpty())
        issues.append(_muted(QStringLiteral("暂无问题。")));
    col.append(linkColumn(issues, 6, QStringLiteral("issues")));

    col.append(keyed(_section(QStringLiteral("提示")), QStringLiteral("noteSection")));
    col.append(
        keyed(_muted(QStringLiteral(
                  "电气架构推理输出：IO 表、电气柜清单、拓扑图、简化拓扑图。AI 结果会再做本地校核；PID "
                  "图是单独的注册模块。")),
            QStringLiteral("note")));
    return linkColumn(col, 6, QStringLiteral("elecRight"));
}

} // namespace kvq
