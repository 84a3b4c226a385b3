/*
 * Turns the linkage document into a foldable list of its objects and lets the user select, hide,
 * delete or edit them there. Document lists become groups and rows, the model flattens these into
 * one item per shown line, and the delegate paints each line as a slice of its group's card.
 * Document, selection and folding reach the view through refresh(), which has to run after a
 * change to them. Clicks go the other way: the list reports an index and a position, the
 * delegate's boxes tell which part was hit, and the panel calls the controller.
 */
#include "modules/linkage/ui/linkage_model_tree.h"

#include "modules/linkage/domain/linkage_dimensions.h"
#include "modules/linkage/linkage_commands.h"
#include "modules/linkage/ui/linkage_panel_parts.h"
#include "state/app_controller.h"
#include "ui/icons.h"
#include "ui/ui_font.h"

#include <QEvent>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace kvq {

// ---- Groups and rows

namespace {

// Ties a kind to its heading. The texts are UTF-8 bytes, so they are read with QString::fromUtf8.
struct GroupInfo {
    LinkTreeKind kind;
    const char* title;
    const char* icon;
};

// The order here is the order of the groups on screen. A title is also the key under which folding
// is remembered and the id a group header reports, so two groups must not share one, and a changed
// title starts collapsed.
constexpr GroupInfo groupInfos[] = {
    { LinkTreeKind::points, "点 / 关节", "radio_button_checked" },
    { LinkTreeKind::bars, "杆件", "horizontal_rule" },
    { LinkTreeKind::gears, "传动件", "settings" },
    { LinkTreeKind::cams, "凸轮", "pie_chart_outline" },
    { LinkTreeKind::eccentrics, "偏心轮", "circle" },
    { LinkTreeKind::springs, "弹簧", "linear_scale" },
    { LinkTreeKind::dampers, "阻尼器", "compress" },
    { LinkTreeKind::dimensions, "尺寸标注", "straighten" },
    { LinkTreeKind::constraints, "几何约束", "lock_outline" },
    { LinkTreeKind::motors, "驱动", "rotate_right" },
    { LinkTreeKind::meshes, "啮合 / 传动", "link" },
    { LinkTreeKind::lines, "参考线", "timeline" },
};

// Picks the list that belongs to the kind. It has to name the same list as linkageTreeRow() does
// for that kind, since the count made here bounds the index used there.
qsizetype groupSize(const LinkageDoc& doc, LinkTreeKind kind)
{
    switch (kind) {
    case LinkTreeKind::points:
        return doc.points.size();
    case LinkTreeKind::bars:
        return doc.bars.size();
    case LinkTreeKind::gears:
        return doc.gears.size();
    case LinkTreeKind::cams:
        return doc.cams.size();
    case LinkTreeKind::eccentrics:
        return doc.eccentrics.size();
    case LinkTreeKind::springs:
        return doc.springs.size();
    case LinkTreeKind::dampers:
        return doc.dampers.size();
    case LinkTreeKind::dimensions:
        return doc.dimensions.size();
    case LinkTreeKind::constraints:
        return doc.constraints.size();
    case LinkTreeKind::motors:
        return doc.motors.size();
    case LinkTreeKind::meshes:
        return doc.meshes.size();
    case LinkTreeKind::lines:
        return doc.lines.size();
    }
    // Reached just for a value outside the enumeration; a size of 0 keeps such a group out of the
    // tree.
    return 0;
}

} // namespace

// Empty lists yield no group, so a position in the result is not a position in groupInfos: a
// document with three points and one motor gives two groups, points at 0 and motors at 1.
QList<LinkTreeGroup> linkageTreeGroups(const LinkageDoc& doc)
{
    QList<LinkTreeGroup> groups;
    for (const GroupInfo& info : groupInfos) {
        const qsizetype count = groupSize(doc, info.kind);
        if (count > 0)
            groups.append(
                { info.kind, QString::fromUtf8(info.title), QString::fromUtf8(info.icon), int(count) });
    }
    return groups;
}

// Builds the texts of one object in the order icon, id, title, second line. The index must lie
// within the list of that kind; it is not checked here, and the model keeps to it by making rows
// from the group's own count.
LinkTreeRow linkageTreeRow(const LinkageDoc& doc, LinkTreeKind kind, int i)
{
    const QString dot = QStringLiteral(" · ");
    const QString both = QStringLiteral(" ↔ ");
    switch (kind) {
    case LinkTreeKind::points: {
        const LinkPoint& p = doc.points[i];
        // Being a slider outranks being an anchor: an anchored slider gets the slider's icon and
        // name and shows its rail instead of its position.
        const bool slider = p.kind == LinkPointKind::slider;
        const QString icon = slider ? QStringLiteral("swap_horiz")
            : p.anchor              ? QStringLiteral("vertical_align_bottom")
                                    : QStringLiteral("radio_button_checked");
        const QString shown = slider ? QStringLiteral("滑块")
            : p.anchor               ? QStringLiteral("机架")
                                     : QStringLiteral("铰链");
        const QString sub = slider
            ? QStringLiteral("导轨 ") + fmt(p.slideAngle, 0) + QStringLiteral("° · L ")
                + fmt(p.slideLength, 0)
            : QStringLiteral("x ") + fmt(p.x, 1) + QStringLiteral(" · y ") + fmt(p.y, 1);
        return { icon, p.id, p.id + dot + shown, sub };
    }
    case LinkTreeKind::bars: {
        const LinkBar& b = doc.bars[i];
        // Lengths are held in document units and shown in millimetres: 80 units at 0.5 mm per unit
        // read as 40 mm.
        QString sub = fmt(doc.barLength(b.id) * doc.mmPerUnit, 1) + QStringLiteral(" mm");
        // One rigid end is enough for the note; which end it is does not show.
        if (b.aJoint == LinkBarJoint::rigid || b.bJoint == LinkBarJoint::rigid)
            sub += QStringLiteral(" · 含刚性连接");
        return { QStringLiteral("horizontal_rule"), b.id, b.id + dot + b.a + QStringLiteral(" → ") + b.b,
            sub };
    }
    case LinkTreeKind::gears: {
        const LinkGear& g = doc.gears[i];
        const bool bevel = g.kind == LinkGearKind::bevel;
        QString sub
            = QStringLiteral("r ") + fmt(g.radius, 1) + QStringLiteral(" · x ") + fmt(g.profileShift, 2);
        if (bevel)
            sub += QStringLiteral(" · Σ ") + fmt(g.shaftAngle, 0) + QStringLiteral("°");
        return { bevel ? QStringLiteral("hexagon") : QStringLiteral("settings"), g.id,
            g.id + dot + linkEnumShown(g.kind) + QStringLiteral(" Z") + QString::number(g.teeth), sub };
    }
    case LinkTreeKind::cams: {
        const LinkCam& k = doc.cams[i];
        QString sub = QStringLiteral("rx ") + fmt(k.rx, 0) + QStringLiteral(" · ry ") + fmt(k.ry, 0);
        // An empty follower means that none is assigned, and the line then ends after the radii.
        if (!k.follower.isEmpty())
            sub += QStringLiteral(" · 从动 ") + k.follower;
        return { QStringLiteral("pie_chart_outline"), k.id, k.id + QStringLiteral(" · 凸轮"), sub };
    }
    case LinkTreeKind::eccentrics: {
        const LinkEccentric& e = doc.eccentrics[i];
        QString sub
            = QStringLiteral("r ") + fmt(e.radius, 0) + QStringLiteral(" · e ") + fmt(e.eccentricity, 0);
        if (!e.follower.isEmpty())
            sub += QStringLiteral(" · 从动 ") + e.follower;
        return { QStringLiteral("circle"), e.id, e.id + QStringLiteral(" · 偏心轮"), sub };
    }
    case LinkTreeKind::springs: {
        const LinkSpring& s = doc.springs[i];
        return { QStringLiteral("linear_scale"), s.id, s.id + QStringLiteral(" · 弹簧"),
            s.a + both + s.b + QStringLiteral(" · k ") + fmt(s.stiffness, 1) + QStringLiteral(" N/mm") };
    }
    case LinkTreeKind::dampers: {
        const LinkDamper& d = doc.dampers[i];
        return { QStringLiteral("compress"), d.id, d.id + QStringLiteral(" · 阻尼器"),
            d.a + both + d.b + QStringLiteral(" · c ") + fmt(d.coefficient, 2) };
    }
    case LinkTreeKind::dimensions: {
        const LinkDimension& d = doc.dimensions[i];
        // The ends of a dimension go through a label function instead of being shown as stored,
        // because a reference may be a rail end as well as a point id.
        QString sub = linkageDimensionRefLabel(doc, d.a) + both + linkageDimensionRefLabel(doc, d.b) + dot
            + dimensionLabel(d);
        if (!d.enabled)
            sub += QStringLiteral(" · 已停用");
        return { QStringLiteral("straighten"), d.id, d.id + dot + linkEnumShown(d.kind), sub };
    }
    case LinkTreeKind::constraints: {
        const LinkConstraint& k = doc.constraints[i];
        QString sub = k.a + both + k.b;
        // Only these two kinds show their angle; for the others the line names just the two
        // partners.
        if (k.kind == LinkConstraintKind::fixedAngle || k.kind == LinkConstraintKind::rigid)
            sub += dot + fmt(linkDegrees(k.angle), 1) + QStringLiteral("°");
        return { QStringLiteral("lock_outline"), k.id, k.id + dot + linkEnumShown(k.kind), sub };
    }
    case LinkTreeKind::motors: {
        const LinkMotor& m = doc.motors[i];
        const bool linear = m.kind == LinkMotorKind::linear;
        QString sub
            = m.target + dot + fmt(m.speed, 0) + (linear ? QStringLiteral(" mm/s") : QStringLiteral(" °/s"));
        if (!m.enabled)
            sub += QStringLiteral(" · 已停用");
        return { linear ? QStringLiteral("swap_horiz") : QStringLiteral("rotate_right"), m.id,
            m.id + dot + (linear ? QStringLiteral("直线驱动") : QStringLiteral("旋转驱动")), sub };
    }
    case LinkTreeKind::meshes: {
        const LinkMesh& m = doc.meshes[i];
        return { QStringLiteral("link"), m.id, m.id + dot + linkEnumShown(m.kind), m.a + both + m.b };
    }
    case LinkTreeKind::lines: {
        const LinkLine& l = doc.lines[i];
        // The one kind without a second line. twoLinesRole excludes it by name, so a further kind
        // with an empty second line has to be excluded there too, or its rows come out too tall.
        return { QStringLiteral("timeline"), l.id, l.id + QStringLiteral(" · 参考线"), {} };
    }
    }
    return {};
}

// ---- The entries

bool LinkageTreeModel::show(
    const LinkageDocPtr& doc, const QStringList& selection, const QHash<QString, bool>& expanded)
{
    // Works out the new items before touching the model, so that they can be compared with the
    // current ones and a reset is made only when the layout differs.
    const QList<LinkTreeGroup> groups = linkageTreeGroups(*doc);
    QList<Item> items;
    for (int g = 0; g < groups.size(); ++g) {
        // A title missing from the map reads as false, so unknown groups are collapsed.
        const bool open = expanded.value(groups[g].title);
        // The last field marks the entry that closes the group's card: the header itself when
        // collapsed, else the last row. An open group of two points followed by collapsed bars
        // gives header false, row false, row true, header true.
        items.append({ Entry::group, g, 0, !open });
        if (open)
            for (int i = 0; i < groups[g].count; ++i)
                items.append({ Entry::row, g, i, i == groups[g].count - 1 });
    }
    // A placeholder keeps the list from being empty, which also makes the index range of the
    // dataChanged signal below valid.
    if (groups.isEmpty())
        items.append({ Entry::empty, 0, 0, true });
    // Items hold positions and not ids. Replacing one bar by another, or selecting or hiding an
    // object, leaves them equal, and the view then keeps its layout and scroll position and just
    // repaints.
    const bool relaid = items != _items;
    if (relaid)
        beginResetModel();
    // These members change together between the begin and end of the reset: items index into the
    // groups, and the groups' counts belong to this document.
    _doc = doc;
    _selected = QSet<QString>(selection.begin(), selection.end());
    _expanded = expanded;
    _groups = groups;
    _items = std::move(items);
    // Cached rows are keyed by item position and would show the former document's texts if they
    // were kept.
    _rows.clear();
    if (relaid)
        endResetModel();
    else
        Q_EMIT dataChanged(index(0), index(int(_items.size()) - 1));
    // True tells the caller that the view has lost its layout and that the scroll position must be
    // put back.
    return relaid;
}

int LinkageTreeModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: groups are plain items among the rows, so no item has children.
    return parent.isValid() ? 0 : int(_items.size());
}

// Makes a row's texts on first use and keeps them until the next show(), so that repainting does
// not format them again. Valid for row items only: a header's index is 0 and would yield the first
// object of its group. Take what is needed from the reference before asking for another row, as an
// insertion may move the cached entries.
const LinkTreeRow& LinkageTreeModel::_row(int at) const
{
    auto found = _rows.find(at);
    if (found == _rows.end()) {
        const Item& item = _items[at];
        found = _rows.insert(at, linkageTreeRow(*_doc, _groups[item.group].kind, item.index));
    }
    return *found;
}

QVariant LinkageTreeModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= _items.size())
        return {};
    const Item& item = _items[index.row()];
    // Has to come before the group lookup: the placeholder exists exactly when there are no
    // groups, so its group number 0 points at nothing.
    if (item.entry == Entry::empty) {
        if (role == Qt::DisplayRole)
            return QStringLiteral("画布上还没有机构对象。");
        if (role == keyRole)
            return QStringLiteral("model-tree-empty");
        if (role == entryRole)
            return int(Entry::empty);
        return {};
    }
    const LinkTreeGroup& group = _groups[item.group];
    // Roles that headers and rows share, answered without building any row text. Size hints and
    // card slices get by with these.
    switch (role) {
    case entryRole:
        return int(item.entry);
    case groupEndRole:
        return item.groupEnd;
    case lastGroupRole:
        return item.group == _groups.size() - 1;
    // Must agree with whether linkageTreeRow() gives a second line, since the row height follows
    // from this and not from the text.
    case twoLinesRole:
        return item.entry == Entry::row && group.kind != LinkTreeKind::lines;
    case expandedRole:
        return _expanded.value(group.title);
    default:
        break;
    }
    if (item.entry == Entry::group) {
        switch (role) {
        case Qt::DisplayRole:
            return QString(
                group.title + QStringLiteral("（") + QString::number(group.count) + QStringLiteral("）"));
        case keyRole:
            return QString(QStringLiteral("tree-group-") + group.title);
        case iconRole:
            return group.icon;
        // For a header the id is the group title, which the panel uses as the key to fold or
        // unfold it.
        case idRole:
            return group.title;
        default:
            return {};
        }
    }
    const LinkTreeRow& row = _row(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return row.title;
    case keyRole:
        return QString(QStringLiteral("tree-") + row.id);
    case subRole:
        return row.sub;
    case iconRole:
        return row.icon;
    case idRole:
        return row.id;
    case selectedRole:
        // Selection and visibility are looked up on each call instead of being part of the cached
        // row.
        return _selected.contains(row.id);
    case hiddenRole:
        return _doc->isHidden(row.id);
    default:
        return {};
    }
}

// Linear search that builds the texts of the rows it passes. It sees just the laid out items, so
// an object in a collapsed group is not found and gives an invalid index.
QModelIndex LinkageTreeModel::indexOfKey(const QString& key) const
{
    for (int i = 0; i < _items.size(); ++i)
        if (data(index(i), keyRole).toString() == key)
            return index(i);
    return {};
}

// ---- Drawing and hits

namespace {

constexpr int cardLeft = 8; // inside the card, as its padding
constexpr int cardRight = 6;
constexpr int cardPad = 4; // above the header and below the last entry
constexpr int childGap = 2;
constexpr int groupGap = 6;
constexpr int listRight = 4; // room beside the scroll bar
constexpr int buttonSize = 16; // the eye and delete buttons: 12 px icons and 2 px around
// Corner radius of the card; paintCard() also uses twice this value to push corners out of sight.
constexpr int radius = 8;

using Role = LinkageTreeModel::Role;
using Entry = LinkageTreeModel::Entry;

// Draws the card of a group across its entries and tells every part's place.
class TreeDelegate : public QStyledItemDelegate {
public:
    // Heights are measured once from the fonts and the colours are copied, so a change of either
    // needs a new delegate.
    TreeDelegate(const Tokens& t, QObject* parent)
        : QStyledItemDelegate(parent)
        , _t(t)
        , _group(uiFont(11, 600))
        , _title(uiFont(11, 500))
        , _selectedTitle(uiFont(11, 600))
        , _sub(uiFont(10))
        , _empty(uiFont(11))
    {
        _titleHeight = QFontMetrics(_title).height();
        _subHeight = QFontMetrics(_sub).height();
        // At least 16 px for the arrow icon, plus the 2 px above and below that paintHeader()
        // takes off again. A font 14 px high gives 20, one 18 px high gives 22.
        _headerHeight = std::max(16, QFontMetrics(_group).height()) + 4;
    }

    // The height includes the space below the entry, as the view adds none itself. With a header
    // height of 20, a collapsed group that is not the last takes 4 + 20 + 4 + 6 = 34 px. The width
    // is nominal: painting uses the rectangle handed over by the view.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        const Entry entry = Entry(index.data(Role::entryRole).toInt());
        if (entry == Entry::empty)
            return { 100, qRound(11 * 1.5) };
        const int body = entry == Entry::group ? cardPad + _headerHeight
                                               : rowHeight(index.data(Role::twoLinesRole).toBool());
        return { 100, body + below(index) };
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QRect r = option.rect;
        const Entry entry = Entry(index.data(Role::entryRole).toInt());
        if (entry == Entry::empty) {
            p->setFont(_empty);
            p->setPen(QColor::fromRgba(_t.textMute));
            p->drawText(r.adjusted(0, 0, -listRight, 0), Qt::AlignLeft | Qt::AlignVCenter,
                p->fontMetrics().elidedText(index.data().toString(), Qt::ElideRight, r.width() - listRight));
            // The early return has to undo the save above as well, or the painter's state would
            // leak into the next entry.
            p->restore();
            return;
        }
        // The card goes first, since the header or row is drawn on top of it.
        paintCard(*p, r, index, entry == Entry::group);
        if (entry == Entry::group)
            paintHeader(*p, content(r, index), index);
        else
            paintRow(*p, content(r, index), index);
        p->restore();
    }

    // The header's or row's own box within the entry.
    QRect content(const QRect& r, const QModelIndex& index) const
    {
        // Painting, taps and showItem() all take their box from here, which keeps the hit areas on
        // the drawn parts. For an entry 300 px wide at 0 the box starts at 9 and is 280 wide: it
        // ends at 289, which leaves 6 px padding, 1 px border and the 4 px beside the scroll bar.
        const bool group = Entry(index.data(Role::entryRole).toInt()) == Entry::group;
        const int top = r.top() + (group ? cardPad : 0);
        const int height = group ? _headerHeight : rowHeight(index.data(Role::twoLinesRole).toBool());
        return QRect(r.left() + 1 + cardLeft, top, r.width() - listRight - 2 - cardLeft - cardRight, height);
    }
    QRect deleteButton(const QRect& row) const
    {
        // The same margins as in paintRow(); change both together.
        const QRect inner = row.adjusted(4, 3, -2, -3);
        // QRect::right() is the last pixel inside, hence the + 1. For a row 30 px high at 0, inner
        // covers 3 to 26 with its centre at 14, so the button covers 7 to 22, with 4 px left above
        // and below.
        return QRect(
            inner.right() + 1 - buttonSize, inner.center().y() + 1 - buttonSize / 2, buttonSize, buttonSize);
    }
    // Sits 6 px to the left of the delete button, so the two areas do not overlap.
    QRect eyeButton(const QRect& row) const { return deleteButton(row).translated(-buttonSize - 6, 0); }

private:
    int rowHeight(bool twoLines) const
    {
        return 6 + std::max(buttonSize, _titleHeight + (twoLines ? _subHeight : 0));
    }
    int below(const QModelIndex& index) const
    {
        // Inside a card the gap is still card surface. After the last entry come the card's own
        // padding and, except for the last group, the bare gap to the next card.
        if (!index.data(Role::groupEndRole).toBool())
            return childGap;
        return cardPad + (index.data(Role::lastGroupRole).toBool() ? 0 : groupGap);
    }

    // The slice of the group's rounded card that this entry covers.
    void paintCard(QPainter& p, const QRect& r, const QModelIndex& index, bool first) const
    {
        const bool last = index.data(Role::groupEndRole).toBool();
        QRectF slice(r.left(), r.top(), r.width() - listRight, r.height());
        // The gap between two groups belongs to this entry's rectangle but not to the card, so it
        // is cut off and stays transparent.
        if (last && !index.data(Role::lastGroupRole).toBool())
            slice.setBottom(slice.bottom() - groupGap);
        // Half a pixel inwards puts the 1 px border on whole pixels, so antialiasing does not
        // smear it over two.
        QRectF card = slice.adjusted(0.5, 0.5, -0.5, -0.5);
        // Where the card continues in a neighbouring entry, it is extended by 16 px beyond the
        // slice. The clip then cuts off the rounded corners and the closing edge, and only
        // straight sides remain, which join up from entry to entry.
        if (!first)
            card.setTop(card.top() - 2 * radius);
        if (!last)
            card.setBottom(card.bottom() + 2 * radius);
        p.save();
        p.setClipRect(slice);
        QPainterPath box;
        box.addRoundedRect(card, radius, radius);
        p.fillPath(box, QColor::fromRgba(_t.surfaceAlt));
        p.setPen(QPen(QColor::fromRgba(_t.border), 1));
        p.drawPath(box);
        p.restore();
    }

    void paintHeader(QPainter& p, const QRect& box, const QModelIndex& index) const
    {
        const QRect inner = box.adjusted(2, 2, -2, -2);
        const bool expanded = index.data(Role::expandedRole).toBool();
        paintMaterialIcon(p, QRectF(inner.left(), inner.center().y() - 6, 13, 13),
            index.data(Role::iconRole).toString(), QColor::fromRgba(_t.textDim), 13);
        const QRect arrow(inner.right() + 1 - 16, inner.center().y() - 7, 16, 16);
        paintMaterialIcon(p, arrow, expanded ? QStringLiteral("expand_less") : QStringLiteral("expand_more"),
            QColor::fromRgba(expanded ? _t.textDim : _t.textMute), 16);
        // The 17 are the 13 px icon and a 4 px gap; another 4 px stay free before the arrow.
        // Longer titles are elided to this width.
        const QRect text(
            inner.left() + 13 + 4, inner.top(), arrow.left() - 4 - inner.left() - 17, inner.height());
        p.setFont(_group);
        p.setPen(QColor::fromRgba(_t.text));
        p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
            p.fontMetrics().elidedText(index.data().toString(), Qt::ElideRight, text.width()));
    }

    void paintRow(QPainter& p, const QRect& box, const QModelIndex& index) const
    {
        const bool selected = index.data(Role::selectedRole).toBool();
        const bool hidden = index.data(Role::hiddenRole).toBool();
        if (selected) {
            QPainterPath fill;
            fill.addRoundedRect(QRectF(box), 6, 6);
            p.fillPath(fill, QColor::fromRgba(linkTint(_t.accent, 0.10)));
        }
        const QRect inner = box.adjusted(4, 3, -2, -3);
        paintMaterialIcon(p, QRectF(inner.left(), inner.center().y() - 6, 13, 13),
            index.data(Role::iconRole).toString(),
            QColor::fromRgba(hidden ? _t.textMute : (selected ? _t.accent : _t.textDim)), 13);
        // The buttons come from the functions that _tap() tests against, so what is drawn is what
        // reacts.
        const QRect eye = eyeButton(box);
        const QRect remove = deleteButton(box);
        const QColor faint = QColor::fromRgba(_t.textMute);
        // A 12 px icon inside the 16 px button; the margin around it counts as part of the button.
        // The icon shows the present state, whereas the context menu names the change it would
        // make.
        paintMaterialIcon(p, QRectF(eye).adjusted(2, 2, -2, -2),
            hidden ? QStringLiteral("visibility_off") : QStringLiteral("visibility"), faint, 12);
        paintMaterialIcon(p, QRectF(remove).adjusted(2, 2, -2, -2), QStringLiteral("close"), faint, 12);

        const int left = inner.left() + 13 + 6;
        // The text ends 6 px before the eye button, the leftmost of the two.
        const int width = eye.left() - 6 - left;
        const QString sub = index.data(Role::subRole).toString();
        // Title and second line are centred as one block, and a title without a second line is
        // centred alone. The lower bound of 0 keeps a block taller than the row from starting
        // above it.
        const int block = _titleHeight + (sub.isEmpty() ? 0 : _subHeight);
        const int top = inner.top() + std::max(0, (inner.height() - block) / 2);
        p.setFont(selected ? _selectedTitle : _title);
        p.setPen(QColor::fromRgba(hidden ? _t.textMute : (selected ? _t.accent : _t.textSub)));
        p.drawText(QRect(left, top, width, _titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
            p.fontMetrics().elidedText(index.data().toString(), Qt::ElideRight, width));
        if (sub.isEmpty())
            return;
        QColor second = faint;
        // The second line is in the muted colour already, so a hidden object is told apart by
        // making it fainter.
        second.setAlphaF(hidden ? 0.7 : 1);
        p.setFont(_sub);
        p.setPen(second);
        p.drawText(QRect(left, top + _titleHeight, width, _subHeight), Qt::AlignLeft | Qt::AlignVCenter,
            p.fontMetrics().elidedText(sub, Qt::ElideRight, width));
    }

    Tokens _t;
    QFont _group, _title, _selectedTitle, _sub, _empty;
    int _titleHeight = 0;
    int _subHeight = 0;
    int _headerHeight = 0;
};

// The list: a click on an entry, a right click on a row; it takes no focus and selects nothing
// itself, so the keys stay with the canvas and the shell.
class TreeList : public QListView {
public:
    // The position is in viewport coordinates, the same as those of visualRect().
    std::function<void(const QModelIndex&, QPoint)> onTap;
    std::function<void(const QModelIndex&, QPoint)> onContext; // global position

    TreeList()
    {
        setFocusPolicy(Qt::NoFocus);
        setSelectionMode(QAbstractItemView::NoSelection);
        setEditTriggers(QAbstractItemView::NoEditTriggers);
        // Entries differ in height, and the panel saves and restores the scroll position as a
        // pixel value.
        setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        // A bar that stays in place keeps the entries' width the same whether or not the content
        // overflows.
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setFrameShape(QFrame::NoFrame);
        setMouseTracking(false);
        viewport()->setAutoFillBackground(false);
        viewport()->setCursor(Qt::PointingHandCursor); // every entry is a tap target
        setAutoFillBackground(false);
        setStyleSheet(QStringLiteral("QListView{background:transparent;border:none;}"));
    }

protected:
    // The base class is not called, so the view's own handling of the press, such as changing the
    // current index, does not take place.
    void mousePressEvent(QMouseEvent* event) override
    {
        const QModelIndex at = indexAt(event->position().toPoint());
        // The menu opens on the press, and a right press leaves a pending left press as it is.
        if (event->button() == Qt::RightButton) {
            if (at.isValid() && onContext)
                onContext(at, event->globalPosition().toPoint());
            return;
        }
        // Remembered for the release. A press beside the entries stores an invalid index, and a
        // press of another button drops the pending tap.
        _pressed = event->button() == Qt::LeftButton ? QPersistentModelIndex(at) : QPersistentModelIndex();
    }
    // Qt sends a double click in place of the second press. Treated as a press, two quick clicks
    // count as two taps, so a group folds and unfolds again.
    void mouseDoubleClickEvent(QMouseEvent* event) override { mousePressEvent(event); }
    // Swallowed so that dragging with the button down starts no selection or drag in the base
    // class.
    void mouseMoveEvent(QMouseEvent*) override { }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Cleared before the callback runs. A tap needs press and release on the same entry.
        // Because the index is persistent, a model reset in between makes it invalid, and the
        // release does nothing instead of hitting whatever moved under the pointer.
        const QPersistentModelIndex pressed = std::exchange(_pressed, QPersistentModelIndex());
        const QPoint at = event->position().toPoint();
        if (event->button() == Qt::LeftButton && pressed.isValid() && indexAt(at) == pressed && onTap)
            onTap(pressed, at);
    }

private:
    QPersistentModelIndex _pressed;
};

} // namespace

// ---- The panel

LinkageModelTreePanel::LinkageModelTreePanel(const LinkagePanelEnv& env)
    : _env(env)
{
    setObjectName(QStringLiteral("linkageModelTree"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 8);
    outer->setSpacing(6);
    _header = new LinkItem(_headerNode());
    outer->addWidget(_header);
    _model = new LinkageTreeModel;
    _model->setParent(this);
    auto* list = new TreeList;
    list->setObjectName(QStringLiteral("model-tree-scroll"));
    // showItem() and _tap() cast the view's delegate to TreeDelegate without a check, so no other
    // kind may be set.
    list->setItemDelegate(new TreeDelegate(_env.tok, list));
    list->setModel(_model);
    list->onTap = [this](const QModelIndex& index, QPoint at) { _tap(index, at); };
    list->onContext = [this](const QModelIndex& index, QPoint at) {
        // Group headers and the placeholder have no menu.
        if (Entry(index.data(Role::entryRole).toInt()) == Entry::row)
            _treeContextMenu(index.data(Role::idRole).toString(), at);
    };
    _view = list;
    outer->addWidget(_view);
    outer->addStretch(1);
    // Comes last, as it uses the header, the view and the model.
    refresh();
}

QAbstractScrollArea* LinkageModelTreePanel::scrollArea() const
{
    return _view;
}

// Brings the panel up to date with the project. The header is renewed even while the list is
// closed, since its count still shows; the rest is left until the list opens again.
void LinkageModelTreePanel::refresh()
{
    _header->apply(_headerNode());
    _view->setVisible(_open);
    if (!_open)
        return;
    // Before the layout, so that the scroll range follows from the final height.
    _fitListHeight();
    const AppController& c = *_env.controller;
    // A group that went away starts collapsed when it comes back.
    QHash<QString, bool> kept;
    for (const LinkTreeGroup& g : linkageTreeGroups(*c.project().linkage))
        if (_expanded.value(g.title))
            kept.insert(g.title, true);
    _expanded = kept;
    // Read before show(), because a reset takes the view back to the top.
    const int scrolled = _view->verticalScrollBar()->value();
    // True for the first refresh of the open list after a collapse. The exchange records the
    // generation, so later refreshes keep their place.
    const bool anew = std::exchange(_shownGeneration, _collapseGeneration) != _collapseGeneration;
    if (_model->show(c.project().linkage, c.linkage().linkageSelection(), _expanded)) {
        // Laid out now, so that the list keeps its place (a new column starts at the top).
        _view->doItemsLayout();
        _view->verticalScrollBar()->setValue(anew ? 0 : scrolled);
    }
}

// Scrolls to the entry or button with this key and returns its box in viewport coordinates. The
// result is an empty rectangle when the key is unknown, its group is collapsed or the list is not
// visible.
QRect LinkageModelTreePanel::showItem(const QString& key)
{
    enum class Part { whole, eye, remove } part = Part::whole;
    QModelIndex index = _model->indexOfKey(key);
    for (const auto& [prefix, button] : { std::pair { QStringLiteral("tree-eye-"), Part::eye },
             std::pair { QStringLiteral("tree-del-"), Part::remove } }) {
        // Buttons have no index of their own, so their keys are mapped to the row: "tree-eye-B1"
        // looks for "tree-B1" and keeps the eye as the part. An entry whose own key matches in
        // full wins over this reading.
        if (!index.isValid() && key.startsWith(prefix)) {
            index = _model->indexOfKey(QStringLiteral("tree-") + key.mid(prefix.size()));
            part = button;
        }
    }
    if (!index.isValid() || !_view->isVisible())
        return {};
    // Scroll first: visualRect() depends on the scroll position.
    _view->scrollTo(index);
    const QRect entry = _view->visualRect(index);
    const auto* delegate = static_cast<const TreeDelegate*>(_view->itemDelegate());
    const QRect box = delegate->content(entry, index);
    switch (part) {
    case Part::eye:
        return delegate->eyeButton(box);
    case Part::remove:
        return delegate->deleteButton(box);
    case Part::whole:
        break;
    }
    return box;
}

void LinkageModelTreePanel::_tap(const QModelIndex& index, QPoint at)
{
    const Entry entry = Entry(index.data(Role::entryRole).toInt());
    // Copied out before any action, so nothing has to read the index after the controller has
    // changed the document.
    const QString id = index.data(Role::idRole).toString();
    if (entry == Entry::group) {
        _expanded[id] = !_expanded.value(id);
        // Handed to linkLater and not called here, as refresh() may reset the model while the list
        // is still handling the mouse event for this index.
        linkLater(this, [this] { refresh(); });
        return;
    }
    if (entry != Entry::row)
        return;
    // Anything in the entry outside the two buttons selects the object, including the margin
    // around the row and the gap below it.
    const auto* delegate = static_cast<const TreeDelegate*>(_view->itemDelegate());
    const QRect box = delegate->content(_view->visualRect(index), index);
    AppController* c = _env.controller;
    if (delegate->eyeButton(box).contains(at))
        c->linkage().toggleLinkageVisibility(id);
    else if (delegate->deleteButton(box).contains(at))
        c->linkage().deleteLinkageObject(id);
    else
        c->linkage().selectLinkage(id);
}

void LinkageModelTreePanel::_fitListHeight()
{
    // The context widget's window is preferred to the panel's own, which may not be the final one
    // before the panel is placed.
    QWidget* window = _env.context ? _env.context->window() : this->window();
    // The height follows one window at a time, so the filter moves along when the window changes.
    if (window != _window) {
        if (_window)
            _window->removeEventFilter(this);
        _window = window;
        if (_window)
            _window->installEventFilter(this);
    }
    // Leaves 220 px of the window to everything else, within 260 to 1200: a window 900 high gives
    // 680, one 400 high would give 180 and gets 260, one 1500 high would give 1280 and gets 1200.
    _view->setFixedHeight(std::clamp(window ? window->height() - 220 : 260, 260, 1200));
}

bool LinkageModelTreePanel::eventFilter(QObject* watched, QEvent* event)
{
    // A closed list is skipped, since refresh() fits the height when it opens. The event is passed
    // on in either case.
    if (watched == _window && event->type() == QEvent::Resize && _open)
        _fitListHeight();
    return QWidget::eventFilter(watched, event);
}

void LinkageModelTreePanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Placed in a window only now, perhaps.
    if (_open)
        _fitListHeight();
}

LinkNode LinkageModelTreePanel::_headerNode() const
{
    const Tokens& t = _env.tok;
    // The callbacks stored in the nodes change the panel, while building the nodes does not. They
    // hold a plain pointer, which fits a header that is a child widget of the panel.
    auto* self = const_cast<LinkageModelTreePanel*>(this);
    LinkNode title = linkText(QStringLiteral("模型树"), 11.5, t.text, 600);
    title.icon = QStringLiteral("account_tree");
    title.iconSize = 14;
    title.iconColor = t.textDim;
    // Title and count form one tap target that does the same as the arrow at the end of the row.
    LinkNode toggle = linkRow(
        { title,
            linkText(QStringLiteral("(") + QString::number(_env.controller->project().linkage->elementCount())
                    + QStringLiteral(")"),
                10.5, t.textMute) },
        6, QStringLiteral("model-tree-toggle"));
    toggle.stretch = 1;
    toggle.onTap = [self] { self->_toggleOpen(); };
    QList<LinkNode> row { toggle };
    // With the list closed there is nothing to collapse, so the button is left out.
    if (_open) {
        LinkNode collapse;
        collapse.icon = QStringLiteral("unfold_less");
        collapse.iconSize = 15;
        collapse.iconColor = t.textDim;
        collapse.padding = QMargins(2, 2, 2, 2);
        collapse.tip = QStringLiteral("一键收拢全部分组");
        collapse.key = QStringLiteral("model-tree-collapse-all");
        collapse.onTap = [self] { self->_collapseAll(); };
        row.append(collapse);
    }
    LinkNode open;
    open.icon = _open ? QStringLiteral("expand_less") : QStringLiteral("expand_more");
    open.iconSize = 16;
    open.iconColor = t.textMute;
    open.padding = QMargins(2, 2, 2, 2);
    open.key = QStringLiteral("model-tree-open-toggle");
    open.onTap = [self] { self->_toggleOpen(); };
    row.append(open);
    LinkNode card = linkRow(row, 4);
    card.fill = t.surfaceAlt;
    card.frame = t.border;
    card.radius = 8;
    card.padding = QMargins(10, 6, 8, 6);
    return card;
}

void LinkageModelTreePanel::_toggleOpen()
{
    // The counter goes up on closing too, but refresh() records it only while open. From 3,
    // closing makes it 4 and reopening 5; the value last recorded is still 3, so the reopened list
    // starts at the top.
    _open = !_open;
    // Reopening builds the list anew, every group collapsed.
    _expanded.clear();
    ++_collapseGeneration;
    linkLater(this, [this] { refresh(); });
}

// Folds every group but leaves the panel open. If all were collapsed already, the items stay equal
// and the scroll position is not touched.
void LinkageModelTreePanel::_collapseAll()
{
    _expanded.clear();
    ++_collapseGeneration;
    linkLater(this, [this] { refresh(); });
}

void LinkageModelTreePanel::_treeContextMenu(const QString& id, QPoint position)
{
    const Tokens& t = _env.tok;
    // Read when the menu opens and used for its label and icon; the action itself toggles whatever
    // state holds when it is chosen.
    const bool hidden = _env.controller->project().linkage->isHidden(id);
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("model-tree-menu"));
    // The menu is made anew for each right click and deletes itself on closing, so they do not
    // pile up under the panel.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The highlight is written with its alpha value; the plain form of name() would drop it and
    // make the tint opaque.
    menu->setStyleSheet(QStringLiteral("QMenu{background:%1;border:1px solid %2;}QMenu::item{min-height:48px;"
                                       "padding:0 16px 0 8px;}QMenu::item:selected{background:%3;}")
                            .arg(QColor::fromRgba(t.surfaceAlt).name(), QColor::fromRgba(t.border).name(),
                                QColor::fromRgba(linkTint(t.accent, 0.12)).name(QColor::HexArgb)));
    QAction* edit = menu->addAction(
        materialIcon(QStringLiteral("edit"), QColor::fromRgba(t.accent), 15), QStringLiteral("编辑参数…"));
    // The handler tells the actions apart by this data and not by their text, so labels can change
    // freely.
    edit->setData(QStringLiteral("edit"));
    QAction* visibility = menu->addAction(
        materialIcon(hidden ? QStringLiteral("visibility") : QStringLiteral("visibility_off"),
            QColor::fromRgba(t.textDim), 15),
        hidden ? QStringLiteral("显示") : QStringLiteral("隐藏"));
    visibility->setData(QStringLiteral("visibility"));
    QAction* remove
        = menu->addAction(materialIcon(QStringLiteral("delete_outline"), QColor::fromRgba(t.danger), 15),
            QStringLiteral("删除"));
    remove->setData(QStringLiteral("delete"));
    AppController* c = _env.controller;
    QPointer<LinkageModelTreePanel> panel = this;
    // Copied, because popup() returns at once and the dialog is opened later still; references to
    // locals or to the panel's member might no longer hold by then.
    const LinkagePanelEnv env = _env;
    QObject::connect(menu, &QMenu::triggered, this, [panel, c, env, id](QAction* action) {
        if (!panel)
            return;
        const QString choice = action->data().toString();
        // The dialog goes through linkOpenLater instead of opening inside the menu's signal, while
        // the menu is still closing.
        if (choice == QStringLiteral("edit"))
            linkOpenLater(env, [env, id](QWidget*) { openLinkageEditDialog(env, id); });
        else if (choice == QStringLiteral("visibility"))
            c->linkage().toggleLinkageVisibility(id);
        else if (choice == QStringLiteral("delete"))
            c->linkage().deleteLinkageObject(id);
    });
    menu->popup(position);
}

QList<LinkTreeGroup> LinkageModelTreePanel::_modelTree() const
{
    return linkageTreeGroups(*_env.controller->project().linkage);
}

} // namespace kvq
