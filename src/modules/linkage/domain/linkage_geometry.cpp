#include "modules/linkage/domain/linkage_geometry.h"

#include <QLineF>
#include <algorithm>

namespace kvq {

namespace {

const QString kRailPrefix = QStringLiteral("rail:");

} // namespace

QString linkageRailRef(const QString& pointId, const QString& end)
{
    return kRailPrefix + pointId + QLatin1Char(':') + end;
}

std::optional<LinkRailRef> linkageParseRailRef(const QString& text)
{
    if (!text.startsWith(kRailPrefix))
        return std::nullopt;
    const QString rest = text.mid(kRailPrefix.size());
    const qsizetype colon = rest.lastIndexOf(QLatin1Char(':'));
    if (colon <= 0 || colon == rest.size() - 1)
        return std::nullopt;
    const QString end = rest.mid(colon + 1);
    if (end != QLatin1String("A") && end != QLatin1String("B"))
        return std::nullopt;
    return LinkRailRef { end, rest.left(colon) };
}

std::optional<LinkMotorSymbol> linkageMotorPivot(const LinkageDoc& doc, const LinkMotor& motor)
{
    if (motor.kind == LinkMotorKind::linear) {
        if (const LinkPoint* p = doc.pointById(motor.target))
            return LinkMotorSymbol { p->pos(), 18 };
        return std::nullopt;
    }
    if (const LinkBar* bar = doc.barById(motor.target)) {
        const LinkPoint* a = doc.pointById(bar->a);
        const LinkPoint* b = doc.pointById(bar->b);
        if (!a || !b)
            return std::nullopt;
        const LinkPoint* at = (!a->anchor && b->anchor) ? b : a;
        const double radius = std::clamp(QLineF(a->pos(), b->pos()).length() * 0.3, 18.0, 44.0);
        return LinkMotorSymbol { at->pos(), radius };
    }
    if (const LinkGear* gear = doc.gearById(motor.target)) {
        if (const LinkPoint* c = doc.pointById(gear->center))
            return LinkMotorSymbol { c->pos(), std::clamp(gear->radius * 0.6, 18.0, 60.0) };
        return std::nullopt;
    }
    const LinkPoint* at = nullptr;
    if (const LinkCam* cam = doc.camById(motor.target))
        at = doc.pointById(cam->center);
    else if (const LinkEccentric* e = doc.eccentricById(motor.target))
        at = doc.pointById(e->pivot);
    else
        at = doc.pointById(motor.target);
    if (!at)
        return std::nullopt;
    return LinkMotorSymbol { at->pos(), 26 };
}

} // namespace kvq
