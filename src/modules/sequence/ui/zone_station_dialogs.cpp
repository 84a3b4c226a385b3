/*
 * Runs the two list editors for phase zones and stations on one shared pattern. Each dialog copies
 * its list out of the controller's project, the rows edit that copy through callbacks, and the
 * confirm button alone passes it to a sequence command. Adding, removing, moving or restoring
 * changes the copy and then calls _sync, which fits the rows to it by position. Typing and picking
 * a colour only go through _update, without a sync. A row finds its item by its own index in
 * _rows, so _rows and the copy must have the same length and order once _sync is done.
 */
#include "modules/sequence/ui/zone_station_dialogs.h"

#include "modules/sequence/sequence_commands.h"
#include "modules/sequence/ui/sequence_dialog_parts.h"
#include "modules/sequence/ui/sequence_dialogs.h"
#include "state/app_controller.h"
#include "text/number_format.h"
#include "text/utf16.h"
#include "theme/qt_theme.h"
#include "ui/icons.h"
#include "ui/ui_font.h"
#include "ui/widgets.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace kvq {

namespace {

QPushButton* footerButton(const QString& text, const char* role, std::function<void()> onClick)
{
    auto* button = new QPushButton(text);
    // In a dialog, Enter in a text field would press an auto-default button; with this off, Enter
    // while typing a name or an angle cannot trigger one of the footer's commands.
    button->setAutoDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    setRole(button, role);
    QObject::connect(button, &QPushButton::clicked, button, [onClick = std::move(onClick)] { onClick(); });
    return button;
}

QToolButton* iconButton(const QString& icon, Argb color, const QString& tip)
{
    auto* button = new QToolButton;
    // A disabled button must read as such on both palettes.
    QIcon glyph(materialPixmap(icon, qcolor(color), 18));
    glyph.addPixmap(materialPixmap(icon, withOpacity(tok().textMute, 0.4), 18), QIcon::Disabled);
    button->setIcon(glyph);
    button->setIconSize(QSize(18, 18));
    button->setFixedSize(30, 30);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setToolTip(tip);
    return button;
}

// The frame of a list editor: a header with icon, title and note, a scrolling list (rows go
// before its closing stretch) and a footer; laid out in the dialog at its design size.
struct ListFrame {
    QVBoxLayout* list;
    QHBoxLayout* footer;
};

// The two returned layouts are owned by widgets inside the frame, so a caller may keep the
// pointers only as long as the dialog's content lives and must not delete them.
ListFrame listFrame(AppDialog& dialog, QWidget* context, const QString& icon, const QString& title,
    const QString& note, int width, int height)
{
    const Tokens& t = tok();
    auto* frame = new QWidget;
    frame->setObjectName(QStringLiteral("listDialogFrame"));
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(4, 4, 4, 0);
    column->setSpacing(12);

    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(new IconTile(icon, t.accent, 36, 20, 0.14), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addWidget(makeLabel(title, 17, 700));
    QLabel* noteLabel = mutedLabel(note, 11.5);
    noteLabel->setWordWrap(true);
    texts->addWidget(noteLabel);
    header->addLayout(texts, 1);
    column->addLayout(header);

    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("listContent"));
    // The object-name selector keeps the background and border on this one widget; a bare
    // declaration would be inherited by the rows and fields inside it.
    content->setStyleSheet(
        QStringLiteral("#listContent{background:%1;border:1px solid %2;border-radius:10px;}")
            .arg(cssColor(t.surface), cssColor(t.border)));
    auto* list = new QVBoxLayout(content);
    list->setContentsMargins(10, 10, 10, 10);
    list->setSpacing(8);
    // Takes up the spare height so that a few rows stay at the top. It has to remain the last
    // item, since insertRow counts back from the end to place a row above it.
    list->addStretch(1);
    scroll->setWidget(content);
    column->addWidget(scroll, 1);

    auto* footer = new QHBoxLayout;
    footer->setSpacing(8);
    column->addLayout(footer);
    dialog.body()->addWidget(scaledDialogBox(context, frame, width, height));
    return { list, footer };
}

// Rewrites a field only when its text differs, so an unchanged field keeps its cursor.
void setText(QLineEdit* field, const QString& text)
{
    if (field->text() != text)
        field->setText(text);
}

void insertRow(QVBoxLayout* list, QWidget* row)
{
    // The last index belongs to the stretch: with three rows the count is 4, and the new row goes
    // in at 3, pushing the stretch to 4.
    list->insertWidget(list->count() - 1, row);
}

// Rows are kept in place: the first rows show the list's items, surplus ones go, missing ones
// are made.
template <typename Row, typename Item, typename Show, typename Make>
void syncRows(QList<Row*>& rows, const QList<Item>& items, QVBoxLayout* list, Show show, Make make)
{
    // Surplus rows are taken from the end, whichever item was removed. With items A, B, C and B
    // removed, the third row goes and the second one is told to show C. The removal may be running
    // inside a click of the very row that goes, so the row is hidden at once but deleted only from
    // the event loop.
    while (rows.size() > items.size()) {
        Row* row = rows.takeLast();
        row->hide();
        row->deleteLater();
    }
    // Runs before new rows are made, because make already receives the position and fills its row;
    // a row made here would otherwise be shown twice.
    for (qsizetype i = 0; i < rows.size(); ++i)
        show(rows[i], i);
    while (rows.size() < items.size()) {
        rows.append(make(rows.size()));
        insertRow(list, rows.last());
    }
}

} // namespace

// ---- Zones

ZoneRow::ZoneRow(const PhaseZone& zone, std::function<void(ZoneRow*, const PhaseZone&)> onChange,
    std::function<void(ZoneRow*)> onDelete, QWidget* parent)
    : QWidget(parent)
    , _zone(zone)
    , _onChange(std::move(onChange))
{
    // The name, start and end fields must exist before the closing showZone fills them. Filling
    // them reports nothing, which matters here: the row is not yet in the dialog's list and has no
    // index to report under.
    setObjectName(QStringLiteral("zoneRow"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    _name = _field(QStringLiteral("zoneName"), QStringLiteral("名称"));
    _start = _field(QStringLiteral("zoneStart"), QStringLiteral("起始°"));
    _end = _field(QStringLiteral("zoneEnd"), QStringLiteral("结束°"));
    _start->setFixedWidth(90);
    _end->setFixedWidth(90);
    layout->addWidget(_name, 3);
    layout->addWidget(_start);
    layout->addWidget(mutedLabel(QStringLiteral("–"), 13));
    layout->addWidget(_end);
    QToolButton* remove
        = iconButton(QStringLiteral("delete_outline"), tok().danger, QStringLiteral("删除分区"));
    remove->setObjectName(QStringLiteral("deleteZone"));
    connect(remove, &QToolButton::clicked, this, [this, onDelete = std::move(onDelete)] { onDelete(this); });
    layout->addWidget(remove);
    showZone(zone);
}

// Listens to textEdited, which Qt emits for the user's edits and not for setText, so showing a
// zone does not loop back into _emit.
QLineEdit* ZoneRow::_field(const QString& objectName, const QString& hint)
{
    QLineEdit* field = dialogField(objectName, QString(), hint);
    connect(field, &QLineEdit::textEdited, this, [this] { _emit(); });
    return field;
}

// Replaces the stored zone as well as the texts, because _emit falls back on it. A field whose
// text did not parse, or was written as 30.0, is rewritten here to the stored value's form.
void ZoneRow::showZone(const PhaseZone& zone)
{
    _zone = zone;
    setText(_name, _zone.name);
    setText(_start, _fmt(_zone.startAngle));
    setText(_end, _fmt(_zone.endAngle));
}

// Gives "90" for 90.0 and "12.5" for 12.5. The fixed form is used below 1e15 in size only; larger
// values, infinities and NaN take the shortest form, from which a closing ".0" is cut.
QString ZoneRow::_fmt(double angle)
{
    if (std::isfinite(angle) && angle == std::trunc(angle) && std::fabs(angle) < 1e15)
        return formatFixed(angle, 0);
    const QString text = formatShortest(angle);
    return text.endsWith(QStringLiteral(".0")) ? text.chopped(2) : text;
}

// Runs at each edit and reports a complete zone, even when a field is half typed. An angle that
// does not parse keeps the last value that did, and a blank name is reported as the default name
// while the field itself stays blank. The angles are not clamped, so an end of 390 is passed on
// for a zone that runs past the full turn.
void ZoneRow::_emit()
{
    PhaseZone next = _zone;
    const QString name = trimUnicode(_name->text());
    next.name = name.isEmpty() ? QStringLiteral("相位分区") : name;
    next.startAngle = parseUserNumber(_start->text()).value_or(_zone.startAngle);
    next.endAngle = parseUserNumber(_end->text()).value_or(_zone.endAngle);
    _zone = next;
    _onChange(this, next);
}

PhaseZoneDialog::PhaseZoneDialog(QWidget* context, AppController& controller)
    : AppDialog(context)
    , _controller(controller)
    , _zones(controller.project().phaseZones)
{
    // _list and _empty have to be set before the closing _sync, which uses both.
    const ListFrame frame
        = listFrame(*this, context, QStringLiteral("view_column"), QStringLiteral("相位分区"),
            QStringLiteral("名称 / 起止角 / 数量均可编辑；允许区间重叠，结束角 > 360° 表示跨圈"), 620, 560);
    _list = frame.list;
    _empty = mutedLabel(QStringLiteral("暂无分区，点击下方「添加分区」"), 12.5);
    _empty->setObjectName(QStringLiteral("emptyZones"));
    _empty->setAlignment(Qt::AlignCenter);
    _empty->setMinimumHeight(120);
    // The placeholder sits in the same layout as the rows, above them, and is hidden rather than
    // removed once a zone exists.
    insertRow(_list, _empty);

    QPushButton* add = footerButton(QStringLiteral("添加分区"), "outlined", [this] { _add(); });
    add->setIcon(materialIcon(QStringLiteral("add"), qcolor(tok().accent), 18));
    frame.footer->addWidget(add);
    frame.footer->addWidget(footerButton(QStringLiteral("恢复默认"), "text", [this] { _restore(); }));
    frame.footer->addStretch(1);
    frame.footer->addWidget(footerButton(QStringLiteral("取消"), "text", [this] { reject(); }));
    frame.footer->addWidget(footerButton(QStringLiteral("确定"), "filled", [this] { _save(); }));
    _sync();
}

// Appends at the end, so the rows before it keep their items and _sync makes just one new row.
void PhaseZoneDialog::_add()
{
    _zones.append({ QStringLiteral("新分区"), 0, 30 });
    _sync();
}

void PhaseZoneDialog::_remove(int index)
{
    // indexOf gives -1 for a row that has already left _rows, for example one waiting for its
    // deletion; such a call is dropped here.
    if (index < 0 || index >= _zones.size())
        return;
    _zones.removeAt(index);
    _sync();
}

// Leaves out _sync on purpose of the fields: a sync would write the stored zone back while the
// user types, and an emptied name would at once turn into the default one.
void PhaseZoneDialog::_update(int index, const PhaseZone& zone)
{
    if (index >= 0 && index < _zones.size())
        _zones[index] = zone;
}

// Replaces the working copy only; the project changes if the user then confirms, and cancel still
// discards the reset.
void PhaseZoneDialog::_restore()
{
    _zones = Project::defaultPhaseZones();
    _sync();
}

// Must follow each change to the length or order of _zones. Existing rows are shown their new
// item, and the placeholder appears when the list is empty.
void PhaseZoneDialog::_sync()
{
    syncRows(
        _rows, _zones, _list, [this](ZoneRow* row, qsizetype i) { row->showZone(_zones[i]); },
        [this](qsizetype i) {
            // A row's place is looked up at each call: rows stay while the list shifts under them.
            return new ZoneRow(
                _zones[i], [this](ZoneRow* row, const PhaseZone& zone) { _update(_rows.indexOf(row), zone); },
                [this](ZoneRow* row) { _remove(_rows.indexOf(row)); });
        });
    _empty->setVisible(_zones.isEmpty());
}

// Sends the whole list in a single command, empty or not, and then closes the dialog as accepted.
void PhaseZoneDialog::_save()
{
    _controller.sequence().setPhaseZones(_zones, QStringLiteral("相位分区已更新"));
    accept();
}

// ---- Stations

StationRow::StationRow(
    const Station& station, bool first, bool last, bool removable, Callbacks callbacks, QWidget* parent)
    : QWidget(parent)
    , _station(station)
    , _callbacks(std::move(callbacks))
{
    const Tokens& t = tok();
    setObjectName(QStringLiteral("stationRow"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    _swatch = new QToolButton;
    _swatch->setObjectName(QStringLiteral("stationColor"));
    _swatch->setFixedSize(30, 30);
    _swatch->setToolTip(QStringLiteral("选择颜色"));
    _swatch->setCursor(Qt::PointingHandCursor);
    // A click opens the colour menu straight away; the button has no action of its own.
    _swatch->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(_swatch);
    menu->setStyleSheet(
        QStringLiteral("QMenu{background:%1;border:1px solid %2;padding:4px;}"
                       "QMenu::item{color:%3;padding:10px 18px 10px 8px;border-radius:6px;}"
                       "QMenu::item:selected{background:%4;}QMenu::icon{padding-left:8px;}")
            .arg(cssColor(t.dialogBg), cssColor(t.border), cssColor(t.text), cssColor(t.selectedBg)));
    for (const Argb c : kSequencePalette) {
        QPixmap chip(18, 18);
        chip.fill(Qt::transparent);
        QPainter p(&chip);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(qcolor(c));
        p.setPen(QPen(qcolor(t.border), 1));
        // The half-pixel inset puts the one-pixel border on pixel centres: the outline runs from
        // 0.5 to 17.5, so the stroke covers 0 to 18 and is not cut off by the chip's edge.
        p.drawRoundedRect(QRectF(0.5, 0.5, 17, 17), 4, 4);
        // The painter has to let go of the pixmap before the icon takes a copy of it.
        p.end();
        QAction* entry = menu->addAction(QIcon(chip), paletteColorText(c));
        // Starts from _station as it is when the entry is chosen, not when the menu was built, so
        // a name typed in between is kept.
        connect(entry, &QAction::triggered, this, [this, c] {
            Station next = _station;
            next.color = c;
            _change(next);
        });
    }
    _swatch->setMenu(menu);
    layout->addWidget(_swatch);

    _id = new QLabel;
    _id->setObjectName(QStringLiteral("stationId"));
    _id->setFixedSize(44, 30);
    _id->setAlignment(Qt::AlignCenter);
    _id->setFont(uiFont(12, 600));
    _id->setStyleSheet(
        QStringLiteral("#stationId{background:%1;border:1px solid %2;border-radius:6px;color:%3;}")
            .arg(cssColor(t.surfaceAlt), cssColor(t.border), cssColor(t.textSub)));
    layout->addWidget(_id);

    _name = dialogField(QStringLiteral("stationName"), station.name, QStringLiteral("工位名称"));
    // A blank name is not taken over: the station keeps its last non-blank name while the field
    // stays empty, until showStation writes the stored name back.
    connect(_name, &QLineEdit::textEdited, this, [this](const QString& text) {
        Station next = _station;
        const QString name = trimUnicode(text);
        if (!name.isEmpty())
            next.name = name;
        _change(next);
    });
    layout->addWidget(_name, 1);

    _up = iconButton(QStringLiteral("arrow_upward"), t.textDim, QStringLiteral("上移"));
    _down = iconButton(QStringLiteral("arrow_downward"), t.textDim, QStringLiteral("下移"));
    _delete = iconButton(QStringLiteral("delete_outline"), t.danger, QString());
    _delete->setObjectName(QStringLiteral("deleteStation"));
    connect(_up, &QToolButton::clicked, this, [this] { _callbacks.moveUp(this); });
    connect(_down, &QToolButton::clicked, this, [this] { _callbacks.moveDown(this); });
    connect(_delete, &QToolButton::clicked, this, [this] { _callbacks.remove(this); });
    layout->addWidget(_up);
    layout->addWidget(_down);
    layout->addWidget(_delete);

    showStation(station, first, last, removable);
}

// The caller works out the flags from the list, since a row does not know its position. They
// disable "up" on the first row, "down" on the last and "delete" when a single station is left,
// with the tooltip giving the reason.
void StationRow::showStation(const Station& station, bool first, bool last, bool removable)
{
    _station = station;
    _id->setText(station.id);
    setText(_name, station.name);
    _paintSwatch();
    _up->setEnabled(!first);
    _down->setEnabled(!last);
    _delete->setEnabled(removable);
    _delete->setToolTip(removable ? QStringLiteral("删除工位") : QStringLiteral("至少保留一个工位"));
}

// Stores the station before reporting it, because the next colour or name edit builds on _station;
// without that, a second edit would undo the first. The name field is left alone so the cursor
// stays put.
void StationRow::_change(const Station& station)
{
    _station = station;
    _paintSwatch();
    _callbacks.changed(this, station);
}

void StationRow::_paintSwatch()
{
    _swatch->setStyleSheet(QStringLiteral("QToolButton{background:%1;border:1px solid %2;border-radius:6px;}"
                                          "QToolButton::menu-indicator{image:none;width:0;}")
                               .arg(cssColor(_station.color), cssColor(tok().borderStrong)));
}

StationDialog::StationDialog(QWidget* context, AppController& controller)
    : AppDialog(context)
    , _controller(controller)
    , _stations(controller.project().stations)
{
    const ListFrame frame = listFrame(*this, context, QStringLiteral("precision_manufacturing"),
        QStringLiteral("工位管理"),
        QStringLiteral("可增删工位、改名称与颜色、调整顺序；删除工位后其动作自动改挂到第一个工位"), 640, 560);
    _list = frame.list;
    QPushButton* add = footerButton(QStringLiteral("添加工位"), "outlined", [this] { _add(); });
    add->setIcon(materialIcon(QStringLiteral("add"), qcolor(tok().accent), 18));
    frame.footer->addWidget(add);
    // Made before the closing _sync, which writes the number of stations into it.
    _count = mutedLabel(QString(), 12);
    _count->setObjectName(QStringLiteral("stationCount"));
    frame.footer->addWidget(_count);
    frame.footer->addStretch(1);
    frame.footer->addWidget(footerButton(QStringLiteral("取消"), "text", [this] { reject(); }));
    frame.footer->addWidget(footerButton(QStringLiteral("确定"), "filled", [this] { _save(); }));
    _sync();
}

// Starts one past the list's size and counts up to the first free id. With ST1 and ST3 it tries
// ST3, finds it taken and returns ST4; the gap at ST2 is not filled. The search ends because the
// list is finite.
QString StationDialog::_nextId() const
{
    const auto taken = [this](const QString& id) {
        return std::any_of(_stations.begin(), _stations.end(), [&](const Station& s) { return s.id == id; });
    };
    qsizetype n = _stations.size() + 1;
    while (taken(QStringLiteral("ST") + QString::number(n)))
        ++n;
    return QStringLiteral("ST") + QString::number(n);
}

void StationDialog::_add()
{
    const qsizetype count = _stations.size();
    Station s;
    s.id = _nextId();
    // The number in the name follows the count and not the id: after ST1 and ST3 the new station
    // has id ST4 and a name ending in 3.
    s.name = QStringLiteral("工位 ") + QString::number(count + 1);
    s.order = static_cast<int>(count);
    // Goes through eight palette entries and starts over, so the ninth station, with count 8, gets
    // entry 0 again. The palette must hold at least eight.
    s.color = kSequencePalette[static_cast<size_t>(count % 8)];
    _stations.append(s);
    _sync();
}

void StationDialog::_remove(int index)
{
    // Holds the rule that one station remains, independently of the disabled delete button.
    if (_stations.size() <= 1 || index < 0 || index >= _stations.size())
        return;
    _stations.removeAt(index);
    _sync();
}

// The step is -1 or 1. Moving the first row up gives target -1 and moving the last one down gives
// the list's size; both are ignored.
void StationDialog::_move(int index, int step)
{
    const int target = index + step;
    if (index < 0 || index >= _stations.size() || target < 0 || target >= _stations.size())
        return;
    _stations.move(index, target);
    _sync();
}

void StationDialog::_update(int index, const Station& station)
{
    if (index >= 0 && index < _stations.size())
        _stations[index] = station;
}

// Goes over all rows, not just the moved one, since a removal or move can change which row is
// first, last or removable.
void StationDialog::_sync()
{
    const auto n = _stations.size();
    syncRows(
        _rows, _stations, _list,
        [this, n](
            StationRow* row, qsizetype i) { row->showStation(_stations[i], i == 0, i == n - 1, n > 1); },
        [this, n](qsizetype i) {
            // Filled by position in the order changed, moveUp, moveDown, remove. The last three
            // have the same type, so swapping them would still compile and would mix up the
            // buttons.
            StationRow::Callbacks callbacks {
                [this](StationRow* row, const Station& s) { _update(_rows.indexOf(row), s); },
                [this](StationRow* row) { _move(_rows.indexOf(row), -1); },
                [this](StationRow* row) { _move(_rows.indexOf(row), 1); },
                [this](StationRow* row) { _remove(_rows.indexOf(row)); },
            };
            return new StationRow(_stations[i], i == 0, i == n - 1, n > 1, std::move(callbacks));
        });
    _count->setText(QStringLiteral("共 ") + QString::number(n) + QStringLiteral(" 个工位"));
}

// The order numbers are rewritten from the final positions, as _move and _remove leave them
// untouched: a list of ST2, ST1 is sent with orders 0 and 1. The ids stay as they are.
void StationDialog::_save()
{
    QList<Station> list;
    for (qsizetype i = 0; i < _stations.size(); ++i) {
        Station s = _stations[i];
        s.order = static_cast<int>(i);
        list.append(s);
    }
    _controller.sequence().setStations(
        list, QStringLiteral("工位已更新（") + QString::number(list.size()) + QStringLiteral(" 个）"));
    accept();
}

void openPhaseZoneDialog(QWidget* context, AppController& controller)
{
    // The dialog and its working copy live on the stack and end with this call, so edits that were
    // not confirmed are dropped with them.
    PhaseZoneDialog dialog(context, controller);
    dialog.run();
}

void openStationDialog(QWidget* context, AppController& controller)
{
    StationDialog dialog(context, controller);
    dialog.run();
}

} // namespace kvq
