/*
 * Builds the forms for one sequence action and for one dependency, and turns their fields into a
 * single sequence command on confirm. In the action form each angle field has a time twin: an edit
 * on one side is parsed, converted over the cycle length and written to the other side under a
 * guard flag. Choices made in combo boxes and colour squares go straight into members, while the
 * final texts are parsed at confirm. The dependency form shows its lag as a time and converts it
 * back to an angle on confirm. Cancelling rejects the dialog without sending a command.
 */
#include "modules/sequence/ui/action_editor_dialog.h"

#include "model/units.h"
#include "modules/sequence/sequence_commands.h"
#include "modules/sequence/ui/sequence_dialog_parts.h"
#include "modules/sequence/ui/sequence_dialogs.h"
#include "state/app_controller.h"
#include "text/number_format.h"
#include "text/utf16.h"
#include "ui/widgets.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace kvq {

namespace {

// The fixed-width column the fields of an editor stand in.
QVBoxLayout* column(AppDialog& dialog, int width)
{
    // The frame is a child of the dialog and the layout belongs to the frame, so the returned
    // pointer must not be deleted by the caller.
    auto* frame = new QWidget(&dialog);
    frame->setFixedWidth(width);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    dialog.body()->addWidget(frame);
    return layout;
}

// The new row takes over both layouts but has no parent itself, so the caller has to add it to
// another layout. Equal stretch gives both halves the same share of the width.
QHBoxLayout* pair(QLayout* left, QLayout* right)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    row->addLayout(left, 1);
    row->addLayout(right, 1);
    return row;
}

// Guards the divisions by the cycle length. An infinite length would pass the second test alone
// and turn each typed time into 0°.
bool positive(double cycleMs)
{
    return std::isfinite(cycleMs) && cycleMs > 0;
}

} // namespace

ActionEditorDialog::ActionEditorDialog(QWidget* context, AppController& controller, const Action& action)
    : AppDialog(context)
    , _controller(controller)
    , _id(action.id)
    , _cycleMs(controller.project().cycle.durationMs)
    , _units(controller.project().units)
    , _station(action.stationId)
    , _color(action.color)
{
    setTitle(QStringLiteral("编辑 ") + action.id);
    QVBoxLayout* fields = column(*this, 460);

    _name = dialogField(QStringLiteral("name"), action.name);
    fields->addLayout(labelledField(QStringLiteral("动作名称"), _name));
    _driver = dialogField(QStringLiteral("driver"), action.driver);
    fields->addLayout(labelledField(QStringLiteral("驱动 / 执行器"), _driver));

    QComboBox* stations = dialogComboBox(QStringLiteral("station"));
    for (const Station& s : controller.project().stations)
        stations->addItem(s.id + QLatin1Char(' ') + s.name, s.id);
    // A station id that is not in the list gives index -1 and an empty box; _station then keeps
    // that id until the user picks another.
    stations->setCurrentIndex(stations->findData(_station));
    // activated fires only on a choice by the user, so setting the index above does not reach this
    // handler.
    connect(stations, &QComboBox::activated, this, [this, stations](int index) {
        const QString id = stations->itemData(index).toString();
        if (!id.isEmpty())
            _station = id;
    });
    fields->addLayout(labelledField(QStringLiteral("工位"), stations));

    _start = dialogField(QStringLiteral("start"), formatFixed(action.startAngle, 1));
    _duration = dialogField(QStringLiteral("duration"), formatFixed(action.durationAngle, 1));
    fields->addLayout(pair(labelledField(QStringLiteral("起始相位 (°)"), _start),
        labelledField(QStringLiteral("持续相位 (°)"), _duration)));

    // Over a cycle of 2400 ms an angle of 90° gives 90 / 360 * 2400 = 600 ms. Without a usable
    // cycle the time fields start empty.
    const auto timeText
        = [this](double deg) { return _converts() ? _fmtMs(deg / 360 * _cycleMs) : QString(); };
    _startTime = dialogField(QStringLiteral("startTime"), timeText(action.startAngle));
    _durationTime = dialogField(QStringLiteral("durationTime"), timeText(action.durationAngle));
    const QString unit = unitText(_units.timeUnit);
    fields->addLayout(pair(labelledField(QStringLiteral("起始时刻 (") + unit + QLatin1Char(')'), _startTime),
        labelledField(QStringLiteral("持续时长 (") + unit + QLatin1Char(')'), _durationTime)));
    QLabel* note = mutedLabel(
        QStringLiteral("角度与时间可互相换算：1 圈 = ") + tfmt(_units, _cycleMs) + QStringLiteral(" = 360°"),
        11.5);
    note->setObjectName(QStringLiteral("cycleNote"));
    fields->addWidget(note);

    // Connected after the fields have their first texts, so filling them converts nothing.
    // textChanged also fires on setText, which is why _write needs its flag.
    connect(_start, &QLineEdit::textChanged, this, [this] { _angleChanged(_start, _startTime); });
    connect(_duration, &QLineEdit::textChanged, this, [this] { _angleChanged(_duration, _durationTime); });
    connect(_startTime, &QLineEdit::textChanged, this, [this] { _timeChanged(_startTime, _start); });
    connect(_durationTime, &QLineEdit::textChanged, this, [this] { _timeChanged(_durationTime, _duration); });

    auto* colors = new QHBoxLayout;
    colors->setSpacing(8);
    for (const Argb c : kSequencePalette) {
        auto* square = new ColorSquare(c, 28);
        // An action colour outside the palette leaves all squares unmarked and stays in _color
        // until one is clicked.
        square->setChosen(c == _color);
        connect(square, &ColorSquare::clicked, this, [this, c] { _chooseColor(c); });
        _squares.append(square);
        colors->addWidget(square);
    }
    colors->addStretch(1);
    fields->addLayout(colors);

    addButton(QStringLiteral("取消"), ButtonKind::text, [this] { reject(); });
    addButton(QStringLiteral("确定"), ButtonKind::filled, [this] { _confirm(); });
}

bool ActionEditorDialog::_converts() const
{
    return positive(_cycleMs);
}

QString ActionEditorDialog::_fmtMs(double ms) const
{
    return formatFixed(timeValue(_units.timeUnit, ms), decimalsFor(_units));
}

// Text that does not parse leaves the time field as it was, so a half-typed number does not wipe
// its twin.
void ActionEditorDialog::_angleChanged(const QLineEdit* angle, QLineEdit* time)
{
    if (_syncing || !_converts())
        return;
    const std::optional<double> deg = parseUserNumber(angle->text());
    if (!deg)
        return;
    const double ms = *deg / 360 * _cycleMs;
    // A huge but finite angle can overflow in the product; the twin then keeps its last value.
    if (std::isfinite(ms))
        _write(time, _fmtMs(ms));
}

// The inverse of _angleChanged: 600 ms over a 2400 ms cycle gives 90°. Nothing is limited here, so
// 3000 ms shows 450° and is cut to 360° only at confirm.
void ActionEditorDialog::_timeChanged(const QLineEdit* time, QLineEdit* angle)
{
    if (_syncing || !_converts())
        return;
    const std::optional<double> ms = parseDuration(time->text(), _units);
    if (!ms)
        return;
    const double deg = *ms / _cycleMs * 360;
    if (std::isfinite(deg))
        _write(angle, formatFixed(deg, 1));
}

void ActionEditorDialog::_write(QLineEdit* field, const QString& text)
{
    // setText emits textChanged before it returns, so the twin's handler runs while the flag is up
    // and leaves at once. Without it rounding would overwrite the user's typing: over 1000 ms, 101
    // ms gives 36.36°, written as 36.4°, which would come back as 101.1 ms.
    _syncing = true;
    field->setText(text);
    _syncing = false;
}

void ActionEditorDialog::_chooseColor(Argb color)
{
    _color = color;
    for (ColorSquare* square : _squares)
        square->setChosen(square->color() == color);
}

void ActionEditorDialog::_confirm()
{
    // Only the angle fields are read; a typed time counts through the angle it has already written
    // there.
    const std::optional<double> start = parseUserNumber(_start->text());
    const std::optional<double> duration = parseUserNumber(_duration->text());
    const QString name = trimUnicode(_name->text());
    const QString driver = trimUnicode(_driver->text());
    // The callback uses the parsed values by reference, so it must run before this method returns.
    _controller.sequence().updateAction(
        _id,
        [&](Action a) {
            // A blank name keeps the old one, whereas a blank driver is stored as empty.
            if (!name.isEmpty())
                a.name = name;
            a.driver = driver;
            a.stationId = _station;
            a.color = _color;
            // An angle that did not parse falls back to the action's own value before the limits
            // apply. A typed duration of 2 becomes 5, and 400 becomes 360.
            a.startAngle = std::clamp(start.value_or(a.startAngle), 0.0, 360.0);
            a.durationAngle = std::clamp(duration.value_or(a.durationAngle), 5.0, 360.0);
            return a;
        },
        QStringLiteral("编辑 ") + _id);
    accept();
}

namespace {

struct DepTypeChoice {
    DepType type;
    const char* label;
};
// The row order is the order in the combo box. Selection goes by the stored enum value, not by the
// index, so rows can be moved.
constexpr DepTypeChoice depTypeChoices[] = {
    { DepType::fs, "FS 完成-启动（严格顺序）" },
    { DepType::ss, "SS 起始-起始（并行重叠）" },
    { DepType::ff, "FF 完成-完成" },
    { DepType::sf, "SF 起始-完成" },
};

} // namespace

DependencyEditorDialog::DependencyEditorDialog(QWidget* context, AppController& controller,
    const Action& successor, const std::optional<Dependency>& dependency)
    : AppDialog(context)
    , _controller(controller)
    , _successorId(successor.id)
    , _dependency(dependency)
    , _cycleMs(controller.project().cycle.durationMs)
    , _units(controller.project().units)
    , _type(dependency ? dependency->type : DepType::fs)
{
    // A given dependency presets the predecessor; otherwise _fromId stays empty until the user
    // chooses one.
    if (dependency) {
        _fromId = dependency->fromId;
        setTitle(QStringLiteral("编辑依赖 ") + dependency->fromId + QStringLiteral(" → ") + successor.id);
    } else {
        setTitle(QStringLiteral("为 ") + successor.id + QStringLiteral(" 添加前置依赖"));
    }
    QVBoxLayout* fields = column(*this, 420);

    QComboBox* from = dialogComboBox(QStringLiteral("from"));
    for (const Action& a : controller.project().actions)
        if (a.id != successor.id)
            from->addItem(a.id + QLatin1Char(' ') + a.name, a.id);
    // The box selects its first item by itself when filled; -1 undoes that, so a new dependency
    // shows no predecessor that was not chosen.
    from->setCurrentIndex(_fromId ? from->findData(*_fromId) : -1);
    connect(from, &QComboBox::activated, this,
        [this, from](int index) { _fromId = from->itemData(index).toString(); });
    fields->addLayout(labelledField(QStringLiteral("前置动作"), from));

    QComboBox* types = dialogComboBox(QStringLiteral("type"));
    for (const DepTypeChoice& c : depTypeChoices)
        types->addItem(QString::fromUtf8(c.label), static_cast<int>(c.type));
    types->setCurrentIndex(types->findData(static_cast<int>(_type)));
    connect(types, &QComboBox::activated, this, [this, types](int index) {
        const QVariant type = types->itemData(index);
        if (type.isValid())
            _type = static_cast<DepType>(type.toInt());
    });
    fields->addLayout(labelledField(QStringLiteral("依赖类型"), types));

    // The lag is shown as a time; a cycle without length has no time for it.
    const double lagMs = dependency && positive(_cycleMs) ? dependency->offsetAngle / 360 * _cycleMs : 0;
    // A zero or non-finite lag is shown as a plain 0. A lag of 30° over 2400 ms is 200 ms, then
    // changed to the display unit.
    const QString lagText = lagMs == 0 || !std::isfinite(lagMs)
        ? QStringLiteral("0")
        : formatFixed(timeValue(_units.timeUnit, lagMs), 3);
    _offset = dialogField(QStringLiteral("offset"), lagText);
    fields->addLayout(labelledField(
        QStringLiteral("偏移时间 offset (") + unitText(_units.timeUnit) + QLatin1Char(')'), _offset));
    fields->addWidget(
        mutedLabel(QStringLiteral("以时间为主：可直接输入 120ms / 0.5s / 1min；内部自动换算"), 11.5));

    addButton(QStringLiteral("取消"), ButtonKind::text, [this] { reject(); });
    addButton(dependency ? QStringLiteral("保存") : QStringLiteral("添加"), ButtonKind::filled,
        [this] { _confirm(); });
}

void DependencyEditorDialog::_confirm()
{
    // Without a predecessor nothing is sent and the dialog stays open.
    if (!_fromId)
        return;
    // 120 ms over a 2400 ms cycle gives a lag of 18°. Text that does not parse, or a cycle without
    // length, gives a lag of 0.
    const std::optional<double> ms = parseDuration(_offset->text(), _units);
    double lag = ms && positive(_cycleMs) ? *ms / _cycleMs * 360 : 0;
    if (!std::isfinite(lag))
        lag = 0;
    SequenceCommands& seq = _controller.sequence();
    // The old predecessor id identifies the dependency being edited, because the new one may
    // differ from it.
    if (_dependency)
        seq.updateDependency(_dependency->fromId, _successorId, *_fromId, _type, lag);
    else
        seq.addDependency(*_fromId, _successorId, _type, lag);
    accept();
}

// The dialog keeps a reference to the controller, which must outlive the run; what it needs of the
// action is copied in the constructor.
void openActionEditor(QWidget* context, AppController& controller, const Action& action)
{
    ActionEditorDialog dialog(context, controller, action);
    dialog.run();
}

void openDependencyEditor(QWidget* context, AppController& controller, const Action& successor,
    const std::optional<Dependency>& dependency)
{
    DependencyEditorDialog dialog(context, controller, successor, dependency);
    dialog.run();
}

} // namespace kvq
