/*
 * Defines the enumerations of the mechanism and gives each a compile-time table of names and
 * labels, from which the templates derive the count, the value list, the name, the label and the
 * way back from a name. A value is cast to int and used as the row number, so the rows of a table
 * must stand in exactly the order of its enumeration, and the enumerators must keep their implicit
 * values from 0. Writing goes from value to name, and reading goes back through linkEnumFromName,
 * where text outside the table gives nothing.
 */
#pragma once

#include <QList>
#include <QString>
#include <iterator>
#include <optional>

namespace kvq {

// The closed value sets of the mechanism model and its editor. Each keeps its values in the order
// the editor offers them; the names are the only form that reaches files.

enum class LinkPointKind { pivot, slider };
enum class LinkBarJoint { revolute, ball, rigid };
enum class LinkGearKind { gear, friction, sprocket, pulley, bevel };
enum class LinkMeshKind { external, internal, friction, bevel, chain, belt };
enum class LinkMotorKind { rotary, linear };
enum class LinkConstraintKind { parallel, perpendicular, tangent, rigid, fixedAngle };
enum class LinkDimensionKind { aligned, horizontal, vertical, angle };
enum class CamMotionLaw { constantVelocity, constantAcceleration, harmonic, cycloidal, custom };
enum class LinkMotorCurvePreset { sine, triangle, trapezoid };
enum class LinkMeasureKind { displacement, velocity, acceleration, force };
enum class LinkageTemplate {
    fourBar,
    doubleCrank,
    sliderCrank,
    gearTrain,
    frictionPair,
    camFollower,
    cylinder,
    damperAssist
};
// A tool finds its label by its position here, so one inserted in the middle needs its table row
// at the same place. Otherwise each tool from there on shows a neighbour's label.
enum class LinkageTool {
    select,
    joint,
    frame,
    bar,
    slider,
    gear,
    friction,
    cam,
    motor,
    line,
    eccentric,
    bevel,
    pulley,
    chain,
    spring,
    damper,
    constraintParallel,
    constraintPerpendicular,
    constraintTangent,
    constraintRigid,
    constraintAngle,
    dimensionDistance,
    dimensionHorizontal,
    dimensionVertical,
    dimensionAngle,
    exportFrame,
};

// Name and Chinese label of one value, in the order of the enumeration.
struct LinkEnumEntry {
    const char* name;
    const char* shown; // "" where the user interface has no fixed word for the value
};

// Only declared, so that using a helper with an enumeration that has no table fails to compile.
template <class E> struct LinkEnumTable;

// Braces do not shield commas from the preprocessor, so the rows arrive as many arguments and
// __VA_ARGS__ joins them again. The array takes its size from the rows, and the compiler does not
// report a forgotten one: the count would be one short and the name of the last value would be
// read past the end.
#define KVQ_LINK_ENUM_TABLE(E, ...)                                                                          \
    template <> struct LinkEnumTable<E> {                                                                    \
        static constexpr LinkEnumEntry entries[] = { __VA_ARGS__ };                                          \
    };

KVQ_LINK_ENUM_TABLE(LinkPointKind, { "pivot", "" }, { "slider", "" })
KVQ_LINK_ENUM_TABLE(LinkBarJoint, { "revolute", "转动副" }, { "ball", "球头" }, { "rigid", "刚性连接" })
KVQ_LINK_ENUM_TABLE(LinkGearKind, { "gear", "齿轮" }, { "friction", "摩擦轮" }, { "sprocket", "链轮" },
    { "pulley", "带轮" }, { "bevel", "伞齿轮" })
KVQ_LINK_ENUM_TABLE(LinkMeshKind, { "external", "外啮合" }, { "internal", "内啮合" },
    { "friction", "摩擦传动" }, { "bevel", "伞齿轮传动" }, { "chain", "链传动" }, { "belt", "带传动" })
KVQ_LINK_ENUM_TABLE(LinkMotorKind, { "rotary", "" }, { "linear", "" })
KVQ_LINK_ENUM_TABLE(LinkConstraintKind, { "parallel", "平行" }, { "perpendicular", "垂直" },
    { "tangent", "相切" }, { "rigid", "刚性锁定" }, { "fixedAngle", "固定角度" })
KVQ_LINK_ENUM_TABLE(LinkDimensionKind, { "aligned", "对齐尺寸" }, { "horizontal", "水平尺寸" },
    { "vertical", "垂直尺寸" }, { "angle", "角度尺寸" })
KVQ_LINK_ENUM_TABLE(CamMotionLaw, { "constantVelocity", "等速" }, { "constantAcceleration", "等加速" },
    { "harmonic", "余弦" }, { "cycloidal", "摆线" }, { "custom", "自定义" })
KVQ_LINK_ENUM_TABLE(
    LinkMotorCurvePreset, { "sine", "正弦往复" }, { "triangle", "三角往复" }, { "trapezoid", "梯形往复" })
KVQ_LINK_ENUM_TABLE(LinkMeasureKind, { "displacement", "位移" }, { "velocity", "速度" },
    { "acceleration", "加速度" }, { "force", "支反力" })
KVQ_LINK_ENUM_TABLE(LinkageTemplate, { "fourBar", "曲柄摇杆（四杆）" },
    { "doubleCrank", "双曲柄 / 平行四边形" }, { "sliderCrank", "曲柄滑块" }, { "gearTrain", "齿轮传动组" },
    { "frictionPair", "摩擦轮传动" }, { "camFollower", "凸轮 + 从动件" }, { "cylinder", "气缸 / 电动推杆" },
    { "damperAssist", "四杆 + 阻尼器" })
KVQ_LINK_ENUM_TABLE(LinkageTool, { "select", "选择" }, { "joint", "铰接点" }, { "frame", "机架" },
    { "bar", "杆件" }, { "slider", "滑块" }, { "gear", "齿轮" }, { "friction", "摩擦轮" }, { "cam", "凸轮" },
    { "motor", "驱动" }, { "line", "参考线" }, { "eccentric", "偏心轮" }, { "bevel", "伞齿轮" },
    { "pulley", "带轮" }, { "chain", "链轮" }, { "spring", "弹簧" }, { "damper", "阻尼器" },
    { "constraintParallel", "平行约束" }, { "constraintPerpendicular", "垂直约束" },
    { "constraintTangent", "相切约束" }, { "constraintRigid", "刚性锁定" }, { "constraintAngle", "固定角度" },
    { "dimensionDistance", "对齐尺寸" }, { "dimensionHorizontal", "水平尺寸" },
    { "dimensionVertical", "垂直尺寸" }, { "dimensionAngle", "角度尺寸" }, { "exportFrame", "导出框" })

#undef KVQ_LINK_ENUM_TABLE

template <class E> constexpr int linkEnumCount()
{
    // This counts table rows, not enumerators; both agree while each value has its row, as with 26
    // for LinkageTool.
    return static_cast<int>(std::size(LinkEnumTable<E>::entries));
}

template <class E> QList<E> linkEnumValues()
{
    // Casting the counter back to the enumeration works because the values run from 0 without
    // gaps.
    QList<E> values;
    for (int i = 0; i < linkEnumCount<E>(); ++i)
        values.append(static_cast<E>(i));
    return values;
}

template <class E> constexpr int linkEnumIndex(E value)
{
    return static_cast<int>(value);
}

// The value must be a declared enumerator, since the row is taken without a range check.
template <class E> QString linkEnumName(E value)
{
    return QString::fromLatin1(LinkEnumTable<E>::entries[linkEnumIndex(value)].name);
}

template <class E> QString linkEnumShown(E value)
{
    // The labels hold Chinese characters of several bytes each, so they are decoded as UTF-8; the
    // names are plain ASCII and need only Latin-1.
    return QString::fromUtf8(LinkEnumTable<E>::entries[linkEnumIndex(value)].shown);
}

// Exact, case-sensitive comparison with the names; nothing for any other text.
template <class E> std::optional<E> linkEnumFromName(const QString& name)
{
    // The first match wins, so names must be unique within one table. Different tables may share a
    // name, as "rigid" is both a bar joint and a constraint, because the type argument selects the
    // table.
    for (int i = 0; i < linkEnumCount<E>(); ++i)
        if (name == QLatin1String(LinkEnumTable<E>::entries[i].name))
            return static_cast<E>(i);
    return std::nullopt;
}

// Internal, chain and belt couplings turn both wheels the same way; the others reverse the sense.
constexpr bool linkMeshTurnsSameWay(LinkMeshKind kind)
{
    return kind == LinkMeshKind::internal || kind == LinkMeshKind::chain || kind == LinkMeshKind::belt;
}

// The constraint kind a canvas tool creates; nothing for the tools that create no constraint.
std::optional<LinkConstraintKind> linkageConstraintKindForTool(LinkageTool tool);

} // namespace kvq
