/*
 * Lists the diagram's layers and turns taps into layer commands. The constructor builds the fixed
 * header; the rows appear once refresh() has been called. refresh() hands the slot a key and a
 * builder, and _rows then asks _layerRow for one row per layer. The handlers name a layer by its
 * id and go through the controller; rename and colour first ask in a dialog and then send a
 * changed copy of the layer.
 */
#include "modules/architecture/ui/arch_layers.h"

#include "modules/architecture/architecture_commands.h"
#include "modules/architecture/ui/arch_panel_parts.h"
#include "render/row_bands.h"
#include "state/app_controller.h"
#include "theme/qt_theme.h"
#include "ui/dialogs/app_dialog.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace kvq {

namespace {

// A layer's row: the active one framed in the accent colour on a faint accent ground.
class LayerRow : public ClickableFrame {
public:
    // onDoubleTap must not be empty, because the double-click handler calls it unchecked.
    LayerRow(const Tokens& t, bool active, std::function<void()> onDoubleTap)
        : _t(t)
        , _active(active)
        , _onDoubleTap(std::move(onDoubleTap))
    {
        setObjectName(QStringLiteral("archLayerRow"));
        setProperty("active", active);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath box;
        // The half-pixel inset puts the 1 px outline on pixel centres: in a row 100 wide it runs
        // from 0.5 to 99.5, so it is neither cut off nor smeared over two columns.
        box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        // In bands of rows: the raster engine hands the many row runs of the whole box to its
        // thread pool.
        inRowBands(
            p, rect(),
            [&] {
                p.fillPath(box, _active ? withOpacity(_t.accent, 0.12) : qcolor(_t.surfaceAlt));
                p.setPen(QPen(_active ? qcolor(_t.accent) : qcolor(_t.border), 1));
                p.drawPath(box);
            },
            roundedBandRows);
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton)
            _onDoubleTap();
    }

private:
    Tokens _t;
    bool _active;
    std::function<void()> _onDoubleTap;
};

// Puts what the rows show into one string, so that comparing strings tells whether they are out of
// date. A new detail drawn in a row must be added here too, or a change to it would leave the old
// row standing. Adding or removing a layer changes the key as well, which lets the delete buttons
// come and go.
QString layersKey(const ArchDoc& doc)
{
    QString key = doc.activeLayer();
    for (const ArchLayer& l : doc.layers)
        key += QStringLiteral("\n%1\t%2\t%3\t%4%5")
                   .arg(l.id, l.name, archColorHex(l.color))
                   .arg(l.visible)
                   .arg(l.locked);
    return key;
}

} // namespace

// dialogContext is kept in a QPointer and may be destroyed before this section; the dialogs are
// then skipped. _slot gets its parent when the column takes it.
ArchLayersSection::ArchLayersSection(AppController& controller, const Tokens& t, QWidget* dialogContext)
    : _c(controller)
    , _t(t)
    , _context(dialogContext)
    , _slot(new ArchSlot)
{
    setObjectName(QStringLiteral("archLayers"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    header->addWidget(archSectionTitle(t, QStringLiteral("图层")), 1);
    AppController* c = &_c;
    auto* add = new ArchTap(t, ArchTap::Kind::mini, QStringLiteral("＋ 新建"), QString(),
        [c] { c->architecture().addArchLayer(); });
    add->setObjectName(QStringLiteral("archAddLayer"));
    header->addWidget(add);
    column->addLayout(header);
    column->addWidget(_slot);
}

void ArchLayersSection::refresh()
{
    _slot->setContent(layersKey(*_c.project().arch), [this] { return _rows(); });
}

QWidget* ArchLayersSection::_rows()
{
    const ArchDoc& doc = *_c.project().arch;
    auto* rows = new QWidget;
    auto* column = new QVBoxLayout(rows);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    for (int i = 0; i < doc.layers.size(); ++i)
        column->addWidget(_layerRow(doc.layers[i].id, i));
    return rows;
}

// id and index must name the same layer. The index serves to read it now; the handlers keep the
// id, because positions shift when a layer is removed.
QWidget* ArchLayersSection::_layerRow(const QString& id, int index)
{
    const ArchDoc& doc = *_c.project().arch;
    const ArchLayer& layer = doc.layers[index];
    const bool active = doc.activeLayer() == id;
    AppController* c = &_c;
    const Tokens& t = _t;
    // The section is captured, not the row, since a stored name changes the key and the row may be
    // replaced.
    auto* row = new LayerRow(t, active, [this, id] { archLater(this, [this, id] { _renameLayer(id); }); });
    row->setAccessibleName(layer.name);
    row->setOnClick([c, id] { c->architecture().setArchActiveLayer(id); });
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(4, 2, 6, 2);
    line->setSpacing(2);

    // The label names what a tap will do, while the icon shows the present state: a visible layer
    // has the visible icon with 隐藏图层. The lock follows the same rule.
    auto* eye = new ArchTap(t, ArchTap::Kind::icon,
        layer.visible ? QStringLiteral("隐藏图层") : QStringLiteral("显示图层"),
        layer.visible ? QStringLiteral("visibility_outlined") : QStringLiteral("visibility_off_outlined"),
        [c, id] { c->architecture().toggleArchLayerVisible(id); });
    eye->setObjectName(QStringLiteral("archLayerVisible"));
    eye->setSize(14);
    eye->setColor(layer.visible ? t.textSub : t.textDim);
    auto* lock = new ArchTap(t, ArchTap::Kind::icon,
        layer.locked ? QStringLiteral("解锁图层") : QStringLiteral("锁定图层"),
        layer.locked ? QStringLiteral("lock_outline") : QStringLiteral("lock_open_outlined"),
        [c, id] { c->architecture().toggleArchLayerLocked(id); });
    lock->setObjectName(QStringLiteral("archLayerLock"));
    lock->setSize(14);
    lock->setColor(layer.locked ? t.warn : t.textSub);
    auto* dot = new ArchTap(t, ArchTap::Kind::swatch, QStringLiteral("图层颜色"), QString(),
        [this, id] { archLater(this, [this, id] { _pickLayerColor(id); }); });
    dot->setObjectName(QStringLiteral("archLayerColor"));
    dot->setSize(15);
    dot->setColor(layer.color);
    ElidedLabel* name = makeElidedLabel(layer.name, 12, active ? 700 : 400);
    name->setObjectName(QStringLiteral("archLayerName"));
    setArchTextColor(name, active ? t.accent : t.text);
    line->addWidget(eye);
    line->addWidget(lock);
    line->addSpacing(4);
    line->addWidget(dot);
    line->addSpacing(6);
    line->addWidget(name, 1);
    // With a single layer there is no other one to take its objects, so no delete button is
    // offered.
    if (doc.layers.size() > 1) {
        auto* remove = new ArchTap(t, ArchTap::Kind::icon, QStringLiteral("删除图层（对象移入首层）"),
            QStringLiteral("close"), [c, id] { c->architecture().removeArchLayer(id); });
        remove->setObjectName(QStringLiteral("archLayerRemove"));
        remove->setSize(14);
        remove->setColor(t.textDim);
        line->addWidget(remove);
    }
    return row;
}

void ArchLayersSection::_renameLayer(const QString& id)
{
    if (!_context)
        return;
    const ArchLayer layer = _c.project().arch->layerById(id);
    const std::optional<QString> text
        = showTextEditDialog(_context, layer.name, QStringLiteral("重命名图层"));
    // Cancelling, blank text and an unchanged name leave the document alone. Outer spaces are cut
    // before storing, so " DB " becomes "DB".
    if (!text || text->trimmed().isEmpty() || *text == layer.name)
        return;
    _c.architecture().updateArchLayer(
        layer.copyWith({ .name = text->trimmed() }), QStringLiteral("图层已重命名"));
}

void ArchLayersSection::_pickLayerColor(const QString& id)
{
    if (!_context)
        return;
    const ArchLayer layer = _c.project().arch->layerById(id);
    // An empty result means the dialog was left without a choice, and no command is sent.
    if (const std::optional<Argb> color = askArchLayerColor(_context, _t, layer.color))
        _c.architecture().updateArchLayer(
            layer.copyWith({ .color = *color }), QStringLiteral("图层颜色已更新"));
}

// A tap on a swatch both chooses and closes, so there is no confirm button. The handlers hold
// dialog and chosen by reference, which works because both locals outlive run().
std::optional<Argb> askArchLayerColor(QWidget* context, const Tokens& t, Argb current)
{
    AppDialog dialog(context);
    dialog.setObjectName(QStringLiteral("archLayerColorDialog"));
    dialog.setTitle(QStringLiteral("图层颜色"), 15);
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    std::optional<Argb> chosen;
    for (Argb color : kArchPalette) {
        auto* swatch = new ArchTap(
            t, ArchTap::Kind::swatch, archColorHex(color), QString(), [&dialog, &chosen, color] {
                chosen = color;
                dialog.accept();
            });
        swatch->setObjectName(QStringLiteral("archLayerColorChoice"));
        swatch->setSize(30);
        swatch->setColor(color);
        // A current colour outside the palette leaves no swatch marked.
        swatch->setActive(color == current);
        row->addWidget(swatch);
    }
    dialog.body()->addLayout(row);
    dialog.addButton(QStringLiteral("取消"), ButtonKind::text, [&dialog] { dialog.reject(); });
    dialog.run();
    return chosen;
}

} // namespace kvq
