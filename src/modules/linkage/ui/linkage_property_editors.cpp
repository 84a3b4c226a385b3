// The property editor cards of every element kind, the list of cards of a selection and the edit
// dialog that hosts one card. A card is described from the element record of the last refresh;
// each action works on that record and calls one command.

#include "modules/linkage/domain/linkage_dimensions.h"
#include "modules/linkage/domain/linkage_geometry.h"
#include "modules/linkage/domain/linkage_mass.h"
#include "modules/linkage/linkage_commands.h"
#include "modules/linkage/ui/linkage_panel_parts.h"
#include "state/app_controller.h"
#include "ui/controller_bridge.h"
#include "ui/dialogs/app_dialog.h"

#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cmath>
#include <numbers>

namespace kvq {

namespace {

// The kinds of the record types, for the generic buttons.
LinkNode titleLine(const Tokens& t, const QString& text)
{
    LinkNode n = linkText(text, 11.5, t.text, 700);
    n.stretch = 1;
    return n;
}

// An omitted key reaches keyed() as a null string, so readouts with and without a key take the
// same path.
LinkNode readout(const Tokens& t, const QString& text, const QString& key = {})
{
    return keyed(linkText(text, 10.5, t.textDim, 400, 0), key);
}

LinkNode note(const Tokens& t, const QString& text)
{
    LinkNode n = linkText(text, 10, t.textMute, 400, 0);
    n.lineHeight = 1.4;
    return n;
}

// The element id becomes part of the card's key: an element with id P1 gives "editor-P1". Cards
// placed in one column therefore have distinct keys as long as the ids differ.
LinkNode card(const Tokens& t, QList<LinkNode> children, const QString& id)
{
    return linkCard(t, std::move(children), QStringLiteral("editor-") + id);
}

// The builder of the cards of one panel or dialog.
struct Editors {
    // Both references belong to the caller and last for one build of the cards, while the button
    // handlers run much later. Handlers must therefore copy what they use (`env = env`, `c = c`,
    // the record) and must not capture `this`, `t` or `doc`.
    const LinkagePanelEnv& env;
    const Tokens& t;
    // This and `doc` are filled by their default initialisers when the struct is built from `{
    // env, t }`. Members initialise in declaration order, so `env` has to stay above both.
    AppController* c = env.controller;
    // Bound once, when the struct is built, so the cards of one build read the same document. The
    // project must have a linkage at that moment, because the pointer is dereferenced without a
    // check.
    const LinkageDoc& doc = *env.controller->project().linkage;

    LinkNode mini(const QString& text, std::function<void()> onTap, bool danger = false) const
    {
        return linkMini(t, text, std::move(onTap), danger);
    }

    // A button whose prompt's number goes to `apply`.
    LinkNode numberButton(const QString& text, const QString& title, double initial, LinkageNumberTexts texts,
        std::function<void(double)> apply) const
    {
        // `env = env` copies the environment behind the reference into the handler. Capturing the
        // member through `this` would leave the handler with a dangling pointer once the cards are
        // built.
        return mini(text, [env = env, title, initial, texts, apply] {
            linkPromptNumber(env, title, initial, texts, apply);
        });
    }

    // `bar` changes nothing but the prompt text: a mass of 0 is explained as "by line density" for
    // a bar and as "automatic" for the other elements. The typed number, 0 included, goes to
    // `apply` as it is.
    LinkNode massButton(
        const QString& id, double mass, std::function<void(double)> apply, bool bar = false) const
    {
        return numberButton(QStringLiteral("质量"),
            id
                + (bar ? QStringLiteral(" 质量（kg，0 = 按线密度）")
                       : QStringLiteral(" 质量（kg，0 = 自动）")),
            mass, { .suffix = QStringLiteral("kg") }, std::move(apply));
    }

    LinkNode driveButton(const QString& id) const
    {
        return mini(QStringLiteral("设为原动件"), [c = c, id] { c->linkage().addLinkageMotor(id); });
    }

    // Takes no id, because the command works on the selection as it stands at the click. With
    // several elements selected that is more than the element of this card; deleteObject() is the
    // variant bound to one id.
    LinkNode deleteSelection() const
    {
        return mini(
            QStringLiteral("删除"), [c = c] { c->linkage().deleteLinkageSelection(); }, true);
    }

    // Bound to the captured id, so the rest of the selection is left out of it. The cards of
    // motors, springs and dampers use this one.
    LinkNode deleteObject(const QString& id) const
    {
        return mini(
            QStringLiteral("删除"), [c = c, id] { c->linkage().deleteLinkageObject(id); }, true);
    }

    // ---- Points

    std::optional<QString> nearestFreeSlider(const LinkPoint& point) const
    {
        // A slider can take over a movable hinge and nothing else: a point that is itself a slider
        // or is fixed to the frame gets no target, and pointEditor() then leaves the connect
        // button out.
        if (point.kind != LinkPointKind::pivot || point.anchor)
            return std::nullopt;
        // A point that serves as the centre of a gear, or of a cam in the next loop, is not
        // offered for merging either, so the search ends before any slider is looked at.
        for (const LinkGear& g : doc.gears) {
            if (g.center == point.id)
                return std::nullopt;
        }
        for (const LinkCam& k : doc.cams) {
            if (k.center == point.id)
                return std::nullopt;
        }
        std::optional<QString> best;
        double bestDistance = 0;
        for (const LinkPoint& s : doc.points) {
            // Hidden sliders are passed over, so the button never names a target that the user has
            // hidden.
            if (s.kind != LinkPointKind::slider || s.id == point.id || doc.isHidden(s.id))
                continue;
            // A bar between the two points, whichever of them is its `a` end, rules the slider
            // out: merging would bring both ends of that bar together in one point.
            bool joined = false;
            for (const LinkBar& b : doc.bars)
                joined = joined || (b.a == point.id && b.b == s.id) || (b.b == point.id && b.a == s.id);
            if (joined)
                continue;
            const double d = std::hypot(s.x - point.x, s.y - point.y);
            // The first candidate is taken whatever its distance, since bestDistance means nothing
            // until `best` is set. The strict comparison keeps the earlier slider on a tie: for a
            // point at (0, 0), sliders at (30, 40) and (0, 50) are both 50 away, and the one
            // listed first in the document wins.
            if (!best || d < bestDistance) {
                best = s.id;
                bestDistance = d;
            }
        }
        return best;
    }

    // Builds the card from top to bottom: title, position, joint reaction, joint chips, buttons
    // and, for a slider, the rail rows. The toggle buttons capture the state shown on the card and
    // send its opposite, so label and action agree even if the point changes before the click.
    LinkNode pointEditor(const LinkPoint& point) const
    {
        const QString id = point.id;
        const bool slider = point.kind == LinkPointKind::slider;
        QList<LinkNode> title { titleLine(t,
            id + QStringLiteral(" · ")
                + (slider ? QStringLiteral("移动副 / 滑块") : QStringLiteral("转动副 / 铰链"))) };
        if (!slider) {
            title.append(keyed(linkText(point.anchor ? QStringLiteral("机架") : QStringLiteral("活动"), 10.5,
                                   point.anchor ? t.accent : t.textMute, 600),
                QStringLiteral("point-tag")));
        }
        QList<LinkNode> rows { linkRow(title, 6),
            readout(t, QStringLiteral("x ") + fmt(point.x, 2) + QStringLiteral("  y ") + fmt(point.y, 2),
                QStringLiteral("point-position")) };
        // The reaction is computed only while gravity is on. linkageJointReaction() yields a
        // vector and the card shows its magnitude, so components (3, 4) read as 5 N.
        if (doc.gravityOn) {
            const QPointF f = linkageJointReaction(doc, id);
            rows.append(readout(t,
                QStringLiteral("支反力 ") + fmt(std::hypot(f.x(), f.y()), 2)
                    + QStringLiteral(" N（作用力 / 反作用力等大反向）")));
        }
        // The joint section needs at least one bar at the point. The check also keeps `allRigid`
        // below from being true for an empty list, where 0 rigid ends would equal 0 bars.
        const QList<LinkBar> bars = linkageBarsAt(doc, id);
        if (!bars.isEmpty()) {
            int rigid = 0;
            // A bar has a joint type at each end, and the one that counts is at the end lying on
            // this point: aJoint if the bar starts here, bJoint otherwise. Joint types other than
            // `rigid` add 0.
            for (const LinkBar& b : bars)
                rigid += (b.a == id ? b.aJoint : b.bJoint) == LinkBarJoint::rigid ? 1 : 0;
            // With 3 bars of which 2 are rigid this is false, so the hinge chip is the lit one and
            // the note below explains the mixed state. Pressing either chip sets the whole point
            // to one state.
            const bool allRigid = rigid == bars.size();
            // One bevel gear centred here is enough to block locking, whatever other gears share
            // the centre.
            bool bevel = false;
            for (const LinkGear& g : doc.gears)
                bevel = bevel || (g.kind == LinkGearKind::bevel && g.center == id);
            rows.append(linkSec(t, QStringLiteral("铰接点约束")));
            // For a bevel centre the rigid chip gets an empty handler, while the hinge chip keeps
            // its own, so bars that are already rigid at such a point can still be released.
            rows.append(
                linkFlow({ linkChip(
                               t, QStringLiteral("铰接（自由转动）"),
                               [c = c, id] { c->linkage().setLinkagePointRigid(id, false); }, !allRigid),
                    linkChip(
                        t, QStringLiteral("刚性连接"),
                        bevel ? std::function<void()>()
                              : [c = c, id] { c->linkage().setLinkagePointRigid(id, true); },
                        allRigid) }));
            // The order of the cases matters. The bevel restriction outranks the rest, the fully
            // and partly rigid states come next, and the base angle is looked up only when no bar
            // here is rigid yet. That lookup tells a point that lacks a reference to lock against
            // from one that is ready to be locked.
            QString text;
            if (bevel)
                text = QStringLiteral("伞齿轮轴在绘图平面内，不能锁定平面杆件。");
            else if (allRigid)
                text = QStringLiteral("已锁定该点 ") + QString::number(bars.size())
                    + QStringLiteral(" 根杆件的相对角度。");
            else if (rigid > 0)
                text = QStringLiteral("该点只有部分杆件为刚性；点「刚性连接」可统一锁定全部杆件。");
            else if (!linkageJointRigidBaseAngle(doc, id))
                text = QStringLiteral("该铰点只有一根杆件或没有固定基准：请先设为机架、连接滑块 / 齿轮 / "
                                      "凸轮，或在该点再连一根杆件。");
            else
                text = QStringLiteral("刚性连接会锁定该点所有杆件的相对角度；铰接允许自由转动。");
            rows.append(keyed(note(t, text), QStringLiteral("joint-note")));
        }
        QList<LinkNode> buttons;
        // A slider gets no frame button, just as it shows no frame tag in its title.
        if (!slider) {
            buttons.append(mini(point.anchor ? QStringLiteral("取消机架") : QStringLiteral("设为机架"),
                [c = c, id, anchor = point.anchor] { c->linkage().setLinkageAnchor(id, !anchor); }));
        }
        buttons.append(
            mini(slider ? QStringLiteral("改为铰链") : QStringLiteral("改为滑块"), [c = c, id, slider] {
                // `slider` is the kind at the time the card was built, so the command gets the
                // kind named on the button rather than a toggle of the state at the click.
                c->linkage().setLinkagePointKind(id, slider ? LinkPointKind::pivot : LinkPointKind::slider);
            }));
        buttons.append(mini(point.trace ? QStringLiteral("隐藏轨迹") : QStringLiteral("显示轨迹"),
            [c = c, id, trace = point.trace] { c->linkage().setLinkageTrace(id, !trace); }));
        // The id in the label is also the one captured, so a click merges into the slider the user
        // read on the button, even if another one has come closer since.
        if (const std::optional<QString> target = nearestFreeSlider(point)) {
            buttons.append(mini(QStringLiteral("连接到滑块 ") + *target,
                [c = c, id, to = *target] { c->linkage().mergeLinkagePointTo(id, to); }));
        }
        // The handler sends back the whole captured record with only the mass replaced, so its
        // other fields are those of the last build. The mass, parameter and toggle handlers of the
        // other cards work alike, and this is why cards have to be rebuilt after a document
        // change.
        buttons.append(massButton(id, point.mass,
            [c = c, point](double v) { c->linkage().updateLinkagePoint(point.copyWith({ .mass = v })); }));
        buttons.append(driveButton(id));
        buttons.append(deleteSelection());
        rows.append(linkFlow(buttons, 4, QStringLiteral("point-buttons")));
        // The rail rows follow the common buttons and carry buttons of their own. They are plain
        // rows of this card, not a second card.
        if (slider)
            rows += railSection(point);
        return card(t, rows, id);
    }

    // Expects a slider point, since it reads the slide fields without checking the kind. It
    // returns bare rows, so the caller decides which card holds them.
    QList<LinkNode> railSection(const LinkPoint& point) const
    {
        const QString id = point.id;
        const QPointF a = point.slideA();
        const QPointF b = point.slideB();
        QList<LinkNode> rows {
            readout(t,
                QStringLiteral("导轨 A(") + fmt(a.x(), 0) + QStringLiteral(", ") + fmt(a.y(), 0)
                    + QStringLiteral(") → B(") + fmt(b.x(), 0) + QStringLiteral(", ") + fmt(b.y(), 0)
                    + QStringLiteral(")"),
                QStringLiteral("rail-ends")),
            readout(t,
                QStringLiteral("方向 ") + fmt(point.slideAngle, 1) + QStringLiteral("° · 长度 ")
                    + fmt(point.slideLength, 0) + QStringLiteral(" mm"),
                QStringLiteral("rail-direction")),
            note(t,
                QStringLiteral("拖导轨本体整体平移 · 拖 A/B 菱形手柄改方向 / 长度 · 拖滑块方块沿导轨滑动")),
        };
        QList<LinkNode> buttons;
        // 0° and 180° describe the same line but opposite directions, and a rail runs from A to B,
        // so both are offered. `angle` is captured by value, which gives every button its own
        // number.
        for (const double angle : { 0.0, 45.0, 90.0, 135.0, 180.0 }) {
            buttons.append(mini(fmt(angle, 0) + QStringLiteral("°"),
                [c = c, id, angle] { c->linkage().setLinkageRailAngle(id, angle); }));
        }
        buttons.append(numberButton(QStringLiteral("角度…"), QStringLiteral("导轨方向角（°）"),
            point.slideAngle, { .suffix = QStringLiteral("°") },
            [c = c, id](double v) { c->linkage().setLinkageRailAngle(id, v); }));
        buttons.append(numberButton(QStringLiteral("改长度"), QStringLiteral("导轨长度（世界单位）"),
            point.slideLength, { .suffix = QStringLiteral("mm") },
            [c = c, id](double v) { c->linkage().setLinkageRailLength(id, v); }));
        // The two calls mirror each other: the first point passed is the end to be typed, the
        // second is the one that stays where it is.
        buttons.append(railEndButton(id, true, a, b));
        buttons.append(railEndButton(id, false, b, a));
        buttons.append(
            mini(QStringLiteral("滑到中心"), [c = c, id] { c->linkage().centerLinkageSlider(id); }));
        rows.append(linkFlow(buttons, 4, QStringLiteral("rail-buttons")));
        return rows;
    }

    // Asks for X, then (while the panel is still shown) for Y, of one rail end; the other end stays.
    LinkNode railEndButton(const QString& id, bool endA, QPointF end, QPointF other) const
    {
        const QString name = endA ? QStringLiteral("A") : QStringLiteral("B");
        return mini(name + QStringLiteral(" 坐标"), [env = env, c = c, id, endA, end, other, name] {
            // The work runs in a callback that receives the widget to open the prompts over.
            // Everything else it needs is captured by value, including both rail ends as they were
            // when the card was built.
            linkOpenLater(env, [c, id, endA, end, other, name](QWidget* context) {
                const QString title = QStringLiteral("导轨 ") + name + QStringLiteral(" 点 ");
                const std::optional<double> x
                    = askLinkageNumber(context, title + QStringLiteral("X"), end.x());
                // Cancelling the X prompt ends the edit before Y is asked for. Nothing has been
                // written by then, so the rail is unchanged.
                if (!x)
                    return;
                // The Y prompt runs its own event loop, during which the panel can be destroyed.
                // QPointer turns null in that case, whereas the raw `context` would keep a stale
                // address.
                QPointer<QWidget> still = context;
                const std::optional<double> y
                    = askLinkageNumber(context, title + QStringLiteral("Y"), end.y());
                // Both coordinates and a living panel are required, so a half-entered point never
                // reaches the document.
                if (!y || !still)
                    return;
                const QPointF typed(*x, *y);
                // The command takes the ends in the order A, B, so the typed point has to go into
                // the right slot. Editing B to (100, 0) with A at (0, 0) sends (0, 0) and (100,
                // 0); editing A puts the typed point first.
                c->linkage().setLinkageRailEnds(id, endA ? typed : other, endA ? other : typed);
            });
        });
    }

    // ---- Bars

    LinkNode barJointRow(const LinkBar& bar, bool endA) const
    {
        const LinkBarJoint current = endA ? bar.aJoint : bar.bJoint;
        QList<LinkNode> row { linkText(
            endA ? QStringLiteral("A 端") : QStringLiteral("B 端"), 10.5, t.textDim) };
        // The chips come from the enum helper rather than from a list written here, so this row
        // and its handlers need no change when the helper returns another joint type.
        for (const LinkBarJoint joint : linkEnumValues<LinkBarJoint>()) {
            row.append(linkChip(
                t, linkEnumShown(joint),
                [c = c, id = bar.id, endA, joint] { c->linkage().setLinkageBarJoint(id, endA, joint); },
                joint == current));
        }
        return linkFlow(row, 4, endA ? QStringLiteral("joint-a") : QStringLiteral("joint-b"));
    }

    // Shows the length, its lock, the joints and the links to the end points. How much of the
    // joint part appears depends on whether the mechanism gives either end an angle to be locked
    // to.
    LinkNode barEditor(const LinkBar& bar) const
    {
        const QString id = bar.id;
        // The document stores lengths in its own units, so the readout multiplies by mmPerUnit:
        // 120 units at 0.5 mm per unit show as 60.00 mm. The two chips further down are opposite
        // readings of one flag, so exactly one of them is lit.
        QList<LinkNode> rows {
            linkRow({ titleLine(t,
                id + QStringLiteral(" · 杆件")
                    + (bar.lengthLocked ? QStringLiteral("（定长）") : QString())) }),
            readout(t,
                bar.a + QStringLiteral(" → ") + bar.b + QStringLiteral(" · 长度 ")
                    + fmt(doc.barLength(id) * doc.mmPerUnit, 2) + QStringLiteral(" mm"),
                QStringLiteral("bar-readout")),
            note(t, QStringLiteral("杆件是刚体：拖动端点与仿真都保持该长度，只能通过编辑对话框修改。")),
            linkFlow({ linkChip(
                           t, QStringLiteral("定长"),
                           [c = c, id] { c->linkage().setLinkageBarLengthLocked(id, true); },
                           bar.lengthLocked),
                linkChip(
                    t, QStringLiteral("可变长度"),
                    [c = c, id] { c->linkage().setLinkageBarLengthLocked(id, false); }, !bar.lengthLocked) }),
        };
        // An end has a base when linkageComponentDriveAngle() finds an angle for its point. Each
        // end is tested on its own, so a bar may have a base at A, at B, at both or at neither.
        const bool baseA = linkageComponentDriveAngle(doc, bar.a).has_value();
        const bool baseB = linkageComponentDriveAngle(doc, bar.b).has_value();
        rows.append(keyed(
            note(t,
                baseA || baseB
                    ? QStringLiteral(
                        "连接方式：刚性连接后杆件随零件转角锁定；转动副 / 球头可相对转动。点下方「编辑 A/B "
                        "端铰点」可设置该铰点的整体约束。")
                    : QStringLiteral(
                        "当前 A/B 端没有零件驱动基准。若某个铰点连接两根以上杆件，可点下方「编辑 A/B "
                        "端铰点」在「铰接点约束」里设为刚性。")),
            QStringLiteral("bar-base-note")));
        // The joint type of a single end is offered only where that end has a base. Without one,
        // the note above sends the user to the card of the end point, where all bars of the point
        // are locked together.
        if (baseA)
            rows.append(barJointRow(bar, true));
        if (baseB)
            rows.append(barJointRow(bar, false));
        // These buttons edit nothing. They select the end point, which brings up its own card with
        // the point-wide joint chips. The ids are copied because `bar` is a reference that does
        // not outlive the build.
        rows.append(linkFlow({ mini(QStringLiteral("编辑 A 端铰点"),
                                   [c = c, p = bar.a] { c->linkage().selectLinkage(p); }),
            mini(QStringLiteral("编辑 B 端铰点"), [c = c, p = bar.b] { c->linkage().selectLinkage(p); }) }));
        rows.append(linkFlow(
            { mini(QStringLiteral("长度 / 定长"),
                  [env = env, c = c, bar, doc = env.controller->project().linkage] {
                      // The handler holds the document pointer taken at build time, not the `doc`
                      // reference, so the prompt reads the bar and its document from the same
                      // state. Length and lock are written together, and a cancelled prompt writes
                      // nothing.
                      linkOpenLater(env, [c, bar, doc](QWidget* context) {
                          if (const std::optional<LinkBarLengthSpec> spec
                              = askLinkageBarLength(context, bar, *doc))
                              c->linkage().setLinkageBarLength(bar.id, spec->length, spec->locked);
                      });
                  }),
                driveButton(id),
                massButton(
                    id, bar.mass,
                    [c = c, bar](double v) { c->linkage().updateLinkageBar(bar.copyWith({ .mass = v })); },
                    true),
                deleteSelection() },
            4, QStringLiteral("bar-buttons")));
        return card(t, rows, id);
    }

    // ---- Gears, cams, eccentrics, drives

    LinkNode gearEditor(const LinkGear& gear) const
    {
        const QString id = gear.id;
        QString centre = QStringLiteral("中心 ") + gear.center;
        // If the centre id finds no point, the line falls back to the bare id without coordinates.
        if (const LinkPoint* p = doc.pointById(gear.center))
            centre += QStringLiteral(" (") + fmt(p->x, 0) + QStringLiteral(", ") + fmt(p->y, 0)
                + QStringLiteral(")");
        // The module is not stored but derived as pitch diameter over tooth count: radius 40 with
        // 20 teeth gives 2 * 40 / 20 = 4. A gear without teeth shows 0 instead of dividing by
        // zero.
        const double module = gear.teeth > 0 ? 2 * gear.radius / gear.teeth : 0;
        QList<LinkNode> rows { linkRow(
                                   { titleLine(t, id + QStringLiteral(" · ") + linkEnumShown(gear.kind)) }),
            readout(t, centre, QStringLiteral("gear-centre")),
            readout(t,
                QStringLiteral("半径 ") + fmt(gear.radius, 1) + QStringLiteral(" · 齿数 ")
                    + QString::number(gear.teeth) + QStringLiteral(" · 变位 x ") + fmt(gear.profileShift, 2)),
            readout(t,
                QStringLiteral("模数 m ") + fmt(module, 2) + QStringLiteral(" · 压力角 ")
                    + fmt(gear.pressureAngle, 0) + QStringLiteral("° · 转角 ")
                    + fmt(linkDegrees(gear.angle), 0) + QStringLiteral("°"),
                QStringLiteral("gear-module")) };
        // Cone, axis, shaft and spiral angles and the hand are shown for bevel gears alone; for
        // the other kinds the card leaves them out.
        if (gear.kind == LinkGearKind::bevel) {
            rows.append(readout(t,
                QStringLiteral("伞齿轮 δ ") + fmt(gear.coneAngle, 1) + QStringLiteral("° · 轴 ")
                    + fmt(gear.axisAngle, 0) + QStringLiteral("° · Σ ") + fmt(gear.shaftAngle, 0)
                    + QStringLiteral("° · β ") + fmt(gear.spiralAngle, 1) + QStringLiteral("° · ")
                    + (gear.leftHand ? QStringLiteral("左旋") : QStringLiteral("右旋"))));
        }
        rows.append(linkFlow({ mini(QStringLiteral("传动件参数…"),
                                   [env = env, c = c, gear] {
                                       // The prompt gets the gear of the last build and returns a
                                       // complete gear, which replaces the record in one command.
                                       // An empty result means the user cancelled, and the
                                       // document is not touched.
                                       linkOpenLater(env, [c, gear](QWidget* context) {
                                           if (const std::optional<LinkGear> g
                                               = askLinkageGear(context, gear))
                                               c->linkage().updateLinkageGear(*g);
                                       });
                                   }),
            driveButton(id),
            massButton(id, gear.mass,
                [c = c, gear](double v) { c->linkage().updateLinkageGear(gear.copyWith({ .mass = v })); }),
            deleteSelection() }));
        return card(t, rows, id);
    }

    LinkNode camEditor(const LinkCam& cam) const
    {
        const QString id = cam.id;
        QList<LinkNode> rows { linkRow({ titleLine(t, id + QStringLiteral(" · 凸轮")) }),
            readout(t,
                QStringLiteral("rx ") + fmt(cam.rx, 1) + QStringLiteral(" · ry ") + fmt(cam.ry, 1)
                    + QStringLiteral(" · 瓣数 ") + QString::number(cam.lobes)),
            readout(t,
                QStringLiteral("从动件 ")
                    + (cam.follower.isEmpty() ? QStringLiteral("未指定") : cam.follower)) };
        rows.append(linkFlow({ mini(QStringLiteral("编辑曲线…"),
                                   [env = env, c = c, cam] {
                                       // The curve editor is reached through a static function
                                       // because this Editors object no longer exists when the
                                       // handler runs.
                                       linkOpenLater(env,
                                           [c, cam](QWidget* context) { editCamCurve(context, *c, cam); });
                                   }),
            mini(QStringLiteral("改参数"),
                [env = env, c = c, cam] {
                    linkOpenLater(env, [c, cam](QWidget* context) {
                        if (const std::optional<LinkCam> k = askLinkageCam(context, cam, *c))
                            c->linkage().updateLinkageCam(*k);
                    });
                }),
            driveButton(id),
            massButton(id, cam.mass,
                [c = c, cam](double v) { c->linkage().updateLinkageCam(cam.copyWith({ .mass = v })); }),
            deleteSelection() }));
        return card(t, rows, id);
    }

    // Static, with all it needs passed in, so it can run from a delayed handler. It opens the
    // stored profile or a starting one made from the two radii, and writes the profile and radii
    // back together.
    static void editCamCurve(QWidget* context, AppController& c, const LinkCam& cam)
    {
        CamProfile profile;
        if (cam.profile) {
            profile = *cam.profile;
        } else {
            // Without a stored profile the ellipse radii supply the start: the smaller is the base
            // circle, the difference is the lift. With rx 58 and ry 42 that gives base 42 and lift
            // 16.
            double base = std::min(cam.rx, cam.ry);
            double lift = std::max(cam.rx, cam.ry) - base;
            if (base <= 0)
                base = 36;
            // A round cam has equal radii and would start with no lift, leaving a flat curve to
            // edit. Rx 40 and ry 40 give a lift of 0, which becomes 22; a lift of exactly 1 is
            // replaced too.
            if (lift <= 1)
                lift = 22;
            // The starting motion rises from 40 to 150, holds until 210, returns by 320 and rests
            // until the next rise. The samples are cleared and rebuilt() is called last, so it
            // works from the complete set of fields.
            profile = CamProfile()
                          .copyWith({ .baseRadius = base,
                              .maxLift = lift,
                              .riseStart = 40.0,
                              .riseEnd = 150.0,
                              .returnStart = 210.0,
                              .returnEnd = 320.0,
                              .riseLaw = CamMotionLaw::harmonic,
                              .returnLaw = CamMotionLaw::harmonic,
                              .custom = false,
                              .samples = QList<double>() })
                          .rebuilt();
        }
        const std::optional<CamProfile> edited
            = showCamCurveEditor(context, profile, cam.id + QStringLiteral(" · 凸轮升程曲线"));
        // Cancelling leaves the cam as it was. The starting profile made above is not stored
        // either, so the next opening derives it afresh from the radii.
        if (!edited)
            return;
        // The radii are recomputed from the edited profile so that the two descriptions of the cam
        // agree: base 42 and lift 16 give rx 58 and ry 42. Changing one without the other would
        // make the readout contradict the curve.
        c.linkage().updateLinkageCam(cam.copyWith(
            { .rx = edited->baseRadius + edited->maxLift, .ry = edited->baseRadius, .profile = *edited }));
    }

    LinkNode eccentricEditor(const LinkEccentric& e) const
    {
        const QString id = e.id;
        QList<LinkNode> rows { linkRow({ titleLine(t, id + QStringLiteral(" · 偏心轮")) }),
            readout(t,
                QStringLiteral("半径 ") + fmt(e.radius, 1) + QStringLiteral(" · 偏心距 ")
                    + fmt(e.eccentricity, 1)),
            readout(t,
                QStringLiteral("转角 ") + fmt(linkDegrees(e.angle), 0) + QStringLiteral("° · 从动件 ")
                    + (e.follower.isEmpty() ? QStringLiteral("未指定") : e.follower),
                QStringLiteral("eccentric-angle")) };
        rows.append(linkFlow(
            { numberButton(QStringLiteral("改半径"), QStringLiteral("偏心轮半径"), e.radius,
                  { .suffix = QStringLiteral("mm") },
                  [c = c, e](double v) { c->linkage().updateLinkageEccentric(e.copyWith({ .radius = v })); }),
                numberButton(QStringLiteral("改偏心距"), QStringLiteral("偏心距"), e.eccentricity,
                    { .suffix = QStringLiteral("mm") },
                    [c = c, e](double v) {
                        c->linkage().updateLinkageEccentric(e.copyWith({ .eccentricity = v }));
                    }),
                mini(QStringLiteral("绑定从动点"),
                    [c = c, id, follower = e.follower] {
                        // The selection is read at the click, not when the card is built, because
                        // the user picks the follower by selecting points.
                        const QList<LinkPoint> points = c->linkage().linkageSelectedPoints();
                        // Fewer than two selected points make the click do nothing. From two on,
                        // at least one of them differs from the present follower, so the search
                        // below has something to find.
                        if (points.size() < 2)
                            return;
                        QString pick = points.first().id;
                        // Takes the first selected point that is not the follower yet. With P1 and
                        // P2 selected and P1 bound, P2 is chosen; after the card is rebuilt
                        // another click goes back to P1, so repeated clicks switch between the
                        // two.
                        for (const LinkPoint& p : points) {
                            if (p.id != follower) {
                                pick = p.id;
                                break;
                            }
                        }
                        c->linkage().setLinkageEccentricFollower(id, pick);
                    }),
                driveButton(id),
                massButton(id, e.mass,
                    [c = c, e](double v) { c->linkage().updateLinkageEccentric(e.copyWith({ .mass = v })); }),
                deleteSelection() }));
        return card(t, rows, id);
    }

    LinkNode motorEditor(const LinkMotor& m) const
    {
        const QString id = m.id;
        const bool linear = m.kind == LinkMotorKind::linear;
        const LinkPoint* target = doc.pointById(m.target);
        // A target that is missing from the document, or is not a point, counts as not being a
        // slider, so the motor is then not offered the change of kind.
        const bool onSlider = target && target->kind == LinkPointKind::slider;
        // An expression takes the place of the whole speed and phase line. Otherwise the unit
        // follows the kind: mm/s for a linear motor, °/s for a rotary one.
        const QString second = !m.expression.isEmpty()
            ? QString(QStringLiteral("f(t) = ") + m.expression)
            : fmt(m.speed, 0) + (linear ? QStringLiteral(" mm/s") : QStringLiteral(" °/s"))
                + QStringLiteral(" · 相位 ") + fmt(m.phase, 0) + QStringLiteral("°");
        QList<LinkNode> rows {
            linkRow({ titleLine(t,
                id + QStringLiteral(" · ")
                    + (linear ? QStringLiteral("直线驱动") : QStringLiteral("旋转驱动"))) }),
            readout(t,
                QStringLiteral("目标 ") + m.target + QStringLiteral(" · ")
                    + (m.enabled ? QStringLiteral("启用") : QStringLiteral("停用"))),
            readout(t, second),
        };
        // Captures the controller pointer alone, so the handlers below can copy this small
        // function along with their motor record.
        auto update = [c = c](const LinkMotor& next) { c->linkage().updateLinkageMotor(next); };
        QList<LinkNode> buttons { mini(QStringLiteral("参数…"), [env = env, c = c, m] {
            linkOpenLater(env, [c, m](QWidget* context) {
                if (const std::optional<LinkMotor> next = askLinkageMotor(context, m))
                    c->linkage().updateLinkageMotor(*next);
            });
        }) };
        // Linear drive makes sense only along a rail, so switching between the kinds is offered
        // for a slider target alone. Elsewhere the button below has an empty handler and serves as
        // an explanation.
        if (onSlider) {
            buttons.append(
                mini(linear ? QStringLiteral("改为旋转") : QStringLiteral("改为直线"), [update, m, linear] {
                    update(m.copyWith({ .kind = linear ? LinkMotorKind::rotary : LinkMotorKind::linear }));
                }));
        } else {
            buttons.append(mini(QStringLiteral("直线仅滑块"), {}));
        }
        buttons.append(mini(QStringLiteral("运动曲线…"), [env = env, c = c, m] {
            linkOpenLater(env, [c, m](QWidget* context) {
                // A motor without a curve opens the editor on a sine, so there is a shape to start
                // from. That sine is a suggestion and is stored only if the user confirms.
                const LinkMotorCurve shown = m.curve ? *m.curve : LinkMotorCurve::sine();
                const std::optional<LinkMotorCurve> curve
                    = showLinkageMotorCurveEditor(context, shown, m.kind, m.amplitude);
                if (!curve)
                    return;
                // A confirmed edit turns oscillation on in both cases. A curve that is not ready
                // is removed instead of stored, through the separate clearCurve flag, because
                // leaving `curve` out of copyWith() means keeping the old one.
                const LinkMotor next = curve->isReady()
                    ? m.copyWith({ .oscillate = true, .curve = *curve })
                    : m.copyWith({ .oscillate = true, .clearCurve = true });
                c->linkage().updateLinkageMotor(next);
            });
        }));
        // Captures the id and kind instead of the whole motor. The result is applied by id, so
        // fields changed in the meantime are not overwritten from an old record here.
        buttons.append(mini(QStringLiteral("AI 生成…"), [env = env, c = c, id, kind = m.kind] {
            linkOpenLater(env, [c, id, kind](QWidget* context) {
                if (const std::optional<LinkageMotionSpec> spec = showLinkageMotionAiDialog(context, kind))
                    c->linkage().applyLinkageMotionSpec(id, *spec);
            });
        }));
        buttons.append(mini(m.enabled ? QStringLiteral("停用") : QStringLiteral("启用"),
            [update, m] { update(m.copyWith({ .enabled = !m.enabled })); }));
        buttons.append(deleteObject(id));
        rows.append(linkFlow(buttons, 4, QStringLiteral("motor-buttons")));
        return card(t, rows, id);
    }

    // ---- Springs, dampers, constraints, dimensions

    LinkNode springEditor(const LinkSpring& s) const
    {
        // A local function rather than a method, so that each button can copy it without holding
        // `this`. The damper, constraint and dimension cards follow the same pattern.
        auto set = [c = c](const LinkSpring& next) { c->linkage().updateLinkageSpring(next); };
        // Each number button changes one field of the captured spring and sends the complete
        // record. The prompt for the free length explains 0 as the present length, yet 0 is passed
        // on as typed, with no conversion in this card.
        return card(t,
            { linkRow({ titleLine(t, s.id + QStringLiteral(" · 弹簧")) }),
                readout(t, s.a + QStringLiteral(" ↔ ") + s.b),
                readout(t,
                    QStringLiteral("自由长度 ") + fmt(s.restLength, 1) + QStringLiteral(" · 刚度 k ")
                        + fmt(s.stiffness, 1) + QStringLiteral(" N/mm · 预紧 ") + fmt(s.preload, 1)
                        + QStringLiteral(" N")),
                linkFlow({ numberButton(QStringLiteral("改刚度 k"), QStringLiteral("弹簧刚度 k（N/mm）"),
                               s.stiffness, {}, [set, s](double v) { set(s.copyWith({ .stiffness = v })); }),
                    numberButton(QStringLiteral("改自由长度"), QStringLiteral("自由长度（当前长度 = 0）"),
                        s.restLength, {}, [set, s](double v) { set(s.copyWith({ .restLength = v })); }),
                    numberButton(QStringLiteral("改预紧力"), QStringLiteral("预紧力 F0（N）"), s.preload, {},
                        [set, s](double v) { set(s.copyWith({ .preload = v })); }),
                    deleteObject(s.id) }) },
            s.id);
    }

    LinkNode damperEditor(const LinkDamper& d) const
    {
        auto set = [c = c](const LinkDamper& next) { c->linkage().updateLinkageDamper(next); };
        // The compression button is labelled with the mode it switches to, not the one in force: a
        // damper working in compression alone offers "both directions". The present mode is read
        // from the line above the buttons.
        return card(t,
            { linkRow({ titleLine(t, d.id + QStringLiteral(" · 阻尼器")) }),
                readout(t, d.a + QStringLiteral(" ↔ ") + d.b),
                readout(t,
                    QStringLiteral("阻尼系数 c ") + fmt(d.coefficient, 2)
                        + QStringLiteral(" N·s/mm · 指数 n ") + fmt(d.exponent, 2)
                        + (d.compressionOnly ? QStringLiteral(" · 仅压缩") : QString())),
                linkFlow(
                    { numberButton(QStringLiteral("改阻尼 c"), QStringLiteral("阻尼系数 c（N·s/mm）"),
                          d.coefficient, {}, [set, d](double v) { set(d.copyWith({ .coefficient = v })); }),
                        numberButton(QStringLiteral("改指数 n"), QStringLiteral("阻尼指数 n"), d.exponent, {},
                            [set, d](double v) { set(d.copyWith({ .exponent = v })); }),
                        mini(d.compressionOnly ? QStringLiteral("双向") : QStringLiteral("仅压缩"),
                            [set, d] { set(d.copyWith({ .compressionOnly = !d.compressionOnly })); }),
                        deleteObject(d.id) }) },
            d.id);
    }

    LinkNode constraintEditor(const LinkConstraint& k) const
    {
        QString line = k.a + QStringLiteral(" ↔ ") + k.b;
        const QString degrees = fmt(linkDegrees(k.angle), 1) + QStringLiteral("°");
        // The angle is added for the two kinds that hold one, with its own wording for a rigid
        // joint. Other kinds show just their two elements.
        if (k.kind == LinkConstraintKind::fixedAngle)
            line += QStringLiteral(" · ") + degrees;
        else if (k.kind == LinkConstraintKind::rigid)
            line += QStringLiteral(" · 相对角 ") + degrees;
        auto set = [c = c](const LinkConstraint& next) { c->linkage().updateLinkageConstraint(next); };
        QList<LinkNode> buttons;
        // Only a fixed angle can be typed. A rigid constraint shows its relative angle but gets no
        // button for changing it.
        if (k.kind == LinkConstraintKind::fixedAngle) {
            buttons.append(numberButton(QStringLiteral("改角度"), k.id + QStringLiteral(" 固定角度"),
                linkDegrees(k.angle),
                { .suffix = QStringLiteral("°"),
                    .hint = QStringLiteral("两杆方向差；0° = 平行，90° = 垂直") },
                [set, k](double v) {
                    LinkConstraint next = k;
                    // The record keeps radians while the prompt works in degrees, starting from
                    // linkDegrees(). Typing 90 stores about 1.5708, and the card then shows 90.0°
                    // again. Dropping either conversion would change the angle at each edit.
                    next.angle = v * std::numbers::pi / 180;
                    set(next);
                }));
        }
        // Switching off keeps the constraint with its angle in the document, so it can be switched
        // on again unchanged; the button after this one removes it.
        buttons.append(mini(k.enabled ? QStringLiteral("停用") : QStringLiteral("启用"), [set, k] {
            LinkConstraint next = k;
            next.enabled = !k.enabled;
            set(next);
        }));
        buttons.append(mini(
            QStringLiteral("删除"), [c = c, id = k.id] { c->linkage().deleteLinkageConstraint(id); }, true));
        return card(t,
            { linkRow({ titleLine(t, k.id + QStringLiteral(" · ") + linkEnumShown(k.kind)) }),
                readout(t, line), linkFlow(buttons) },
            k.id);
    }

    LinkNode dimensionEditor(const LinkDimension& d) const
    {
        const QString kind = linkEnumShown(d.kind);
        // The unit depends on the dimension, so target, measured value and prompt take it from
        // this one place and cannot disagree.
        const QString unit = linkDimensionUnit(d);
        auto set = [c = c](const LinkDimension& next) { c->linkage().updateLinkageDimension(next); };
        // The target is the stored value, while the measured one is computed from the geometry of
        // the document at each build. Showing both lets the user see when the mechanism does not
        // meet the dimension.
        return card(t,
            { linkRow({ titleLine(t, d.id + QStringLiteral(" · ") + kind) }),
                readout(t,
                    linkageDimensionRefLabel(doc, d.a) + QStringLiteral(" ↔ ")
                        + linkageDimensionRefLabel(doc, d.b)),
                readout(t,
                    QStringLiteral("目标 ") + fmt(d.value, 2) + QStringLiteral(" ") + unit
                        + QStringLiteral(" · 实测 ") + fmt(dimensionMeasured(doc, d), 2) + QStringLiteral(" ")
                        + unit,
                    QStringLiteral("dimension-values")),
                linkFlow({ numberButton(QStringLiteral("修改尺寸…"), d.id + QStringLiteral(" ") + kind,
                               d.value, { .suffix = unit, .hint = QStringLiteral("尺寸为硬约束") },
                               [set, d](double v) {
                                   // Zero and negative sizes are dropped without a message, so no
                                   // command runs and the old value stays. The prompt itself does
                                   // not enforce this limit.
                                   if (v <= 0)
                                       return;
                                   LinkDimension next = d;
                                   next.value = v;
                                   set(next);
                               }),
                    mini(d.enabled ? QStringLiteral("停用") : QStringLiteral("启用"),
                        [set, d] {
                            LinkDimension next = d;
                            next.enabled = !d.enabled;
                            set(next);
                        }),
                    mini(
                        QStringLiteral("删除"),
                        [c = c, id = d.id] { c->linkage().deleteLinkageDimension(id); }, true) }) },
            d.id);
    }
};

// Linear search that returns the first match, or null if there is none. The pointer leads into the
// list itself, so it must not be kept beyond the life of that list; the caller here copies what it
// needs into the card at once.
template <class T> const T* byId(const QList<T>& list, const QString& id)
{
    for (const T& e : list) {
        if (e.id == id)
            return &e;
    }
    return nullptr;
}

} // namespace

// Tries the element kinds one after another and builds the card of the first that knows the id, so
// ids have to be unique across kinds. An id that no kind knows, such as that of a deleted element,
// gives an empty result, which the edit dialog turns into a message.
std::optional<LinkNode> linkageEditorFor(const LinkagePanelEnv& env, const Tokens& t, const QString& id)
{
    const Editors e { env, t };
    const LinkageDoc& doc = e.doc;
    if (const LinkPoint* p = doc.pointById(id))
        return e.pointEditor(*p);
    if (const LinkBar* b = doc.barById(id))
        return e.barEditor(*b);
    if (const LinkGear* g = doc.gearById(id))
        return e.gearEditor(*g);
    if (const LinkCam* k = doc.camById(id))
        return e.camEditor(*k);
    if (const LinkEccentric* x = doc.eccentricById(id))
        return e.eccentricEditor(*x);
    if (const LinkMotor* m = byId(doc.motors, id))
        return e.motorEditor(*m);
    if (const LinkSpring* s = doc.springById(id))
        return e.springEditor(*s);
    if (const LinkDamper* d = doc.damperById(id))
        return e.damperEditor(*d);
    if (const LinkConstraint* k = byId(doc.constraints, id))
        return e.constraintEditor(*k);
    if (const LinkDimension* d = doc.dimensionById(id))
        return e.dimensionEditor(*d);
    return std::nullopt;
}

// The cards are grouped by kind, in the fixed order of the loops below, whatever order the
// elements were selected in. An empty selection gives an empty list.
QList<LinkNode> linkageSelectedEditors(const LinkagePanelEnv& env, const Tokens& t)
{
    const Editors e { env, t };
    const LinkageDoc& doc = e.doc;
    const LinkageCommands& lk = env.controller->linkage();
    const QStringList& selection = lk.linkageSelection();
    // The later loops walk document lists and ask whether each element is selected; the set spares
    // them a search through the selection for each one.
    const QSet<QString> selected(selection.begin(), selection.end());
    QList<LinkNode> cards;
    for (const LinkPoint& p : lk.linkageSelectedPoints())
        cards.append(e.pointEditor(p));
    for (const LinkBar& b : lk.linkageSelectedBars())
        cards.append(e.barEditor(b));
    for (const LinkGear& g : lk.linkageSelectedGears())
        cards.append(e.gearEditor(g));
    // Cams and eccentrics are found by looking up each selected id, so within their group they
    // follow the order of the selection. Ids of other kinds find nothing and are skipped.
    for (const QString& id : selection) {
        if (const LinkCam* k = doc.camById(id))
            cards.append(e.camEditor(*k));
    }
    for (const QString& id : selection) {
        if (const LinkEccentric* x = doc.eccentricById(id))
            cards.append(e.eccentricEditor(*x));
    }
    // From here to the constraints the loops go through the document instead, so these cards keep
    // document order however the selection was made.
    for (const LinkMotor& m : doc.motors) {
        if (selected.contains(m.id))
            cards.append(e.motorEditor(m));
    }
    for (const LinkSpring& s : doc.springs) {
        if (selected.contains(s.id))
            cards.append(e.springEditor(s));
    }
    for (const LinkDamper& d : doc.dampers) {
        if (selected.contains(d.id))
            cards.append(e.damperEditor(d));
    }
    for (const LinkConstraint& k : doc.constraints) {
        if (selected.contains(k.id))
            cards.append(e.constraintEditor(k));
    }
    for (const LinkDimension& d : lk.linkageSelectedDimensions())
        cards.append(e.dimensionEditor(d));
    return cards;
}

// Shows the card of one element in a dialog that follows the document: the card is built once
// before the dialog runs and again whenever the controller reports a change.
void openLinkageEditDialog(const LinkagePanelEnv& env, const QString& id)
{
    // Lives on the stack, and the handlers below refer to it by address. This works because run()
    // is the last statement and the dialog is still alive while it is open.
    AppDialog dialog(env.context);
    dialog.setObjectName(QStringLiteral("linkageEditDialog"));
    dialog.setTitle(QStringLiteral("编辑 ") + id);
    LinkagePanelEnv inner = env;
    // Prompts started from the card get the dialog as their context instead of the panel behind
    // it. They thus open over the dialog, and the check for a vanished context watches the right
    // widget.
    inner.context = &dialog;
    // Starts as an empty column and is filled by rebuild(). The same widget stays in place for the
    // life of the dialog, and only the description applied to it changes.
    auto* content = new LinkItem(linkColumn({}));
    content->setObjectName(QStringLiteral("linkageEditContent"));
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area takes ownership of the content here, and the dialog's layout takes the
    // scroll area in turn, so neither is deleted by hand.
    scroll->setWidget(content);
    scroll->setFixedWidth(460);
    // Without a context widget there is no window to measure, and the fixed height of 600 is used
    // instead.
    const QWidget* window = env.context ? env.context->window() : nullptr;
    // At most 70 % of the window height, but not below 200: a window of 1000 allows 700, one of
    // 250 would allow 175 and gets 200. The floor also keeps the maximum above the minimum of 160
    // set next.
    scroll->setMaximumHeight(window ? qMax(200, qRound(window->height() * 0.7)) : 600);
    scroll->setMinimumHeight(160);
    dialog.body()->addWidget(scroll);
    // Captures copies, because the connection below stores the function. It looks the element up
    // by id on each call instead of keeping a record, so it shows the current values and notices
    // when the element is gone.
    auto rebuild = [content, inner, id] {
        std::optional<LinkNode> card = linkageEditorFor(inner, inner.tok, id);
        // The element can disappear while the dialog is open, for instance through the delete
        // button on its own card. The dialog then stays open with a message in place of the card,
        // until the user closes it.
        if (!card) {
            LinkNode gone = linkText(
                QStringLiteral("对象已删除，或该类型没有可编辑参数。"), 11, inner.tok.textMute, 400, 0);
            gone.key = QStringLiteral("edit-gone");
            card = gone;
        }
        content->apply(linkColumn({ *card }));
    };
    // The first fill has to be done by hand, as the bridge reports only later changes.
    rebuild();
    auto* bridge = new ControllerBridge(*env.controller, &dialog);
    // With the dialog as context object, Qt drops the connection when the dialog is destroyed, so
    // rebuild() cannot be called with a deleted content widget. The bridge is a child of the
    // dialog and goes with it.
    QObject::connect(bridge, &ControllerBridge::changed, &dialog, rebuild);
    dialog.addButton(QStringLiteral("关闭"), ButtonKind::text, [&dialog] { dialog.accept(); });
    dialog.run();
}

} // namespace kvq
