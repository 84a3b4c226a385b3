#pragma once

#include "modules/architecture/architecture_commands.h"
#include "state/app_controller.h"
#include "support/manual_timing.h"
#include "support/temp_storage.h"

#include <gtest/gtest.h>
#include <memory>
#include <ostream>

// Readable QString values in failure messages.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace kvq::testing {

inline ArchShape archRect(const QString& id, QRectF rect, ArchShapeType type = ArchShapeType::rect,
    const QString& layer = QStringLiteral("L0"))
{
    ArchShape s;
    s.id = id;
    s.type = type;
    s.rect = rect;
    s.layerId = layer;
    return s;
}

// A connector attached at both ends, at the given border points.
inline ArchConnector archLink(const QString& id, const QString& from, QPointF start, const QString& to, QPointF end,
    const QString& layer = QStringLiteral("L0"))
{
    ArchConnector c;
    c.id = id;
    c.fromId = from;
    c.from = start;
    c.toId = to;
    c.to = end;
    c.route = ArchRoute::ortho;
    c.layerId = layer;
    return c;
}

inline ArchStroke archInk(const QString& id, QList<QPointF> pts, const QString& layer = QStringLiteral("L0"))
{
    ArchStroke s;
    s.id = id;
    s.pts = std::move(pts);
    s.layerId = layer;
    return s;
}

// A document at zoom 1 and pan (0, 0), so canvas pixels and world units coincide, without grid
// snapping unless asked.
inline ArchDocPtr archDocOf(QList<ArchShape> shapes, QList<ArchConnector> connectors = {},
    QList<ArchStroke> strokes = {}, bool gridSnap = false)
{
    return ArchDoc::empty()->copyWith({ .shapes = std::move(shapes),
        .strokes = std::move(strokes),
        .connectors = std::move(connectors),
        .gridSnap = gridSnap });
}

// A controller on a temporary data folder with the architecture module active, counting its
// notifications.
class ArchCanvasTest : public ::testing::Test {
protected:
    ArchCanvasTest()
    {
        c = std::make_unique<AppController>(
            ts.storage, std::make_unique<test::ManualTicker>(), std::make_unique<test::ManualClock>());
        c->setModuleId(ModuleIds::architecture, QString());
        c->addListener([this] { ++notifications; });
    }

    ArchitectureCommands& arch() { return c->architecture(); }
    const ArchDoc& doc() const { return *c->project().arch; }
    qsizetype undos() const { return c->undoStack().size(); }

    // Puts the document in place with its own view, without history or notifications.
    void open(const ArchDocPtr& d)
    {
        Project next = c->project();
        next.arch = d;
        c->replaceProject(next);
    }

    test::TempStorage ts;
    std::unique_ptr<AppController> c;
    int notifications = 0;
};

} // namespace kvq::testing
