/*
 * Builds the documents that the benchmarks work on. Sizes come from the arguments, and ids,
 * positions and links from arithmetic on the loop index rather than from random numbers, so the
 * same arguments describe the same document. Some builders extend others: taggedSequenceProject
 * renames what largeSequenceProject made, and motorisedChain adds motors to the chain of
 * fourBarChain, relying on its bar ids.
 */
#include "bench_projects.h"

#include "modules/architecture/library/symbol_library.h"
#include "modules/elec/domain/elec_cabinet_reasoner.h"

#include <cmath>

namespace kvq::bench {

// `lanes` must not be zero, as the lane is a remainder by it. Starts fall in 0 to 329 and
// durations in 5 to 34.
Project largeSequenceProject(int actions, int lanes, int dependencies)
{
    Project p;
    p.actions.clear();
    p.actions.reserve(actions);
    for (int i = 0; i < actions; ++i) {
        Action a;
        a.id = QStringLiteral("A%1").arg(i + 1);
        a.name = QStringLiteral("动作 %1").arg(i + 1);
        a.layer = i % lanes;
        a.startAngle = (i * 37) % 330;
        a.durationAngle = 5 + i % 30;
        a.color = 0xff4cc9f0 + static_cast<Argb>(i * 97);
        p.actions.append(a);
    }
    const DepType types[] = { DepType::fs, DepType::ss, DepType::ff, DepType::sf };
    // A single action can have no dependency, and the guard also keeps the remainder below from
    // dividing by zero.
    for (int k = 0; k < dependencies && actions > 1; ++k) {
        // `to` is at least 1 and `from` is a remainder by `to`, hence smaller, which rules out
        // cycles. With 1000 actions, k = 1 gives to = 927 and from = 905, so A928 depends on A906
        // with a lag of -4. The long long factors keep large k from overflowing int.
        const int to = 1 + static_cast<int>((k * 7919LL) % (actions - 1));
        const int from = static_cast<int>((k * 104729LL) % to);
        p.actions[to].deps.append(
            { p.actions[from].id, p.actions[to].id, types[k % 4], double(k % 11) - 5, 0 });
    }
    return p;
}

Project taggedSequenceProject(int actions, int tag)
{
    // The remainder gives 40 to 43 lanes for tags from zero up.
    Project p = largeSequenceProject(actions, 40 + tag % 4, actions * 3 / 2);
    const QString suffix = QLatin1Char('-') + QString::number(tag, 36);
    const auto id = [&](const QString& plain) { return plain + suffix; };
    for (qsizetype i = 0; i < p.actions.size(); ++i) {
        Action& a = p.actions[i];
        a.id = id(a.id);
        a.name += suffix;
        // The mask keeps the tag out of the alpha byte, so the colours stay opaque.
        a.color ^= static_cast<Argb>(tag * 0x010305) & 0x00ffffff;
        a.startAngle += tag % 8 * 0.5;
        // Both ends take the same suffix as the actions, or the dependencies would point at ids
        // that no longer exist.
        for (Dependency& d : a.deps) {
            d.fromId = id(d.fromId);
            d.toId = id(d.toId);
        }
    }
    return p;
}

LinkageChain fourBarChain(int loops)
{
    LinkageDoc d;
    // QString, not the string builder, which would outlive the number's text.
    const auto id = [](const char* prefix, int i) -> QString {
        return QString::fromLatin1(prefix) + QString::number(i);
    };
    LinkPositions forced;
    // One pivot more than there are loops, since the rocker of loop i ends on the pivot where the
    // crank of loop i + 1 begins.
    for (int i = 0; i <= loops; ++i)
        d.points.append({ .id = id("G", i), .x = 100.0 * i, .anchor = true });
    for (int i = 0; i < loops; ++i) {
        const double x = 100.0 * i;
        const QPointF a(x + 40 * std::cos(1.0), 40 * std::sin(1.0));
        d.points.append({ .id = id("A", i), .x = a.x(), .y = a.y() });
        // B does not yet fit its bars: it starts about 75.7 from the next pivot, where the rocker
        // is 80 long.
        d.points.append({ .id = id("B", i), .x = x + 110, .y = 75 });
        d.bars.append({ .id = id("crank", i), .a = id("G", i), .b = id("A", i), .length = 40 });
        d.bars.append({ .id = id("coupler", i), .a = id("A", i), .b = id("B", i), .length = 120 });
        d.bars.append({ .id = id("rocker", i), .a = id("B", i), .b = id("G", i + 1), .length = 80 });
        d.bars.append({ .id = id("ground", i), .a = id("G", i), .b = id("G", i + 1), .length = 100 });
        // The crank end is forced from 1.0 to 1.02 radians on the same radius of 40, a move of
        // about 0.8.
        forced.insert(id("A", i), QPointF(x + 40 * std::cos(1.02), 40 * std::sin(1.02)));
    }
    return { std::make_shared<const LinkageDoc>(std::move(d)), forced };
}

LinkageDocPtr motorisedChain(int loops)
{
    LinkageDoc doc = *fourBarChain(loops).doc;
    for (const LinkBar& bar : QList<LinkBar>(doc.bars))
        if (bar.id.startsWith(QStringLiteral("crank")))
            doc.motors.append({ .id = QStringLiteral("D") + bar.id, .target = bar.id });
    return std::make_shared<const LinkageDoc>(std::move(doc));
}

ArchDocPtr unroutedCopy(const ArchDocPtr& doc)
{
    auto copy = std::make_shared<ArchDoc>(*doc);
    // The copied document still shares its list storage with the source; detaching gives the
    // connectors storage of their own and leaves the other lists shared.
    copy->connectors.detach();
    return copy;
}

ArchDocPtr archPage(int shapes, int connectors)
{
    auto doc = std::make_shared<ArchDoc>();
    ArchLayer devices;
    devices.id = QStringLiteral("LY1");
    devices.name = QStringLiteral("设备层");
    devices.color = 0xff34d399;
    doc->layers.append(devices);
    // 500 shapes give 27 columns and 19 rows, 513 cells. The lower bounds of 1 keep an empty page
    // from dividing by zero.
    const int columns = std::max(1, int(std::ceil(std::sqrt(shapes * 1.4))));
    const int rows = std::max(1, (shapes + columns - 1) / columns);
    const double cellW = kArchPage.width() / columns, cellH = kArchPage.height() / rows;
    const QList<LibSymbol>& symbols = SymbolCache::all();
    for (int i = 0; i < shapes; ++i) {
        ArchShape s;
        s.id = QStringLiteral("S%1").arg(i + 1);
        s.type = static_cast<ArchShapeType>(i % kArchShapeTypeCount);
        // A shape fills 15 to 77 percent of its cell's width and 20 to 75 percent of its height,
        // which leaves gaps between neighbours.
        const double x = i % columns * cellW + cellW * 0.15, y = i / columns * cellH + cellH * 0.2;
        s.rect = QRectF(x, y, cellW * 0.62, cellH * 0.55);
        s.a = s.rect.topLeft();
        s.b = s.rect.bottomRight();
        s.arrow = i % 2 == 0;
        s.pts = { s.rect.topLeft(), QPointF(x + cellW * 0.3, y + cellH * 0.5), s.rect.bottomRight() };
        s.text = i % 3 == 0 ? QStringLiteral("节点 %1").arg(i + 1) : QString();
        s.layerId = i % 2 == 0 ? QStringLiteral("L0") : devices.id;
        if (s.type == ArchShapeType::symbol)
            s.symbolId = i % 5 == 0 ? QStringLiteral("missing") : symbols[i % symbols.size()].id;
        doc->shapes.append(s);
    }
    for (int i = 0; i < connectors && shapes > 1; ++i) {
        ArchConnector c;
        c.id = QStringLiteral("C%1").arg(i + 1);
        const ArchShape& from = doc->shapes[(i * 7) % shapes];
        // The target lies 13 to 17 places further on, wrapping round, so on a page of more than 17
        // shapes no connector joins a shape to itself.
        const ArchShape& to = doc->shapes[(i * 7 + 13 + i % 5) % shapes];
        c.fromId = from.id;
        c.from = from.rect.center();
        c.to = to.rect.center();
        if (i % 15 == 14)
            c.to += QPointF(cellW * 0.5, cellH * 0.5);
        else
            c.toId = to.id;
        if (i % 10 == 9)
            c.mids = { QPointF(c.from.x(), c.to.y()) };
        c.label = i % 3 == 0 ? QStringLiteral("链路 %1").arg(i + 1) : QString();
        c.dashed = i % 4 == 0;
        c.route = ArchRoute::ortho;
        doc->connectors.append(c);
    }
    return doc;
}

// A plant of `devices` ledger devices spread over `cabinets` cabinets, each cabinet with its
// parts list and device texts, every device with inferred IO counts.
ElecDoc elecLargePlant(int devices, int cabinets)
{
    // Starts from the demo document and replaces its devices and cabinets; its other content
    // stays.
    ElecDoc doc = *buildPharmaCabinetDemo(QString());
    doc.devices.clear();
    doc.cabinetSpecs.clear();
    for (int c = 0; c < cabinets; ++c) {
        // Takes the demo's cabinets in turn as templates, which needs at least 19 of them.
        ElecCabinetSpec cab = buildPharmaCabinetDemo(QString())->cabinetSpecs[c % 19];
        // Four cabinets share a number: c = 5 gives 1Q101DQQD2. Cabinet 0 becomes 1Q100DQQD1, the
        // code the others name as their feed.
        cab.code = QStringLiteral("1Q%1DQQD%2").arg(100 + c / 4).arg(c % 4 + 1);
        cab.feedFrom = c == 0 ? QStringLiteral("用户变压器低压侧") : QStringLiteral("1Q100DQQD1");
        cab.devices.clear();
        doc.cabinetSpecs.append(cab);
    }
    const char* names[] = { "提升电机", "输送泵", "进料阀", "温度变送器", "整粒伺服", "加热器", "推杆气缸" };
    for (int i = 0; i < devices; ++i) {
        ElecDeviceSpec d;
        d.id = QStringLiteral("D%1").arg(i + 1, 3, 10, QLatin1Char('0'));
        d.serial = QString::number(i + 1);
        d.tag = QStringLiteral("1A123_") + d.serial;
        d.name = QString::fromUtf8(names[i % 7]) + QString::number(i + 1);
        d.function = QStringLiteral("工位 %1 | 联锁").arg(i % 13);
        d.powerKw = 0.37 * (i % 11);
        d.functions = { ElecFunctionKind::feedback, ElecFunctionKind::communication };
        // Devices are dealt out in turn, so `cabinets` must not be zero; 500 devices in 40
        // cabinets make 12 or 13 each. The device's cabinet code and the cabinet's own list are
        // filled together to agree.
        d.cabinetCode = doc.cabinetSpecs[i % cabinets].code;
        doc.cabinetSpecs[i % cabinets].devices.append(d.tag + QLatin1Char(' ') + d.name);
        doc.devices.append(d);
    }
    return doc;
}

} // namespace kvq::bench
