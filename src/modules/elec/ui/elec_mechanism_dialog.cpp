/*
 * Builds a form for one mechanism from the current electrical document and, on save, packs the
 * inputs into a new spec. Text fields are read only when saving, while the chosen device and the
 * link set live in members that the combo box and the chips update as the user clicks. A cancelled
 * dialog leaves the result empty, which is how askElecMechanism tells its caller that there is
 * nothing to store.
 */
#include "modules/elec/ui/elec_mechanism_dialog.h"

#include "modules/elec/ui/elec_ui_parts.h"
#include "state/app_controller.h"
#include "text/number_format.h"
#include "theme/qt_theme.h"
#include "ui/flow_layout.h"
#include "ui/icons.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

namespace kvq {

// Joins the digits of an id into one number wherever they stand, so "M2-10" counts as 210. With
// M001 and M007 present the result is M008; with no mechanisms it is M001.
QString elecNextMechanismId(const ElecDoc& doc)
{
    qint64 largest = 0;
    for (const ElecMechanismSpec& m : doc.mechanisms) {
        QString digits;
        for (QChar c : m.id)
            if (c >= u'0' && c <= u'9')
                digits.append(c);
        bool ok = false;
        // An id without digits, or with more than 64 bits can hold, fails to convert and is
        // skipped.
        const qint64 n = digits.toLongLong(&ok);
        if (ok)
            largest = std::max(largest, n);
    }
    // The width of 3 is a minimum: 7 becomes M008 and 999 becomes M1000.
    return QStringLiteral("M") + QStringLiteral("%1").arg(saturatingAdd(largest, 1), 3, 10, QLatin1Char('0'));
}

ElecMechanismDialog::ElecMechanismDialog(
    QWidget* context, AppController& controller, std::optional<ElecMechanismSpec> existing)
    : AppDialog(context)
    , _controller(controller)
    , _existing(std::move(existing))
{
    const Tokens& t = tok();
    // Dereferenced without a check, so the project must have an electrical document before the
    // dialog is opened.
    const ElecDoc& doc = *controller.project().elec;
    setWindowTitle(_existing ? QStringLiteral("编辑机构 / 功能") : QStringLiteral("新增机构 / 功能"));
    auto* header = new QHBoxLayout;
    QLabel* title = elecLabel(windowTitle(), 16, 700, t.text);
    title->setObjectName(QStringLiteral("dialogTitle"));
    header->addWidget(title, 1);
    header->addWidget(elecIconButton(QStringLiteral("close"), QStringLiteral("关闭"), t.textDim, [this] { reject(); }));
    body()->addLayout(header);
    // A new mechanism starts on the first device; without devices the id stays empty and can be
    // saved that way.
    _deviceId = _existing ? _existing->device : (doc.devices.isEmpty() ? QString() : doc.devices.first().id);
    // Links to mechanisms that are no longer in the document get no chip below, yet stay in this
    // set and are saved again.
    if (_existing)
        for (const QString& link : _existing->links)
            _links.insert(link);

    QLabel* note = elecLabel(QStringLiteral("机构挂在设备下，联动 / 互锁用于后续 IO 逻辑与程序块推理。"), 11, 400, t.textMute);
    note->setWordWrap(true);
    body()->addWidget(note);

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 6, 0);
    column->setSpacing(10);

    auto* names = new QHBoxLayout;
    _id = elecField(QStringLiteral("elecMechanismId"));
    _id->setText(_existing ? _existing->id : elecNextMechanismId(doc));
    QWidget* idBox = elecLabelled(QStringLiteral("机构编号"), _id, t);
    idBox->setFixedWidth(110);
    names->addWidget(idBox);
    _name = elecField(QStringLiteral("elecMechanismName"));
    names->addWidget(elecLabelled(QStringLiteral("机构名称"), _name, t), 1);
    column->addLayout(names);

    _device = new QComboBox;
    _device->setObjectName(QStringLiteral("elecMechanismDevice"));
    // The visible text is tag and name; the id travels as item data, which findData and the
    // handler below use.
    for (const ElecDeviceSpec& d : doc.devices)
        _device->addItem(d.tag + u' ' + d.name, d.id);
    // A device that is gone shows as no choice; its id stays until another is picked.
    _device->setCurrentIndex(_device->findData(_deviceId));
    // activated fires only for a choice made by the user, so setting the index in code cannot
    // overwrite _deviceId.
    connect(_device, &QComboBox::activated, this, [this](int index) { _deviceId = _device->itemData(index).toString(); });
    column->addWidget(elecLabelled(QStringLiteral("所属设备"), _device, t));

    _function = elecField(QStringLiteral("elecMechanismFunction"));
    column->addWidget(elecLabelled(QStringLiteral("功能说明（提升 / 输送 / 夹紧 / 加热 / 反馈…）"), _function, t));
    _interlock = elecField(QStringLiteral("elecMechanismInterlock"));
    column->addWidget(elecLabelled(QStringLiteral("互锁组（同组机构互锁，可留空）"), _interlock, t));

    column->addWidget(elecLabel(QStringLiteral("联动机构（可多选）"), 11, 700, t.textDim));
    const QString ownId = _existing ? _existing->id : QString();
    auto* chips = new QWidget;
    chips->setObjectName(QStringLiteral("elecMechanismLinks"));
    auto* flow = new WrapLayout(chips, 6);
    for (const ElecMechanismSpec& m : doc.mechanisms) {
        // Leaves out the edited mechanism, so it cannot be linked to itself.
        if (_existing && m.id == ownId)
            continue;
        QPushButton* chip = elecChip(m.id + u' ' + m.name, true);
        // Set before the signal is connected, so the initial state does not run the handler. The
        // handler holds its own copy of the id.
        chip->setChecked(_links.contains(m.id));
        connect(chip, &QPushButton::toggled, this, [this, id = m.id](bool on) {
            if (on)
                _links.insert(id);
            else
                _links.remove(id);
        });
        flow->addWidget(chip);
    }
    // True for an empty document and when the edited mechanism is the only one. The container has
    // no parent yet, so it is deleted here.
    if (flow->count() == 0) {
        delete chips;
        QLabel* none = elecLabel(QStringLiteral("暂无其它机构；先保存本机构，再回来设置联动。"), 11, 400, t.textMute);
        none->setObjectName(QStringLiteral("elecMechanismNoLinks"));
        column->addWidget(none);
    } else {
        column->addWidget(chips);
    }

    _note = new QPlainTextEdit;
    _note->setObjectName(QStringLiteral("elecMechanismNote"));
    _note->setFixedHeight(_note->fontMetrics().lineSpacing() * 2 + 16);
    column->addWidget(elecLabelled(QStringLiteral("备注"), _note, t));
    column->addStretch(1);

    if (_existing) {
        _name->setText(_existing->name);
        _function->setText(_existing->function);
        _interlock->setText(_existing->interlock);
        _note->setPlainText(_existing->note);
    }

    const QSize window = context ? context->window()->size() : QSize(1280, 800);
    QScrollArea* scroll = elecScroll(content);
    // A 1280 px window gives 620 - 48 = 572; a 300 px one gives 320 - 48 = 272.
    scroll->setFixedWidth(std::clamp(window.width(), 320, 620) - 48);
    content->adjustSize();
    // An 800 px high window allows up to 540 px before the form scrolls; the height stays at 120
    // or more.
    scroll->setFixedHeight(std::max(120, std::min(content->sizeHint().height() + 4, window.height() - 260)));
    body()->addWidget(scroll, 1);

    addButton(QStringLiteral("取消"), ButtonKind::text, [this] { reject(); });
    QPushButton* save = addButton(QStringLiteral("保存机构"), ButtonKind::filled, [this] { _save(); });
    save->setIcon(materialIcon(QStringLiteral("check"), qcolor(t.onAccent), 16));
}

// An empty name reports to the status line and leaves the dialog open with no result.
void ElecMechanismDialog::_save()
{
    const QString name = _name->text().trimmed();
    if (name.isEmpty()) {
        _controller.setStatus(QStringLiteral("机构名称不能为空"));
        return;
    }
    // Starts from a blank spec, not from _existing, so a field added to the type must be set here
    // or editing loses it.
    ElecMechanismSpec m;
    m.id = _id->text().trimmed();
    // Clearing the id field asks for a new number, also while editing.
    if (m.id.isEmpty())
        m.id = elecNextMechanismId(*_controller.project().elec);
    m.name = name;
    m.device = _deviceId;
    m.function = _function->text().trimmed();
    m.interlock = _interlock->text().trimmed();
    m.note = _note->toPlainText().trimmed();
    m.links = QStringList(_links.begin(), _links.end());
    // A set has no fixed order; sorting makes the same links give the same list.
    std::sort(m.links.begin(), m.links.end());
    _result = m;
    accept();
}

std::optional<ElecMechanismSpec> askElecMechanism(
    QWidget* context, AppController& controller, std::optional<ElecMechanismSpec> existing)
{
    ElecMechanismDialog dialog(context, controller, std::move(existing));
    dialog.run();
    // The return value is a copy, made before the dialog is destroyed.
    return dialog.mechanism();
}

} // namespace kvq
