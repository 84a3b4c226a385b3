#pragma once

#include "modules/architecture/domain/arch_models.h"
#include "modules/architecture/library/symbol_library.h"

namespace kvq::test {

inline ArchShape archShape(const QString& id, ArchShapeType type, QRectF rect, const QString& text = {})
{
    ArchShape s;
    s.id = id;
    s.type = type;
    s.rect = rect;
    s.text = text;
    return s;
}

inline ArchConnector archConnector(
    const QString& id, const QString& fromId, const QString& toId, const QString& label = {})
{
    ArchConnector c;
    c.id = id;
    c.fromId = fromId;
    c.toId = toId;
    c.label = label;
    return c;
}

// Anchors every attached connector end at its shape's centre, as the editor stores them.
inline void anchorAtCentres(ArchDoc& doc)
{
    for (ArchConnector& c : doc.connectors) {
        if (const ArchShape* s = doc.shapeById(c.fromId))
            c.from = s->rect.center();
        if (const ArchShape* s = doc.shapeById(c.toId))
            c.to = s->rect.center();
    }
}

// One shape of every type on a 4-column grid with Chinese texts, a library symbol and one naming
// nothing, connectors between them (one labelled and dashed, one with a waypoint, one loose),
// ink, a second layer with a Chinese name and a hidden layer whose items stay out.
inline ArchDocPtr archEverythingPage()
{
    auto doc = std::make_shared<ArchDoc>();
    ArchLayer devices;
    devices.id = "LY1";
    devices.name = "设备 层.1";
    devices.color = 0xffff0000;
    ArchLayer hidden;
    hidden.id = "LY2";
    hidden.name = "Hidden";
    hidden.color = 0xff000000;
    hidden.visible = false;
    doc->layers = { ArchLayer::defaultLayer(), devices, hidden };
    for (int i = 0; i < kArchShapeTypeCount; ++i) {
        const auto type = static_cast<ArchShapeType>(i);
        const QRectF r(40 + i % 4 * 170, 40 + i / 4 * 120, 110, 70);
        ArchShape s = archShape(QStringLiteral("S%1").arg(i + 1), type, r,
            i % 2 == 0 ? archShapeTypeName(type) + QStringLiteral("\n节点") : QString());
        s.pts = { r.topLeft(), QPointF(r.center().x(), r.bottom()), r.topRight() };
        s.a = r.topLeft();
        s.b = r.bottomRight();
        s.arrow = true;
        s.cornerRadius = 12;
        s.layerId = i % 3 == 1 ? devices.id : QString();
        if (type == ArchShapeType::symbol)
            s.symbolId = SymbolCache::all().first().id;
        doc->shapes.append(s);
    }
    doc->shapes.append(archShape("S90", ArchShapeType::symbol, QRectF(720, 40, 80, 60), "无符号"));
    doc->shapes.last().symbolId = "nothing";
    ArchShape secret = archShape("S91", ArchShapeType::rect, QRectF(720, 160, 80, 60), "隐藏");
    secret.layerId = hidden.id;
    doc->shapes.append(secret);

    ArchConnector dashed = archConnector("C1", "S1", "S6", "数据流 A&B");
    dashed.dashed = true;
    ArchConnector waypoint = archConnector("C2", "S2", "S20");
    waypoint.mids = { QPointF(560, 600) };
    ArchConnector loose = archConnector("C3", "S4", {}, "出口");
    loose.toId.reset();
    loose.to = QPointF(760, 400);
    doc->connectors = { dashed, waypoint, loose, archConnector("C4", "S9", "S91") };
    anchorAtCentres(*doc);
    ArchStroke ink;
    ink.id = "K1";
    ink.pts = { { 700, 500 }, { 720, 520 }, { 760, 510 }, { 790, 540 } };
    doc->strokes = { ink };
    return doc;
}

} // namespace kvq::test
