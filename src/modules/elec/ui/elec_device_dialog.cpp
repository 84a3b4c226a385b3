/*
 * Edits one device in a form and hands back a complete ElecDeviceSpec when it is saved. Text lives
 * in the input widgets, while kind, drive mode, functions and the busy flag live in members that
 * _refresh() copies into the widgets. _preview() gathers both into a spec, which serves the live
 * inference text as well as the save. Fields can also be filled from a description, by the local
 * parser or by an AI request, and both paths go through _fillFrom(). _submit() validates before
 * accepting, and done() drops a request that is still running.
 */
#include "modules/elec/ui/elec_device_dialog.h"

#include "ai/ai_config.h"
#include "ai/http_transport.h"
#include "modules/elec/ai/elec_ai_client.h"
#include "modules/elec/domain/elec_device_parser.h"
#include "modules/elec/elec_commands.h"
#include "modules/elec/ui/elec_ui_parts.h"
#include "state/app_controller.h"
#include "state/timing.h"
#include "text/number_format.h"
#include "theme/qt_theme.h"
#include "ui/dialogs/ai_config_hint.h"
#include "ui/flow_layout.h"
#include "ui/icons.h"
#include "ui/ui_font.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>

namespace kvq {

namespace {

// The height limits follow the font's line spacing: with a spacing of 16, limits of 2 and 4 lines
// give 46 and 78 pixels. Between them the layout decides, and longer text scrolls.
QPlainTextEdit* multiLine(const QString& objectName, const QString& hint, int minLines, int maxLines)
{
    auto* edit = new QPlainTextEdit;
    edit->setObjectName(objectName);
    edit->setPlaceholderText(hint);
    const int line = edit->fontMetrics().lineSpacing();
    edit->setMinimumHeight(line * minLines + 14);
    edit->setMaximumHeight(line * maxLines + 14);
    return edit;
}

// A card with a title and a subtitle; the returned layout takes the card's content.
QVBoxLayout* card(QVBoxLayout* into, const QString& title, const QString& subtitle, const Tokens& t)
{
    QFrame* frame = elecBox(QStringLiteral("elecDeviceCard"), t.surface, t.border, 10);
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(8);
    column->addWidget(elecLabel(title, 13, 700, t.text));
    QLabel* sub = elecLabel(subtitle, 10.5, 400, t.textMute);
    sub->setWordWrap(true);
    column->addWidget(sub);
    into->addWidget(frame);
    return column;
}

// The preview reads quantity and power leniently while they are typed: a text that is not a whole
// number is 1 piece, one that is not a finite number is 0 kW. Saving refuses them (numberProblem).
qint64 readQuantity(const QString& text)
{
    // A sign is allowed, so "-3" previews as -3, while "2.5" gives 1. Digits that overflow 64 bits
    // match the pattern but fail the conversion, which also gives 1.
    static const QRegularExpression integer(QStringLiteral("^[+-]?\\d+$"));
    const QString t = text.trimmed();
    if (!integer.match(t).hasMatch())
        return 1;
    bool ok = false;
    const qint64 value = t.toLongLong(&ok);
    return ok ? value : 1;
}

double readPower(const QString& text)
{
    return parseUserNumber(text.trimmed()).value_or(0);
}

// What the save refuses in the quantity and power fields: a quantity is a whole number of 1 or
// more; a power, when given, a finite number of 0 or more.
std::optional<QString> numberProblem(const QString& quantity, const QString& power)
{
    // A minus sign already fails this pattern. "0" passes it and is refused by the n >= 1 test,
    // and a number too large for 64 bits is refused because the conversion clears ok.
    static const QRegularExpression integer(QStringLiteral("^[+]?\\d+$"));
    const QString q = quantity.trimmed();
    bool ok = integer.match(q).hasMatch();
    if (ok) {
        const qint64 n = q.toLongLong(&ok);
        ok = ok && n >= 1;
    }
    if (!ok)
        return QStringLiteral("数量须为 1 以上的整数：") + q;
    const QString p = power.trimmed();
    if (p.isEmpty())
        return std::nullopt;
    const std::optional<double> kw = parseUserNumber(p);
    // Written as a negated >= so that a value that compares false with everything, such as NaN, is
    // refused too; a plain < 0 test would let it through.
    if (!kw || !(*kw >= 0))
        return QStringLiteral("功率须为 0 以上的数值（kW）：") + p;
    return std::nullopt;
}

// Zero power becomes an empty field, which numberProblem accepts and readPower turns back into 0,
// so an unknown power survives opening and saving.
QString powerText(double kw)
{
    return kw != 0 ? formatFixed(kw, 2) : QString();
}

const Clock& systemClock()
{
    // The static clock lives until the program ends, so a request that still refers to it after
    // _parseAi has returned does not dangle.
    static const SystemClock clock;
    return clock;
}

} // namespace

// The content is built first because the rest of the constructor writes into its widgets. Filling
// name, function, quantity or power already triggers _refresh() through textChanged, with kind and
// functions not yet taken over; the final _refresh() shows the complete state.
ElecDeviceDialog::ElecDeviceDialog(
    QWidget* context, AppController& controller, std::optional<ElecDeviceSpec> existing, AiConfig& config)
    : AppDialog(context)
    , _controller(controller)
    , _existing(std::move(existing))
    , _config(config)
    , _transport(&defaultHttpTransport())
    , _host(QString::fromLatin1(ElecAiClient::defaultHost))
{
    // Set before _buildContent, which copies windowTitle() into the heading label once; a title
    // set later would not appear there.
    setWindowTitle(_existing ? QStringLiteral("编辑设备 / 机构") : QStringLiteral("新增设备 / 机构"));
    layout()->setContentsMargins(0, 0, 0, 0);
    body()->addWidget(_buildContent(context));

    const ElecDesignBasis& basis = _basis();
    if (_existing) {
        const ElecDeviceSpec& d = *_existing;
        _name->setText(d.name);
        _function->setText(d.function);
        _mechanism->setText(d.mechanism);
        _serial->setText(d.serial);
        _quantity->setText(QString::number(d.quantity));
        _power->setText(powerText(d.powerKw));
        _voltage->setText(d.voltage);
        _current->setText(d.current);
        _model->setText(d.model);
        _supplier->setText(d.supplier);
        _position->setText(d.position);
        _note->setPlainText(d.note);
        _cabinet->setText(d.cabinetCode);
        _brand->setText(d.brand);
        _network->setText(d.network);
        _fieldbus->setText(d.fieldbus);
        _kind = d.kind;
        _driveMode = d.driveMode;
        // The list is kept free of duplicates here, in _fillFrom and in the chip handler, so each
        // kind is listed once in the spec that _preview() builds.
        for (ElecFunctionKind f : d.functions)
            if (!_functions.contains(f))
                _functions.append(f);
        _isolation->setChecked(d.signalIsolation);
        _relay->setChecked(d.interposingRelay);
    } else {
        // A new device starts from the project's design basis, so these fields hold real values
        // that can be overridden and are saved with the device, not just placeholder hints.
        _quantity->setText(QStringLiteral("1"));
        _brand->setText(basis.brand);
        _network->setText(basis.network);
        _fieldbus->setText(basis.fieldbus);
        _isolation->setChecked(basis.signalIsolation);
        _relay->setChecked(basis.interposingRelay);
    }
    _refresh();
}

ElecDeviceDialog::~ElecDeviceDialog() = default;

// Affects requests started afterwards; one already running keeps what it was given. The transport
// is held by pointer and not owned, so it has to outlive the dialog's use of it.
void ElecDeviceDialog::setService(HttpTransport& transport, const QUrl& host)
{
    _transport = &transport;
    _host = host;
}

const ElecDesignBasis& ElecDeviceDialog::_basis() const
{
    // Looked up on each call so that the preview follows the project's present document. The
    // reference points into that document, so use it at once and do not keep it across a change to
    // the project.
    return _controller.project().elec->basis;
}

// Creates the widgets that the other methods write to and read from. The textChanged connections
// come at the end because _refresh() touches the combo boxes, chips, preview labels and switches,
// which must exist before the first signal can reach it.
QWidget* ElecDeviceDialog::_buildContent(QWidget* context)
{
    const Tokens& t = tok();
    auto* frame = new QWidget;
    frame->setObjectName(QStringLiteral("elecDeviceDialogContent"));
    auto* outer = new QVBoxLayout(frame);
    outer->setContentsMargins(20, 16, 20, 14);
    outer->setSpacing(10);

    // Header.
    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    auto* icon = new QLabel;
    icon->setPixmap(materialPixmap(QStringLiteral("electrical_services"), qcolor(t.accent), 24));
    header->addWidget(icon);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    QLabel* title = elecLabel(windowTitle(), 16, 700, t.text);
    title->setObjectName(QStringLiteral("dialogTitle"));
    titles->addWidget(title);
    titles->addWidget(
        elecLabel(QStringLiteral("自然语言 → 设备 → 机构 / 功能 → IO 推理"), 11, 400, t.textMute));
    header->addLayout(titles, 1);
    header->addWidget(
        elecIconButton(QStringLiteral("close"), QStringLiteral("关闭"), t.textDim, [this] { reject(); }));
    outer->addLayout(header);

    auto* content = new QWidget;
    auto* cards = new QVBoxLayout(content);
    cards->setContentsMargins(0, 0, 6, 0);
    cards->setSpacing(10);

    // Quick entry.
    QVBoxLayout* quick = card(cards, QStringLiteral("自然语言快速录入"),
        QStringLiteral("直接描述设备；可本地解析，也可让 AI 直接生成一行设备数据"), t);
    _natural = multiLine(QStringLiteral("elecDeviceNatural"),
        QStringLiteral(
            "例如：原料提升机，提升上料，电机 4kW 380V，需要变频、位置反馈和 PN 通讯，型号 Y2-112M-4，"
            "供应商 西门子，柜号 1Q101DQQD1"),
        2, 4);
    quick->addWidget(elecLabelled(QStringLiteral("自然语言描述"), _natural, t));
    auto* quickButtons = new QHBoxLayout;
    quickButtons->setSpacing(8);
    quickButtons->addWidget(elecOutlinedButton(QStringLiteral("本地解析到字段"),
        QStringLiteral("auto_fix_high"), t, [this] { _parseNatural(false); }));
    _aiButton = elecOutlinedButton(
        QStringLiteral("AI 解析并填表"), QStringLiteral("auto_awesome"), t, [this] { _parseAi(); });
    _aiButton->setObjectName(QStringLiteral("elecDeviceAi"));
    quickButtons->addWidget(_aiButton);
    quickButtons->addWidget(
        elecOutlinedButton(QStringLiteral("清空描述"), QStringLiteral("clear"), t, [this] {
            _natural->clear();
            _setResultLine(std::nullopt);
            _setMessage(std::nullopt);
        }));
    quickButtons->addStretch(1);
    quick->addLayout(quickButtons);
    _resultLine = elecLabel(QString(), 11, 600, t.ok);
    _resultLine->setObjectName(QStringLiteral("elecDeviceResultLine"));
    _resultLine->setWordWrap(true);
    _resultLine->hide();
    quick->addWidget(_resultLine);

    // Basic information.
    QVBoxLayout* basic
        = card(cards, QStringLiteral("基本设备信息"), QStringLiteral("设备 / 机构名称、类型与所属机构"), t);
    auto* row1 = new QHBoxLayout;
    _name = elecField(QStringLiteral("elecDeviceName"), QStringLiteral("例如 原料提升机"));
    _serial = elecField(QStringLiteral("elecDeviceSerial"), QStringLiteral("留空自动接续"));
    row1->addWidget(elecLabelled(QStringLiteral("设备名称"), _name, t), 2);
    row1->addWidget(elecLabelled(QStringLiteral("流水号"), _serial, t), 1);
    basic->addLayout(row1);
    auto* row2 = new QHBoxLayout;
    _kindBox = new QComboBox;
    _kindBox->setObjectName(QStringLiteral("elecDeviceKind"));
    // The enum value is stored as item data, and _refresh() finds the row by that value, so the
    // order of the rows need not match the enum's numbers.
    for (ElecDeviceKind k : elecEnumValues<ElecDeviceKind>())
        _kindBox->addItem(elecDeviceKindLabel(k), static_cast<int>(k));
    // activated is emitted for a choice made by the user, not for setCurrentIndex. With
    // currentIndexChanged, the _refresh() that selects the row would call this handler again.
    connect(_kindBox, &QComboBox::activated, this, [this](int index) {
        _kind = static_cast<ElecDeviceKind>(_kindBox->itemData(index).toInt());
        _refresh();
    });
    _driveBox = new QComboBox;
    _driveBox->setObjectName(QStringLiteral("elecDeviceDrive"));
    for (ElecDriveMode m : elecEnumValues<ElecDriveMode>())
        _driveBox->addItem(elecDriveModeLabel(m), static_cast<int>(m));
    connect(_driveBox, &QComboBox::activated, this, [this](int index) {
        _driveMode = static_cast<ElecDriveMode>(_driveBox->itemData(index).toInt());
        _refresh();
    });
    _quantity = elecField(QStringLiteral("elecDeviceQuantity"));
    _quantity->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    row2->addWidget(elecLabelled(QStringLiteral("设备大类"), _kindBox, t), 2);
    row2->addWidget(elecLabelled(QStringLiteral("驱动方式"), _driveBox, t), 2);
    row2->addWidget(elecLabelled(QStringLiteral("数量"), _quantity, t), 1);
    basic->addLayout(row2);
    auto* row3 = new QHBoxLayout;
    _function = elecField(
        QStringLiteral("elecDeviceFunction"), QStringLiteral("提升 / 输送 / 夹紧 / 加热 / 检测…"));
    _mechanism = elecField(QStringLiteral("elecDeviceMechanism"), QStringLiteral("提升卷扬；行走小车"));
    row3->addWidget(elecLabelled(QStringLiteral("功能描述"), _function, t), 1);
    row3->addWidget(elecLabelled(QStringLiteral("所属机构（多个用；分隔）"), _mechanism, t), 1);
    basic->addLayout(row3);

    // Drive and electrical data, with the preview of what is derived.
    QVBoxLayout* drive = card(cards, QStringLiteral("驱动与电气特性"),
        QStringLiteral("只填设备本身参数；驱动推导和 IO 由软件完成"), t);
    auto* row4 = new QHBoxLayout;
    _power = elecField(QStringLiteral("elecDevicePower"));
    _power->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    _voltage = elecField(QStringLiteral("elecDeviceVoltage"));
    _current = elecField(QStringLiteral("elecDeviceCurrent"));
    _model = elecField(QStringLiteral("elecDeviceModel"), QStringLiteral("例如 Y2-112M-4 / S7-1200"));
    row4->addWidget(elecLabelled(QStringLiteral("功率 (kW)"), _power, t), 1);
    row4->addWidget(elecLabelled(QStringLiteral("电压"), _voltage, t), 1);
    row4->addWidget(elecLabelled(QStringLiteral("电流"), _current, t), 1);
    row4->addWidget(elecLabelled(QStringLiteral("型号 / 规格"), _model, t), 2);
    drive->addLayout(row4);
    _supplier = elecField(
        QStringLiteral("elecDeviceSupplier"), QStringLiteral("例如 西门子 / 施耐德 / 本地成套厂"));
    drive->addWidget(elecLabelled(QStringLiteral("供应商 / 厂家"), _supplier, t));
    QFrame* preview = elecBox(QStringLiteral("elecDevicePreview"), withOpacity(t.ok, 0.08).rgba(), t.ok, 8);
    auto* previewColumn = new QVBoxLayout(preview);
    previewColumn->setContentsMargins(12, 8, 12, 8);
    previewColumn->setSpacing(4);
    previewColumn->addWidget(elecLabel(QStringLiteral("推理结果（可改驱动方式覆盖）"), 11.5, 700, t.ok));
    _driveText = elecLabel(QString(), 11, 400, t.ok);
    _driveText->setObjectName(QStringLiteral("elecDevicePreviewDrive"));
    _driveText->setWordWrap(true);
    previewColumn->addWidget(_driveText);
    _ioText = elecLabel(QString(), 11, 400, t.ok);
    _ioText->setObjectName(QStringLiteral("elecDevicePreviewIo"));
    _ioText->setWordWrap(true);
    previewColumn->addWidget(_ioText);
    drive->addWidget(preview);

    // Functions.
    QVBoxLayout* functions = card(cards, QStringLiteral("功能展开"),
        QStringLiteral("勾选设备包含的运动、反馈、通讯、加热、冷却、磁场、感应、传感器等"), t);
    auto* chipBox = new QWidget;
    auto* chipFlow = new WrapLayout(chipBox, 6);
    for (ElecFunctionKind f : elecEnumValues<ElecFunctionKind>()) {
        QPushButton* chip = elecChip(elecFunctionKindLabel(f), true);
        chip->setProperty("functionKind", static_cast<int>(f));
        // clicked, unlike toggled, is not emitted by setChecked, so _refresh() can set the chips
        // from _functions without coming back here. The list is the source of truth and the chip
        // only shows it.
        connect(chip, &QPushButton::clicked, this, [this, f](bool on) {
            if (on && !_functions.contains(f))
                _functions.append(f);
            else if (!on)
                _functions.removeAll(f);
            _refresh();
        });
        _functionChips.append(chip);
        chipFlow->addWidget(chip);
    }
    functions->addWidget(chipBox);

    // Cabinet and overrides of the design basis.
    QVBoxLayout* owner = card(
        cards, QStringLiteral("归属与原则覆盖"), QStringLiteral("柜号 / 位置号 / 品牌 / 隔离 / 网络"), t);
    auto* row5 = new QHBoxLayout;
    _cabinet = elecField(QStringLiteral("elecDeviceCabinet"), QStringLiteral("例如 1Q101DQQD1"));
    _position = elecField(QStringLiteral("elecDevicePosition"), QStringLiteral("例如 二层平台 / 3#位"));
    row5->addWidget(elecLabelled(QStringLiteral("电柜归属（柜号）"), _cabinet, t), 1);
    row5->addWidget(elecLabelled(QStringLiteral("位置号 / 安装位置"), _position, t), 1);
    owner->addLayout(row5);
    // The chips are a shortcut for typing a cabinet code and are built once, from the cabinets
    // known when the dialog opens. Without cabinets the row is left out, and the field still takes
    // free text.
    const QList<ElecCabinetSpec>& cabinets = _controller.project().elec->cabinetSpecs;
    if (!cabinets.isEmpty()) {
        auto* cabinetBox = new QWidget;
        cabinetBox->setObjectName(QStringLiteral("elecDeviceCabinetChips"));
        auto* cabinetFlow = new WrapLayout(cabinetBox, 6);
        for (const ElecCabinetSpec& c : cabinets) {
            QPushButton* chip = elecChip(c.code, false);
            // The code is captured by value because the loop's reference into the project's list
            // may no longer be valid when the chip is clicked.
            connect(chip, &QPushButton::clicked, this, [this, code = c.code] { _cabinet->setText(code); });
            cabinetFlow->addWidget(chip);
        }
        owner->addWidget(cabinetBox);
    }
    auto* row6 = new QHBoxLayout;
    _brand = elecField(QStringLiteral("elecDeviceBrand"));
    _network = elecField(QStringLiteral("elecDeviceNetwork"));
    _fieldbus = elecField(QStringLiteral("elecDeviceFieldbus"));
    row6->addWidget(elecLabelled(QStringLiteral("品牌要求"), _brand, t), 1);
    row6->addWidget(elecLabelled(QStringLiteral("网络形式"), _network, t), 1);
    row6->addWidget(elecLabelled(QStringLiteral("现场总线"), _fieldbus, t), 1);
    owner->addLayout(row6);
    auto* switches = new QHBoxLayout;
    _isolation = new QCheckBox(QStringLiteral("信号隔离"));
    _relay = new QCheckBox(QStringLiteral("中间继电器"));
    for (QCheckBox* box : { _isolation, _relay }) {
        // toggled also fires when the constructor calls setChecked, which is harmless because the
        // content is complete by then. _refresh() reads these two boxes but does not set them, so
        // there is no loop.
        connect(box, &QCheckBox::toggled, this, [this] { _refresh(); });
        switches->addWidget(box);
    }
    switches->addStretch(1);
    owner->addLayout(switches);

    // Note.
    QVBoxLayout* notes = card(cards, QStringLiteral("备注"), QStringLiteral("特殊工艺 / 联锁 / 待给项"), t);
    _note = multiLine(QStringLiteral("elecDeviceNote"),
        QStringLiteral("例如：与提升机联锁；启动前要求冷却水流量正常"), 2, 4);
    notes->addWidget(elecLabelled(QStringLiteral("备注"), _note, t));
    cards->addStretch(1);
    // Only the cards go into the scroll area. The message line and the buttons are added to the
    // outer layout, so a validation message stays in view wherever the user has scrolled.
    outer->addWidget(elecScroll(content), 1);

    _message = elecLabel(QString(), 11.5, 600, t.danger);
    _message->setObjectName(QStringLiteral("elecDeviceMessage"));
    _message->setWordWrap(true);
    _message->hide();
    outer->addWidget(_message);

    auto* footer = new QHBoxLayout;
    footer->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("取消"));
    // Push buttons in a QDialog are auto-default, so Enter in a line edit could press one of them.
    // Turning this off here and on the save button keeps Enter from cancelling or saving
    // half-typed data.
    cancel->setAutoDefault(false);
    setRole(cancel, "text");
    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
    footer->addWidget(cancel);
    auto* save = new QPushButton(QStringLiteral("保存设备"));
    save->setAutoDefault(false);
    save->setIcon(materialIcon(QStringLiteral("check"), qcolor(t.onAccent), 16));
    setRole(save, "filled");
    connect(save, &QPushButton::clicked, this, [this] { _submit(); });
    footer->addWidget(save);
    outer->addLayout(footer);

    // Typed power, quantity and name texts show in the preview as they are typed.
    for (QLineEdit* edit : { _name, _function, _quantity, _power })
        connect(edit, &QLineEdit::textChanged, this, [this] { _refresh(); });

    // The size is worked out once, from the window behind the dialog. A 1280 by 800 window gives
    // 840 by 752: the width hits its upper limit and the height is 800 - 48. A tiny window still
    // gets 320 by 360.
    const QSize window = context ? context->window()->size() : QSize(1280, 800);
    frame->setFixedSize(
        std::clamp(window.width() - 48, 320, 840), std::clamp(window.height() - 48, 360, 760));
    return frame;
}

// Builds the spec from the form as it stands, without validating. _submit() saves this same spec,
// so a field added to the form has to be copied here or it is lost on saving.
ElecDeviceSpec ElecDeviceDialog::_preview() const
{
    ElecDeviceSpec d;
    // The fixed id stands in while a new device is being edited; _submit() replaces it before the
    // device is returned. An existing device keeps its id and tag, which have no field in the
    // form.
    d.id = _existing ? _existing->id : QStringLiteral("preview");
    d.name = _name->text();
    d.serial = _serial->text();
    d.function = _function->text();
    d.mechanism = _mechanism->text();
    d.voltage = _voltage->text();
    d.current = _current->text();
    d.model = _model->text();
    d.supplier = _supplier->text();
    d.position = _position->text();
    d.brand = _brand->text();
    d.network = _network->text();
    d.fieldbus = _fieldbus->text();
    d.note = _note->toPlainText();
    d.cabinetCode = _cabinet->text();
    d.tag = _existing ? _existing->tag : QString();
    // The stored zone is kept as long as the cabinet code is unchanged, so editing other fields
    // does not reassign it.
    d.zoneCode = _existing ? _existing->zoneCode : QString();
    // A device moved into a cabinet takes the cabinet's zone.
    if (!_existing || d.cabinetCode != _existing->cabinetCode)
        d.zoneCode = elecZoneForMove(*_controller.project().elec, d, d.cabinetCode);
    d.kind = _kind;
    d.driveMode = _driveMode;
    d.functions = _functions;
    // While typing, these lenient readings let the preview work with unfinished text. On saving,
    // numberProblem has already run, so the substitute values cannot hide a refused entry.
    d.quantity = readQuantity(_quantity->text());
    d.powerKw = readPower(_power->text());
    d.drive = elecDeviceKindLabel(_kind);
    // Stored counts are cleared even for an existing device. The counts in the preview come from
    // elecDeviceIoCounts, which derives them from the device and the basis.
    d.ioDi = d.ioDo = d.ioAi = d.ioAo = 0;
    d.signalIsolation = _isolation->isChecked();
    d.interposingRelay = _relay->isChecked();
    return d;
}

// Copies the members into the widgets, then recomputes the inference text. It has to run after a
// change to _kind, _driveMode, _functions or _busy, and it may be called repeatedly because it
// changes none of them.
void ElecDeviceDialog::_refresh()
{
    _kindBox->setCurrentIndex(_kindBox->findData(static_cast<int>(_kind)));
    _driveBox->setCurrentIndex(_driveBox->findData(static_cast<int>(_driveMode)));
    for (QPushButton* chip : std::as_const(_functionChips))
        chip->setChecked(
            _functions.contains(static_cast<ElecFunctionKind>(chip->property("functionKind").toInt())));

    _aiButton->setEnabled(!_busy);
    const Tokens& t = tok();
    _aiButton->setIcon(materialIcon(
        _busy ? QStringLiteral("hourglass_top") : QStringLiteral("auto_awesome"), qcolor(t.accent), 16));

    const ElecDeviceSpec device = _preview();
    const ElecDesignBasis& basis = _basis();
    // Both texts are computed from the same spec and basis, so the drive text and the IO counts
    // describe the same state of the form.
    _driveText->setText(elecInferredDriveText(device, basis));
    const ElecIoCounts io = elecDeviceIoCounts(device, basis);
    _ioText->setText(QStringLiteral("IO：DI ") + QString::number(io.di) + QStringLiteral(" · DO ")
        + QString::number(io.dout) + QStringLiteral(" · AI ") + QString::number(io.ai)
        + QStringLiteral(" · AO ") + QString::number(io.aout)
        + QStringLiteral("（由设备类型 / 功能 / 驱动方式推导）"));
}

// An empty optional hides the line, so it takes no room in the layout. The call ends in
// _refresh(), so a change of _busy made just before it reaches the AI button as well;
// _setResultLine does not do this.
void ElecDeviceDialog::_setMessage(std::optional<QString> message)
{
    _message->setText(message.value_or(QString()));
    _message->setVisible(message.has_value());
    _refresh();
}

void ElecDeviceDialog::_setResultLine(std::optional<QString> line)
{
    _resultLine->setText(line.value_or(QString()));
    _resultLine->setVisible(line.has_value());
}

// Replaces most of the form with a parsed device. Name, model, cabinet and the other texts up to
// here are overwritten even by empty values, so leftovers of an earlier device do not mix with the
// new one. The isolation and relay switches are left as they are.
void ElecDeviceDialog::_fillFrom(const ElecDeviceSpec& d)
{
    _name->setText(d.name);
    _function->setText(d.function);
    _mechanism->setText(d.mechanism);
    _serial->setText(d.serial);
    _voltage->setText(d.voltage);
    _current->setText(d.current);
    _model->setText(d.model);
    _supplier->setText(d.supplier);
    _position->setText(d.position);
    _cabinet->setText(d.cabinetCode);
    // A parsed quantity of 0 or less becomes 1, which keeps the field acceptable to numberProblem.
    _quantity->setText(QString::number(d.quantity > 0 ? d.quantity : 1));
    _power->setText(powerText(d.powerKw));
    _kind = d.kind;
    _driveMode = d.driveMode;
    _functions.clear();
    for (ElecFunctionKind f : d.functions)
        if (!_functions.contains(f))
            _functions.append(f);
    // Brand, network, fieldbus and note are taken over only when the parsed device has them. An
    // empty result leaves the defaults from the design basis, or what the user typed, in place.
    if (!d.brand.isEmpty())
        _brand->setText(d.brand);
    if (!d.network.isEmpty())
        _network->setText(d.network);
    if (!d.fieldbus.isEmpty())
        _fieldbus->setText(d.fieldbus);
    if (!d.note.isEmpty())
        _note->setPlainText(d.note);
    _refresh();
}

// Returns true only when the form was filled. silent suppresses the two failure messages, for a
// caller that reports the problem itself; the notice about several devices appears either way.
bool ElecDeviceDialog::_parseNatural(bool silent)
{
    const QString text = _natural->toPlainText().trimmed();
    if (text.isEmpty()) {
        if (!silent)
            _setMessage(QStringLiteral("请先输入自然语言描述"));
        return false;
    }
    const QList<ElecDeviceSpec> devices = elecParseDeviceLines(text, _basis());
    if (devices.isEmpty()) {
        if (!silent)
            _setMessage(QStringLiteral("没有解析出设备，请补充名称 / 功率 / 柜号"));
        return false;
    }
    // Only the first device fits the form. For a description of three devices the notice gives 3,
    // and the text stays in the description box so that the others can be entered later.
    _fillFrom(devices.first());
    _setMessage(devices.size() >= 2
            ? std::optional(QStringLiteral("检测到 ") + QString::number(devices.size())
                + QStringLiteral(" 台；当前先填第一台，其余可继续新增。"))
            : std::nullopt);
    // The result line reports a finished AI parse, so it is cleared once the fields come from the
    // local parser.
    _setResultLine(std::nullopt);
    return true;
}

// Checks what can be checked locally before sending anything: no request running, a key present, a
// description given. The outcome arrives later in the callback, and the form stays editable
// meanwhile, so a reply overwrites what was typed in the fields it fills.
void ElecDeviceDialog::_parseAi()
{
    if (_busy)
        return;
    const QString key = _config.apiKey().trimmed();
    if (key.isEmpty()) {
        showAiConfigHint(this);
        return;
    }
    const QString description = _natural->toPlainText().trimmed();
    if (description.isEmpty()) {
        _setMessage(QStringLiteral("请先输入自然语言描述"));
        return;
    }
    // Set before _setMessage, whose _refresh() then disables the button and shows the hourglass.
    _busy = true;
    _setResultLine(std::nullopt);
    _setMessage(std::nullopt);

    // The client is a local and is gone when this method returns. What has to stay alive for the
    // reply is the request stored in _request.
    const ElecAiClient client(*_transport, systemClock(), _host);
    // The request belongs to the dialog: closing it destroys the request, and nothing is reported.
    _request = client.parseDevice(key, _basis(), description, _config.effort(), _config.model(),
        [this](std::optional<ElecDeviceSpec> device, std::exception_ptr failure) {
            _request.reset();
            // Cleared before either outcome is shown, because _fillFrom and _setMessage end in
            // _refresh(), which enables the button again according to this flag.
            _busy = false;
            if (device) {
                _fillFrom(*device);
                _setResultLine(QStringLiteral("AI 已完成结构化：") + device->name + QStringLiteral(" · ")
                    + elecDeviceKindLabel(device->kind));
                return;
            }
            // This text stands when the callback brings neither a device nor an exception.
            QString text = QStringLiteral("未返回结果");
            // An exception_ptr can be inspected only by rethrowing it. The client's own exception
            // type is caught first so that its message() is used instead of the general what()
            // text.
            try {
                if (failure)
                    std::rethrow_exception(failure);
            } catch (const ElecAiException& e) {
                text = e.message();
            } catch (const std::exception& e) {
                text = QString::fromUtf8(e.what());
            }
            _setMessage(QStringLiteral("AI 解析失败：") + text);
        });
    _refresh();
}

// Saves in a fixed order: fill a missing name from the description, check the name, check the
// numbers, build the spec. A failed check shows its message and leaves the dialog open with the
// input intact.
void ElecDeviceDialog::_submit()
{
    // Lets the user type only a description and save directly. It runs only while the name is
    // empty, so fields of a named device are not overwritten; if nothing is parsed, the name check
    // below reports it.
    if (_name->text().trimmed().isEmpty() && !_natural->toPlainText().trimmed().isEmpty())
        _parseNatural(true);
    if (_name->text().trimmed().isEmpty()) {
        _setMessage(QStringLiteral("设备名称不能为空"));
        return;
    }
    if (const auto problem = numberProblem(_quantity->text(), _power->text())) {
        _setMessage(*problem);
        return;
    }
    ElecDeviceSpec device = _preview();
    // A new device gets an id made of "D" and the microseconds since the system clock's epoch. An
    // edited device keeps the id that _preview() copied, so the caller can match it to the stored
    // one.
    if (!_existing) {
        const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
            std::chrono::system_clock::now().time_since_epoch())
                                .count();
        device.id = QStringLiteral("D") + QString::number(micros);
    }
    // Stored only after the checks and before accept() closes the dialog, so a cancelled dialog
    // sets no result.
    _result = device;
    accept();
}

// In QDialog both accept() and reject() end in done(), so dropping the request here covers saving
// as well as cancelling, and a late reply cannot write into a closed form.
void ElecDeviceDialog::done(int result)
{
    // A request still running is dropped with the dialog.
    _request.reset();
    _busy = false;
    AppDialog::done(result);
}

std::optional<ElecDeviceSpec> askElecDevice(
    QWidget* context, AppController& controller, std::optional<ElecDeviceSpec> existing)
{
    // The dialog lives on the stack for this one question, and its device is returned by value, so
    // nothing refers to the dialog after the call.
    ElecDeviceDialog dialog(context, controller, std::move(existing), AiConfig::instance());
    dialog.run();
    return dialog.device();
}

} // namespace kvq
