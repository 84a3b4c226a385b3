/*
 * Describes the electrical side panels as trees of LinkNode values and keeps the widgets that show
 * them up to date. ElecUi reads the current document and builds the nodes; ElecPanelBody puts them
 * into LinkItems and applies fresh ones whenever the controller reports a change. Input flows the
 * other way: node actions call the electrical commands, directly or, where a dialog or an export
 * follows, through _later. The description is a real text field between the two halves of the left
 * panel, writing each edit to the document and taking outside changes only while it lacks the
 * focus.
 */
#include "modules/elec/ui/elec_left_panel.h"

#include "ai/ai_config.h"
#include "modules/elec/ai/elec_ai_client.h"
#include "modules/elec/domain/elec_ai_context.h"
#include "modules/elec/elec_commands.h"
#include "modules/elec/ui/elec_basis_dialog.h"
#include "modules/elec/ui/elec_device_dialog.h"
#include "modules/elec/ui/elec_exports.h"
#include "modules/elec/ui/elec_pages.h"
#include "modules/elec/ui/elec_ui_parts.h"
#include "state/app_controller.h"
#include "text/number_format.h"
#include "theme/qt_theme.h"
#include "ui/controller_bridge.h"
#include "ui/dialogs/ai_config_hint.h"
#include "ui/side_panel_frame.h"
#include "ui/ui_font.h"

#include <QApplication>
#include <QFocusEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QVBoxLayout>
#include <algorithm>

namespace kvq {

namespace {

QString count(qsizetype n)
{
    return QString::number(n);
}

// The quick templates offered as chips, in display order.
const ElecTemplate templateOrder[] = { ElecTemplate::motorStart, ElecTemplate::forwardReverse,
    ElecTemplate::starDelta, ElecTemplate::sensorIo };

} // namespace

// The tests run from the specific to the general: an empty name means nothing was generated, then
// come the ElecTemplate names, then two further names with labels of their own. An unknown name is
// shown as it is, so the result panel still says something about such a document.
QString elecTemplateLabelOf(const QString& templateName)
{
    if (templateName.isEmpty())
        return QStringLiteral("未生成");
    if (const std::optional<ElecTemplate> t = elecEnumFromName<ElecTemplate>(templateName))
        return elecEnumLabel(*t);
    if (templateName == QLatin1String("linkageMotors"))
        return QStringLiteral("机构执行器导入");
    if (templateName == QLatin1String("custom"))
        return QStringLiteral("AI 自定义");
    return templateName;
}

// Each entry holds the export value, the longer menu text and the short button text. The value
// must be one that elecExportKindOf knows, otherwise the export does nothing. The list is built
// once and lives until the program ends, so callers may keep the reference.
const QList<ElecExportEntry>& elecExportEntries()
{
    static const QList<ElecExportEntry> entries = {
        { QStringLiteral("md"), QStringLiteral("导出 MD 总清单"), QStringLiteral("MD 总清单") },
        { QStringLiteral("ioMd"), QStringLiteral("导出 IO 清单 MD"), QStringLiteral("IO 清单 MD") },
        { QStringLiteral("programMd"), QStringLiteral("导出程序块 MD"), QStringLiteral("程序块 MD") },
        { QStringLiteral("wiringMd"), QStringLiteral("导出接线图 MD"), QStringLiteral("接线图 MD") },
        { QStringLiteral("installationMd"), QStringLiteral("导出安装图 MD"), QStringLiteral("安装图 MD") },
        { QStringLiteral("cabinetSelection"), QStringLiteral("导出当前柜选型 MD"),
            QStringLiteral("当前柜选型 MD") },
        { QStringLiteral("cabinetLayout"), QStringLiteral("导出当前柜排布 MD"),
            QStringLiteral("当前柜排布 MD") },
        { QStringLiteral("xls"), QStringLiteral("导出 XLS 清单"), QStringLiteral("XLS 清单") },
        { QStringLiteral("png"), QStringLiteral("导出网络拓扑 PNG"), QStringLiteral("拓扑 PNG") },
        { QStringLiteral("simplified"), QStringLiteral("导出简化拓扑 PNG"), QStringLiteral("简化拓扑 PNG") },
    };
    return entries;
}

// Takes the palette of the context, or the general one when the context brings none.
ElecUi::ElecUi(const ModuleUiContext& ctx)
    : _ctx(ctx)
    , _tok(ctx.tok ? *ctx.tok : ::kvq::tok())
{
    // The palette is a copy: the shell's may change while an action waits for its turn.
    _ctx.tok = nullptr;
}

// Looks the document up in the project on each call. Use the reference at once and do not keep it
// across a command or a dialog, since the project may hold another document afterwards. The
// controller must not be null here; buildElecSidePanel checks that before a panel is made.
const ElecDoc& ElecUi::_doc() const
{
    return *_ctx.controller->project().elec;
}

// Wraps an action for a node so that linkLater runs it and not the click itself. The dialogs, the
// exports and the insertion into the architecture diagram go this way; plain commands are called
// directly.
std::function<void()> ElecUi::_later(std::function<void(const ElecUi&)> action) const
{
    // The builder is a value: the action keeps its own copy of the context.
    return [ui = *this, action = std::move(action)] {
        // The pending action is tied to the context widget, or to the application object when
        // there is none.
        QObject* guard = ui._ctx.context ? static_cast<QObject*>(ui._ctx.context) : qApp;
        linkLater(guard, [ui, action] { action(ui); });
    };
}

// ---- Building blocks

LinkNode ElecUi::_section(const QString& text) const
{
    LinkNode n = linkText(text, 11.5, _tok.text, 700);
    n.padding = QMargins(0, 10, 0, 2);
    return n;
}

// A name and its value: side by side when short, stacked when long.
LinkNode ElecUi::_stat(const QString& label, const QString& value) const
{
    LinkNode l = linkText(label, 10.5, _tok.textDim);
    LinkNode v = linkText(value, 10.5, _tok.text, 700);
    // A long value goes under its label and wraps there, so that it never widens the panel.
    if (label.size() + value.size() > 28) {
        v.maxLines = 0;
        return linkColumn({ l, v }, 1);
    }
    // The stretching label takes the free width and so pushes the value to the right edge.
    l.stretch = 1;
    return linkRow({ l, v });
}

LinkNode ElecUi::_muted(const QString& text, double size) const
{
    LinkNode n = linkText(text, size, _tok.textMute, 400, 0);
    n.lineHeight = 1.35;
    return n;
}

LinkNode ElecUi::_card(QList<LinkNode> rows, const QString& key) const
{
    LinkNode n = linkCard(_tok, std::move(rows), key);
    n.spacing = 4;
    return n;
}

LinkNode ElecUi::_chip(const QString& text, bool selected, std::function<void()> action) const
{
    return linkChip(_tok, text, std::move(action), selected);
}

// The key is made from the caption, so two wide buttons in one column need different captions to
// have different keys.
LinkNode ElecUi::_wide(const QString& text, std::function<void()> action, bool primary) const
{
    return linkWideButton(_tok, text, std::move(action), primary, QStringLiteral("wide:") + text, 2);
}

LinkNode ElecUi::_mini(const QString& text, std::function<void()> action, bool danger) const
{
    LinkNode n = linkMini(_tok, text, std::move(action), danger);
    n.size = 10;
    return n;
}

Argb ElecUi::_levelColor(ElecIssueLevel level) const
{
    // There is no default branch, and info leaves the switch for the accent colour, so each level
    // ends in a colour.
    switch (level) {
    case ElecIssueLevel::error:
        return _tok.danger;
    case ElecIssueLevel::warning:
        return _tok.warn;
    case ElecIssueLevel::info:
        break;
    }
    return _tok.accent;
}

LinkNode ElecUi::_issueRow(const ElecIssue& issue) const
{
    const Tokens& t = _tok;
    // An empty node drawn as a dot: a radius of 3 on a 6 by 6 square makes a full circle.
    LinkNode dot;
    dot.fill = _levelColor(issue.level);
    dot.radius = 3;
    dot.width = 6;
    dot.height = 6;
    LinkNode text = linkText(issue.message, 10, t.textDim, 400, 0);
    text.lineHeight = 1.35;
    // The message takes the width left by the dot and wraps there.
    text.stretch = 1;
    LinkNode row = linkRow({ dot, text }, 6);
    row.padding = QMargins(0, 0, 0, 2);
    return row;
}

// Goes through the enumeration itself, so a new ElecOutputView value gets its chip here without
// further work; it only needs a label. The chip of the current view is drawn selected.
LinkNode ElecUi::_outputChips(const QString& key) const
{
    ElecCommands& e = controller().elec();
    QList<LinkNode> chips;
    for (const ElecOutputView view : elecEnumValues<ElecOutputView>())
        chips.append(
            _chip(elecOutputViewLabel(view), e.elecView() == view, [&e, view] { e.setElecView(view); }));
    return linkFlow(chips, 6, key);
}

// ---- The left panel

LinkNode ElecUi::buildLeftPanelTop() const
{
    const Tokens& t = _tok;
    ElecCommands& e = controller().elec();
    const ElecDoc& doc = _doc();
    const ElecDesignBasis& basis = doc.basis;
    // Makes the action that switches to a view. The inner function refers to the controller's
    // command object and not to the local e, so it stays usable after this method has returned.
    const auto view = [&e](ElecOutputView v) { return [&e, v] { e.setElecView(v); }; };
    QList<LinkNode> col;

    col.append(_section(QStringLiteral("① 设备信息")));
    col.append(_muted(QStringLiteral(
        "逐台录入设备名称 / 功能 / 类型 / 功率 / 型号 / 供应商 / 柜号。自然语言输入在「新增设备」"
        "对话框内，可用本地解析或 AI 直接生成一行。")));
    // Adding a device opens a dialog and goes through _later; renumbering and switching the page
    // act at once.
    col.append(linkFlow({ _mini(QStringLiteral("新增设备"), _later([](const ElecUi& u) { u._addDevice(); })),
                            _mini(QStringLiteral("重新流水号"), [&e] { e.renumberElecDeviceSerials(); }),
                            _mini(QStringLiteral("设备页"), view(ElecOutputView::devices)) },
        6, QStringLiteral("deviceButtons")));
    col.append(_stat(QStringLiteral("设备数量"), count(doc.devices.size())));
    col.append(_stat(QStringLiteral("位号规则"),
        basis.tagPrefix + basis.tagSeparator + QStringLiteral("流水号（空号自动接续）")));
    col.append(_wide(QStringLiteral("载入制药车间配电柜示例"), [&e] { e.loadElecCabinetDemo(); }));

    col.append(_section(QStringLiteral("② 机构 / 功能")));
    // Counts devices whose mechanism text lists several, separated by a full-width or a plain
    // semicolon: "A；B" and "A;B" count, "A" does not. This looks at the text of the device,
    // whereas the number above it counts the mechanism records.
    const auto multi = std::count_if(doc.devices.begin(), doc.devices.end(),
        [](const ElecDeviceSpec& d) { return d.mechanism.contains(u'；') || d.mechanism.contains(u';'); });
    col.append(_stat(QStringLiteral("机构数量"), count(doc.mechanisms.size())));
    col.append(_stat(QStringLiteral("多机构设备"), count(multi)));
    col.append(linkFlow({ _mini(QStringLiteral("机构 / 功能页"), view(ElecOutputView::mechanisms)),
                            _mini(QStringLiteral("展开功能"), view(ElecOutputView::mechanisms)) },
        6, QStringLiteral("mechanismButtons")));

    col.append(_section(QStringLiteral("③ 电柜分区 / 归属")));
    // A cabinet code of blanks only counts as unassigned. With 7 of 10 devices assigned the line
    // reads "7 / 10".
    const auto assigned = std::count_if(doc.devices.begin(), doc.devices.end(),
        [](const ElecDeviceSpec& d) { return !d.cabinetCode.trimmed().isEmpty(); });
    col.append(_stat(QStringLiteral("已分配 / 总数"),
        count(assigned) + QStringLiteral(" / ") + count(doc.devices.size())));
    col.append(_stat(QStringLiteral("电柜数量"), count(doc.cabinetSpecs.size())));
    col.append(
        linkFlow({ _mini(QStringLiteral("电柜分区页"), view(ElecOutputView::zones)),
                     _mini(QStringLiteral("按分区自动分柜"), [&e] { e.autoAssignElecCabinetsByZone(); }),
                     _mini(QStringLiteral("刷新柜清单 / IO"), [&e] { e.refreshElecDevicePlan(); }),
                     _mini(QStringLiteral("打开电柜清单"), view(ElecOutputView::cabinets)) },
            6, QStringLiteral("cabinetButtons")));
    // The one part of the top half that comes and goes: without a cabinet to show there is nothing
    // to drill into. The lookup is the one the per-cabinet exports use, so the code shown here is
    // also the cabinet they report on.
    if (const ElecCabinetSpec* shown = elecShownCabinet(doc, e.elecSelectedCabinet())) {
        col.append(keyed(_stat(QStringLiteral("当前钻取柜"), shown->code), QStringLiteral("drillCabinet")));
        col.append(linkFlow({ _mini(QStringLiteral("柜内选型"), view(ElecOutputView::cabinetSelection)),
                                _mini(QStringLiteral("柜内排布"), view(ElecOutputView::cabinetLayout)) },
            6, QStringLiteral("drillButtons")));
    }

    col.append(keyed(_section(QStringLiteral("④ 设计原则")), QStringLiteral("basisSection")));
    const auto needed = [](bool on) { return on ? QStringLiteral("需要") : QStringLiteral("不需要"); };
    const auto orDash = [](const QString& s) { return s.isEmpty() ? QStringLiteral("—") : s; };
    col.append(_stat(QStringLiteral("位号前缀"), basis.tagPrefix));
    col.append(_stat(QStringLiteral("信号隔离"), needed(basis.signalIsolation)));
    col.append(_stat(QStringLiteral("中间继电器"), needed(basis.interposingRelay)));
    col.append(_stat(QStringLiteral("网络"), orDash(basis.network)));
    col.append(_stat(QStringLiteral("工业总线"), orDash(basis.fieldbus)));
    col.append(_stat(QStringLiteral("变频阈值"),
        formatFixed(basis.vfdThresholdKw, 1) + QStringLiteral(" kW（自动推导）")));
    col.append(_wide(QStringLiteral("编辑设计原则（品牌 / 隔离 / 网络 / 总线）"),
        _later([](const ElecUi& u) { u._editBasis(); })));
    // This caption has to stay last, because the description field follows directly below this
    // column in ElecPanelBody.
    col.append(keyed(
        linkText(QStringLiteral("全局配置 / 规则自然语言（可选，供 AI 推理参考）"), 10, t.textMute, 400, 0),
        QStringLiteral("descriptionCaption")));
    return linkColumn(col, 6, QStringLiteral("elecLeftTop"));
}

// Builds the nodes below the description field: AI and templates, exports, output views, results
// and issues. Like the top half it reads the document afresh and changes nothing by itself.
LinkNode ElecUi::buildLeftPanelBottom() const
{
    const Tokens& t = _tok;
    ElecCommands& e = controller().elec();
    const ElecDoc& doc = _doc();
    QList<LinkNode> col;

    col.append(_section(QStringLiteral("可选：AI / 快速模板")));
    // A chip is selected when its name equals the stored template name. A result that came from
    // elsewhere, such as the AI, matches none of them and leaves all chips unselected.
    QList<LinkNode> templates;
    for (const ElecTemplate which : templateOrder)
        templates.append(_chip(elecEnumLabel(which), doc.templateName == elecEnumName(which),
            [&e, which] { e.useElecTemplate(which); }));
    col.append(linkFlow(templates, 6, QStringLiteral("templateChips")));
    col.append(_wide(QStringLiteral("从机构仿真导入执行器"), [&e] { e.inferElecFromLinkage(); }));
    // Only a notice: the AI button below stays in place and _runAi checks the configuration again
    // when it is pressed.
    if (!AiConfig::instance().configured()) {
        LinkNode warn = linkText(
            QStringLiteral("未配置 DeepSeek API：AI 推理暂不可用。设备信息 / 电柜归属 / 本地输出仍可用。"),
            10, t.warn, 400, 0);
        warn.lineHeight = 1.35;
        warn.fill = linkTint(t.warn, 0.12);
        warn.frame = linkTint(t.warn, 0.55);
        warn.radius = 8;
        warn.padding = QMargins(10, 8, 10, 8);
        // In a row the box takes the column's width and wraps its text there.
        warn.stretch = 1;
        col.append(linkRow({ warn }, 0, QStringLiteral("aiWarning")));
    }
    col.append(_wide(QStringLiteral("AI 电气推理…"), _later([](const ElecUi& u) { u._runAi(); }), true));
    col.append(linkFlow({ _mini(QStringLiteral("本地初稿"), [&e] { e.inferElecLocal(); }),
                            _mini(
                                QStringLiteral("清空结果"), [&e] { e.clearElec(); }, true) },
        6, QStringLiteral("localButtons")));

    col.append(keyed(_section(QStringLiteral("导出")), QStringLiteral("exportSection")));
    QList<LinkNode> exports;
    // The value is copied into the action, which needs nothing else from the entry when it runs
    // later.
    for (const ElecExportEntry& entry : elecExportEntries())
        exports.append(
            _mini(entry.buttonText, _later([value = entry.value](const ElecUi& u) { u._export(value); })));
    col.append(linkFlow(exports, 6, QStringLiteral("exportButtons")));

    col.append(keyed(_section(QStringLiteral("输出物")), QStringLiteral("outputSection")));
    col.append(_outputChips(QStringLiteral("outputChips")));

    col.append(keyed(_section(QStringLiteral("结果")), QStringLiteral("resultSection")));
    col.append(_stat(QStringLiteral("元件"), count(doc.components.size())));
    // Counts the rows elecKeptIoRows returns and not the raw list of the document.
    col.append(_stat(QStringLiteral("IO 点"), count(elecKeptIoRows(doc).size())));
    col.append(_stat(QStringLiteral("电气柜"), count(elecCabinetCount(doc))));
    col.append(_stat(QStringLiteral("模板"), elecTemplateLabelOf(doc.templateName)));
    // The confidence is stored as a fraction: 0.85 reads "85%".
    col.append(_stat(QStringLiteral("置信度"), formatFixed(doc.confidence * 100, 0) + QStringLiteral("%")));
    if (!doc.aiModel.isEmpty())
        col.append(keyed(_stat(QStringLiteral("模型"), doc.aiModel), QStringLiteral("aiModel")));
    // Without a result the button stays visible but gets an empty function, so there is no action
    // that could insert an empty design.
    col.append(keyed(_wide(QStringLiteral("插入到架构图"),
                         doc.hasResult() ? _later(
                             [](const ElecUi& u) { u.controller().elec().insertElecIntoArchitecture(); })
                                         : std::function<void()>(),
                         true),
        QStringLiteral("insertButton")));

    col.append(keyed(_section(QStringLiteral("问题")), QStringLiteral("issueSection")));
    QList<LinkNode> issues;
    for (const ElecIssue& issue : doc.issues)
        issues.append(_issueRow(issue));
    // An empty list gets a line of its own, so that the section does not look unfinished.
    if (issues.isEmpty())
        issues.append(_muted(QStringLiteral("暂无问题。")));
    col.append(linkColumn(issues, 4, QStringLiteral("issues")));
    return linkColumn(col, 6, QStringLiteral("elecLeftBottom"));
}

// ---- Actions

void ElecUi::_addDevice() const
{
    if (const std::optional<ElecDeviceSpec> device = askElecDevice(_ctx.context, controller(), std::nullopt))
        controller().elec().addElecDevice(*device);
}

// The dialog gets the current basis to start from. The document changes only through setElecBasis,
// once a basis comes back.
void ElecUi::_editBasis() const
{
    if (const std::optional<ElecDesignBasis> basis = askElecBasis(_ctx.context, _doc().basis))
        controller().elec().setElecBasis(*basis);
}

// Passes two checks before the dialog opens: the AI service must be configured, and the document
// must give it something to work on. The proposal is applied only when the dialog returns one.
void ElecUi::_runAi() const
{
    AppController& c = controller();
    if (!AiConfig::instance().configured()) {
        showAiConfigHint(_ctx.context);
        return;
    }
    const ElecDoc& doc = _doc();
    // One of the four is enough: a description that is not blank, a component, a device or a
    // mechanism.
    if (doc.description.trimmed().isEmpty() && doc.components.isEmpty() && doc.devices.isEmpty()
        && doc.mechanisms.isEmpty()) {
        c.setStatus(QStringLiteral("请先新增设备 / 录入机构，或从机构仿真导入执行器"));
        return;
    }
    // The context text is made from the document before the dialog opens, so the reference to the
    // document is not needed while the dialog runs or afterwards.
    if (const std::optional<ElecProposal> proposal = showElecAiDialog(_ctx.context, elecAiFullContext(doc)))
        c.elec().applyElecProposal(*proposal);
}

void ElecUi::_export(const QString& value) const
{
    // The constructor cleared the palette pointer in this context, so runElecExport takes the
    // palette from the controller at the moment of the export.
    runElecExport(_ctx, _ctx.context, value);
}

// ---- The description field

ElecDescriptionField::ElecDescriptionField(AppController& controller, const Tokens& t, QWidget* parent)
    : QPlainTextEdit(parent)
    , _controller(controller)
{
    setObjectName(QStringLiteral("elecDescription"));
    setPlaceholderText(
        QStringLiteral("用自然语言补充全局规则，例如：\n所有电机 1.5kW 以上优先变频；AI/AO 加信号隔离；DO "
                       "经中间继电器；PLC 与远程站用 PROFINET 环网；洁净区柜体 SUS304。"));
    // Tab moves on to the next control instead of putting a tab character into the text.
    setTabChangesFocus(true);
    setFont(uiFont(11));
    setStyleSheet(
        QStringLiteral("QPlainTextEdit{background:%1;color:%2;border:1px solid %3;border-radius:6px;"
                       "padding:4px;}QPlainTextEdit:focus{border-color:%4;}")
            .arg(cssColor(t.surfaceAlt), cssColor(t.text), cssColor(t.border), cssColor(t.accent)));
    // The text is set before the signal is connected; the other way round, merely opening the
    // panel would write the description back to the document.
    setPlainText(controller.project().elec->description);
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        _push();
        _fitHeight();
    });
    _fitHeight();
}

// Stores the whole text after each change. When the controller's notice then leads back to sync,
// the focus check there leaves the field alone while the user types.
void ElecDescriptionField::_push()
{
    _controller.elec().setElecDescription(toPlainText());
}

void ElecDescriptionField::sync()
{
    // While the field has the focus the user's text rules. Setting the text would move the cursor
    // to the start and drop the undo history in the middle of typing.
    if (hasFocus())
        return;
    const QString& text = _controller.project().elec->description;
    // The comparison spares an unchanged field that reset and also ends the circle: setting the
    // text triggers _push, which stores the same text, and the next sync finds both equal.
    if (toPlainText() != text)
        setPlainText(text);
}

void ElecDescriptionField::_fitHeight()
{
    // Three lines at least, growing with the text to six; further lines scroll.
    int lines = 0;
    // Counts lines as displayed, so a wrapped paragraph counts with each of its lines: paragraphs
    // of 1 and 3 lines give 4. A block that is not laid out yet may report 0 and is taken as one
    // line.
    for (QTextBlock b = document()->begin(); b.isValid(); b = b.next())
        lines += std::max(1, b.layout() ? b.layout()->lineCount() : 1);
    const int shown = std::clamp(lines, 3, 6);
    // The last 10 pixels equal the padding of 4 and the border of 1 from the style sheet, on both
    // sides. A line spacing of 15, three lines and a document margin of 4 give 45 + 8 + 10 = 63.
    // Change the style sheet and this sum together.
    const int height = fontMetrics().lineSpacing() * shown + 2 * int(document()->documentMargin()) + 10;
    if (height != this->height())
        setFixedHeight(height);
}

// ---- Bodies

ElecPanelBody::ElecPanelBody(const ModuleUiContext& ctx, bool left)
    : _ctx(ctx)
    , _left(left)
{
    setObjectName(left ? QStringLiteral("elecLeftBody") : QStringLiteral("elecRightBody"));
    // Without a context widget the body itself becomes the parent of the dialogs and the guard of
    // delayed actions.
    if (!_ctx.context)
        _ctx.context = this;
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(12, 4, 12, 16);
    outer->setSpacing(6);
    // A local builder is enough, since delayed actions carry their own copy of it.
    const ElecUi ui(_ctx);
    if (left) {
        // The order matters: refresh applies the top half to the first part and the bottom half to
        // the second.
        _parts = { new LinkItem(ui.buildLeftPanelTop()), new LinkItem(ui.buildLeftPanelBottom()) };
        _description = new ElecDescriptionField(ui.controller(), ui.tokens(), this);
        outer->addWidget(_parts[0]);
        outer->addWidget(_description);
        outer->addWidget(_parts[1]);
    } else {
        _parts = { new LinkItem(ui.buildRightPanel()) };
        outer->addWidget(_parts[0]);
    }
    outer->addStretch(1);
    followController(this, *_ctx.controller, [this] { refresh(); });
}

// Applies new nodes to the existing items instead of replacing widgets, so the description field
// keeps its focus and cursor while the parts around it change. The description field exists only
// in the left panel, which is why it is touched only in that branch.
void ElecPanelBody::refresh()
{
    const ElecUi ui(_ctx);
    if (_left) {
        _parts[0]->apply(ui.buildLeftPanelTop());
        _description->sync();
        _parts[1]->apply(ui.buildLeftPanelBottom());
    } else {
        _parts[0]->apply(ui.buildRightPanel());
    }
}

// Returns null without a controller, so the caller must be ready for no panel. Past this check the
// body and the builder rely on the controller without testing it again.
QWidget* buildElecSidePanel(const ModuleUiContext& ctx, bool left, bool floating)
{
    if (!ctx.controller)
        return nullptr;
    const Tokens& t = ctx.tok ? *ctx.tok : tok();
    SidePanelLook look { left ? QStringLiteral("elecLeftPanel") : QStringLiteral("elecRightPanel"),
        left ? QStringLiteral("电气架构 · 输入") : QStringLiteral("输出物 · 结果"),
        QStringLiteral("elecPanelTitle"), true, 16, QColor(0, 0, 0, 90), t.borderStrong };
    return new SidePanelFrame(ctx, left, floating, std::move(look), new ElecPanelBody(ctx, left));
}

} // namespace kvq
