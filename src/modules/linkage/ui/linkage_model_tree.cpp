#include "modules/linkage/ui/linkage_model_tree.h"

#include "modules/linkage/domain/linkage_dimensions.h"
#include "modules/linkage/linkage_commands.h"
#include "modules/linkage/ui/linkage_panel_parts.h"
#include "state/app_controller.h"
#include "ui/icons.h"

#include <QEvent>
#include <QMenu>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace kvq {

LinkageModelTreePanel::LinkageModelTreePanel(const LinkagePanelEnv& env)
    : _env(env)
{
    setObjectName(QStringLiteral("linkageModelTree"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 8);
    outer->setSpacing(6);
    _header = new LinkItem(_headerNode());
    outer->addWidget(_header);
    _list = new LinkItem(linkColumn({}, 6));
    _list->setObjectName(QStringLiteral("model-tree-list"));
    _scroll = new QScrollArea;
    _scroll->setObjectName(QStringLiteral("model-tree-scroll"));
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    _scroll->viewport()->setAutoFillBackground(false);
    _scroll->setWidget(_list);
    outer->addWidget(_scroll);
    outer->addStretch(1);
    refresh();
}

void LinkageModelTreePanel::refresh()
{
    _header->apply(_headerNode());
    _scroll->setVisible(_open);
    if (!_open)
        return;
    _fitListHeight();
    const QList<LinkTreeGroup> groups = _modelTree();
    // A group that went away starts collapsed when it comes back.
    QHash<QString, bool> kept;
    QList<LinkNode> column;
    for (const LinkTreeGroup& g : groups) {
        if (_expanded.value(g.title))
            kept.insert(g.title, true);
    }
    _expanded = kept;
    for (const LinkTreeGroup& g : groups)
        column.append(_treeGroup(g));
    if (groups.isEmpty()) {
        LinkNode empty = linkText(QStringLiteral("画布上还没有机构对象。"), 11, _env.tok.textMute, 400, 0);
        empty.lineHeight = 1.5;
        column.append(keyed(empty, QStringLiteral("model-tree-empty")));
    }
    LinkNode list
        = linkColumn({ linkColumn(column, 6,
                         QStringLiteral("model-tree-groups-") + QString::number(_collapseGeneration)) },
            0);
    list.padding = QMargins(0, 0, 4, 0);
    _list->apply(list);
}

void LinkageModelTreePanel::_fitListHeight()
{
    QWidget* window = _env.context ? _env.context->window() : this->window();
    if (window != _window) {
        if (_window)
            _window->removeEventFilter(this);
        _window = window;
        if (_window)
            _window->installEventFilter(this);
    }
    _scroll->setFixedHeight(std::clamp(window ? window->height() - 220 : 260, 260, 1200));
}

bool LinkageModelTreePanel::eventFilter(QObject* watched, QEvent* event)
{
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
    auto* self = const_cast<LinkageModelTreePanel*>(this);
    LinkNode title = linkText(QStringLiteral("模型树"), 11.5, t.text, 600);
    title.icon = QStringLiteral("account_tree");
    title.iconSize = 14;
    title.iconColor = t.textDim;
    LinkNode toggle = linkRow(
        { title,
            linkText(QStringLiteral("(") + QString::number(_env.controller->project().linkage->elementCount())
                    + QStringLiteral(")"),
                10.5, t.textMute) },
        6, QStringLiteral("model-tree-toggle"));
    toggle.stretch = 1;
    toggle.onTap = [self] { self->_toggleOpen(); };
    QList<LinkNode> row { toggle };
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
    _open = !_open;
    // Reopening builds the list anew, every group collapsed.
    _expanded.clear();
    ++_collapseGeneration;
    linkLater(this, [this] { refresh(); });
}

void LinkageModelTreePanel::_collapseAll()
{
    _expanded.clear();
    ++_collapseGeneration;
    linkLater(this, [this] { refresh(); });
}

LinkNode LinkageModelTreePanel::_treeGroup(const LinkTreeGroup& group) const
{
    const Tokens& t = _env.tok;
    const bool expanded = _expanded.value(group.title);
    auto* self = const_cast<LinkageModelTreePanel*>(this);
    LinkNode title
        = linkText(group.title + QStringLiteral("（") + QString::number(group.count) + QStringLiteral("）"),
            11, t.text, 600);
    title.icon = group.icon;
    title.iconSize = 13;
    title.iconColor = t.textDim;
    title.stretch = 1;
    LinkNode arrow;
    arrow.icon = expanded ? QStringLiteral("expand_less") : QStringLiteral("expand_more");
    arrow.iconSize = 16;
    arrow.iconColor = expanded ? t.textDim : t.textMute;
    LinkNode header = linkRow({ title, arrow }, 4, QStringLiteral("tree-group-head"));
    header.padding = QMargins(2, 2, 2, 2);
    header.onTap = [self, title = group.title] {
        self->_expanded[title] = !self->_expanded.value(title);
        linkLater(self, [self] { self->refresh(); });
    };
    QList<LinkNode> children { header };
    if (expanded)
        children += group.rows;
    LinkNode card = linkColumn(children, 2, QStringLiteral("tree-group-") + group.title);
    card.fill = t.surfaceAlt;
    card.frame = t.border;
    card.radius = 8;
    card.padding = QMargins(8, 4, 6, 4);
    return card;
}

LinkNode LinkageModelTreePanel::_treeRow(
    const QString& icon, const QString& id, const QString& title, const QString& sub) const
{
    const Tokens& t = _env.tok;
    AppController* c = _env.controller;
    const LinkageDoc& doc = *c->project().linkage;
    const bool selected = c->linkage().linkageSelection().contains(id);
    const bool hidden = doc.isHidden(id);
    LinkNode glyph;
    glyph.icon = icon;
    glyph.iconSize = 13;
    glyph.iconColor = hidden ? t.textMute : (selected ? t.accent : t.textDim);
    LinkNode head
        = linkText(title, 11, hidden ? t.textMute : (selected ? t.accent : t.textSub), selected ? 600 : 500);
    QList<LinkNode> texts { head };
    if (!sub.isEmpty()) {
        LinkNode second = linkText(sub, 10, t.textMute);
        second.opacity = hidden ? 0.7 : 1;
        texts.append(second);
    }
    LinkNode column = linkColumn(texts, 0);
    column.stretch = 1;
    auto button = [&](const QString& name, const QString& key, std::function<void()> onTap) {
        LinkNode b;
        b.icon = name;
        b.iconSize = 12;
        b.iconColor = t.textMute;
        b.padding = QMargins(2, 2, 2, 2);
        b.key = key + id;
        b.onTap = std::move(onTap);
        return b;
    };
    LinkNode row
        = linkRow({ glyph, column,
                      button(hidden ? QStringLiteral("visibility_off") : QStringLiteral("visibility"),
                          QStringLiteral("tree-eye-"), [c, id] { c->linkage().toggleLinkageVisibility(id); }),
                      button(QStringLiteral("close"), QStringLiteral("tree-del-"),
                          [c, id] { c->linkage().deleteLinkageObject(id); }) },
            6, QStringLiteral("tree-") + id);
    row.fill = selected ? linkTint(t.accent, 0.10) : 0;
    row.radius = 6;
    row.padding = QMargins(4, 3, 2, 3);
    row.active = selected;
    row.onTap = [c, id] { c->linkage().selectLinkage(id); };
    auto* self = const_cast<LinkageModelTreePanel*>(this);
    row.onContext = [self, id](QPoint at) { self->_treeContextMenu(id, at); };
    return row;
}

void LinkageModelTreePanel::_treeContextMenu(const QString& id, QPoint position)
{
    const Tokens& t = _env.tok;
    const bool hidden = _env.controller->project().linkage->isHidden(id);
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("model-tree-menu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setStyleSheet(QStringLiteral("QMenu{background:%1;border:1px solid %2;}QMenu::item{min-height:48px;"
                                       "padding:0 16px 0 8px;}QMenu::item:selected{background:%3;}")
                            .arg(QColor::fromRgba(t.surfaceAlt).name(), QColor::fromRgba(t.border).name(),
                                QColor::fromRgba(linkTint(t.accent, 0.12)).name(QColor::HexArgb)));
    QAction* edit = menu->addAction(
        materialIcon(QStringLiteral("edit"), QColor::fromRgba(t.accent), 15), QStringLiteral("编辑参数…"));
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
    const LinkagePanelEnv env = _env;
    QObject::connect(menu, &QMenu::triggered, this, [panel, c, env, id](QAction* action) {
        if (!panel)
            return;
        const QString choice = action->data().toString();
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
    const LinkageDoc& doc = *_env.controller->project().linkage;
    const QString dot = QStringLiteral(" · ");
    const QString both = QStringLiteral(" ↔ ");
    QList<LinkTreeGroup> groups;
    // Rows are described only for expanded groups: a collapsed group shows its count alone.
    auto add = [&](const QString& title, const QString& icon, const auto& list, const auto& row) {
        if (list.isEmpty())
            return;
        LinkTreeGroup g { title, icon, static_cast<int>(list.size()), {} };
        if (_expanded.value(title)) {
            for (const auto& e : list)
                g.rows.append(row(e));
        }
        groups.append(std::move(g));
    };

    add(QStringLiteral("点 / 关节"), QStringLiteral("radio_button_checked"), doc.points,
        [&](const LinkPoint& p) {
            const bool slider = p.kind == LinkPointKind::slider;
            const QString icon = slider ? QStringLiteral("swap_horiz")
                : p.anchor              ? QStringLiteral("vertical_align_bottom")
                                        : QStringLiteral("radio_button_checked");
            const QString kind = slider ? QStringLiteral("滑块")
                : p.anchor              ? QStringLiteral("机架")
                                        : QStringLiteral("铰链");
            const QString sub = slider
                ? QStringLiteral("导轨 ") + fmt(p.slideAngle, 0) + QStringLiteral("° · L ")
                    + fmt(p.slideLength, 0)
                : QStringLiteral("x ") + fmt(p.x, 1) + QStringLiteral(" · y ") + fmt(p.y, 1);
            return _treeRow(icon, p.id, p.id + dot + kind, sub);
        });
    add(QStringLiteral("杆件"), QStringLiteral("horizontal_rule"), doc.bars, [&](const LinkBar& b) {
        QString sub = fmt(doc.barLength(b.id) * doc.mmPerUnit, 1) + QStringLiteral(" mm");
        if (b.aJoint == LinkBarJoint::rigid || b.bJoint == LinkBarJoint::rigid)
            sub += QStringLiteral(" · 含刚性连接");
        return _treeRow(
            QStringLiteral("horizontal_rule"), b.id, b.id + dot + b.a + QStringLiteral(" → ") + b.b, sub);
    });
    add(QStringLiteral("传动件"), QStringLiteral("settings"), doc.gears, [&](const LinkGear& g) {
        const bool bevel = g.kind == LinkGearKind::bevel;
        QString sub
            = QStringLiteral("r ") + fmt(g.radius, 1) + QStringLiteral(" · x ") + fmt(g.profileShift, 2);
        if (bevel)
            sub += QStringLiteral(" · Σ ") + fmt(g.shaftAngle, 0) + QStringLiteral("°");
        return _treeRow(bevel ? QStringLiteral("hexagon") : QStringLiteral("settings"), g.id,
            g.id + dot + linkEnumShown(g.kind) + QStringLiteral(" Z") + QString::number(g.teeth), sub);
    });
    add(QStringLiteral("凸轮"), QStringLiteral("pie_chart_outline"), doc.cams, [&](const LinkCam& k) {
        QString sub = QStringLiteral("rx ") + fmt(k.rx, 0) + QStringLiteral(" · ry ") + fmt(k.ry, 0);
        if (!k.follower.isEmpty())
            sub += QStringLiteral(" · 从动 ") + k.follower;
        return _treeRow(QStringLiteral("pie_chart_outline"), k.id, k.id + QStringLiteral(" · 凸轮"), sub);
    });
    add(QStringLiteral("偏心轮"), QStringLiteral("circle"), doc.eccentrics, [&](const LinkEccentric& e) {
        QString sub
            = QStringLiteral("r ") + fmt(e.radius, 0) + QStringLiteral(" · e ") + fmt(e.eccentricity, 0);
        if (!e.follower.isEmpty())
            sub += QStringLiteral(" · 从动 ") + e.follower;
        return _treeRow(QStringLiteral("circle"), e.id, e.id + QStringLiteral(" · 偏心轮"), sub);
    });
    add(QStringLiteral("弹簧"), QStringLiteral("linear_scale"), doc.springs, [&](const LinkSpring& s) {
        return _treeRow(QStringLiteral("linear_scale"), s.id, s.id + QStringLiteral(" · 弹簧"),
            s.a + both + s.b + QStringLiteral(" · k ") + fmt(s.stiffness, 1) + QStringLiteral(" N/mm"));
    });
    add(QStringLiteral("阻尼器"), QStringLiteral("compress"), doc.dampers, [&](const LinkDamper& d) {
        return _treeRow(QStringLiteral("compress"), d.id, d.id + QStringLiteral(" · 阻尼器"),
            d.a + both + d.b + QStringLiteral(" · c ") + fmt(d.coefficient, 2));
    });
    add(QStringLiteral("尺寸标注"), QStringLiteral("straighten"), doc.dimensions,
        [&](const LinkDimension& d) {
            QString sub = linkageDimensionRefLabel(doc, d.a) + both + linkageDimensionRefLabel(doc, d.b) + dot
                + dimensionLabel(d);
            if (!d.enabled)
                sub += QStringLiteral(" · 已停用");
            return _treeRow(QStringLiteral("straighten"), d.id, d.id + dot + linkEnumShown(d.kind), sub);
        });
    add(QStringLiteral("几何约束"), QStringLiteral("lock_outline"), doc.constraints,
        [&](const LinkConstraint& k) {
            QString sub = k.a + both + k.b;
            if (k.kind == LinkConstraintKind::fixedAngle || k.kind == LinkConstraintKind::rigid)
                sub += dot + fmt(linkDegrees(k.angle), 1) + QStringLiteral("°");
            return _treeRow(QStringLiteral("lock_outline"), k.id, k.id + dot + linkEnumShown(k.kind), sub);
        });
    add(QStringLiteral("驱动"), QStringLiteral("rotate_right"), doc.motors, [&](const LinkMotor& m) {
        const bool linear = m.kind == LinkMotorKind::linear;
        QString sub
            = m.target + dot + fmt(m.speed, 0) + (linear ? QStringLiteral(" mm/s") : QStringLiteral(" °/s"));
        if (!m.enabled)
            sub += QStringLiteral(" · 已停用");
        return _treeRow(linear ? QStringLiteral("swap_horiz") : QStringLiteral("rotate_right"), m.id,
            m.id + dot + (linear ? QStringLiteral("直线驱动") : QStringLiteral("旋转驱动")), sub);
    });
    add(QStringLiteral("啮合 / 传动"), QStringLiteral("link"), doc.meshes, [&](const LinkMesh& m) {
        return _treeRow(QStringLiteral("link"), m.id, m.id + dot + linkEnumShown(m.kind), m.a + both + m.b);
    });
    add(QStringLiteral("参考线"), QStringLiteral("timeline"), doc.lines, [&](const LinkLine& l) {
        return _treeRow(QStringLiteral("timeline"), l.id, l.id + QStringLiteral(" · 参考线"));
    });
    return groups;
}

} // namespace kvq
