#pragma once

#include "modules/linkage/linkage_command_fixture.h"
#include "modules/structure/structure_commands.h"

#include <cmath>
#include <numbers>

namespace kvq::testing {

using namespace kvq::test;

namespace sdocs {

    // n points on a circle of the radius about the centre, the first at angle 0.
    inline QList<QPointF> ring(int n, QPointF center = { 100, 100 }, double radius = 50)
    {
        QList<QPointF> points;
        for (int i = 0; i < n; ++i) {
            const double a = 2 * std::numbers::pi * i / n;
            points.append(center + radius * QPointF(std::cos(a), std::sin(a)));
        }
        return points;
    }

    inline StructureDocPtr withTrajectory(QList<QPointF> points)
    {
        return StructureDoc::empty()->copyWith({ .trajectory = std::move(points) });
    }

    // A target ring of 12 points, the crank-rocker as sketch (P3 traced) and as result with its
    // score, and point 0 attached to P2.
    inline StructureDocPtr rich()
    {
        const LinkageDocPtr sketch = docs::fourBar()->replacePoint(
            docs::fourBar()->pointById(QStringLiteral("P3"))->copyWith({ .trace = true }));
        return StructureDoc::empty()->copyWith({ .trajectory = ring(12),
            .fittedTrajectory = ring(6),
            .mechanism = docs::fourBar(),
            .draft = sketch,
            .inputMode = StructureInputMode::mechanism,
            .trajectoryAttach = StructureAttachments().with(0, QStringLiteral("P2")),
            .templateId = QStringLiteral("fourBar"),
            .confidence = 0.8,
            .rmsError = 1,
            .maxError = 2,
            .aiModel = QStringLiteral("m"),
            .aiReason = QStringLiteral("r"),
            .issues = QList<StructureIssue> { { QStringLiteral("X"), StructureIssueLevel::info, QStringLiteral("x"), {} } },
            .zoom = 2,
            .panX = 10,
            .panY = 20 });
    }

    inline StructureDocPtr circle(double radius = 50, QPointF center = { 0, 0 })
    {
        const StructureTrajectoryShape shape
            = StructureTrajectoryShape::fromPreset(StructureShapeKind::circle, center, radius);
        return StructureDoc::empty()->copyWith({ .trajectory = shape.points(), .shape = shape });
    }

} // namespace sdocs

// A controller on a temporary data folder with the structure module active, counting its
// notifications; the clock stands still unless a test moves it.
class StructureTest : public ::testing::Test {
protected:
    StructureTest()
    {
        auto manual = std::make_unique<test::ManualClock>();
        clock = manual.get();
        c = std::make_unique<AppController>(ts.storage, std::make_unique<test::ManualTicker>(), std::move(manual));
        c->setModuleId(ModuleIds::structure, QString());
        c->addListener([this] { ++notifications; });
    }

    // Opens the document as a saved one: no history, not dirty, no notifications counted.
    void open(const StructureDocPtr& d)
    {
        st().loadStructureDoc(d, ts.path(QStringLiteral("a.struct.json")));
        notifications = 0;
    }

    StructureCommands& st() { return c->structure(); }
    const StructureDoc& doc() const { return *c->project().structure; }
    const StructureDocPtr& docPtr() const { return c->project().structure; }
    const LinkPoint& joint(const char* id) const { return *doc().draft->pointById(QString::fromLatin1(id)); }

    test::TempStorage ts;
    test::ManualClock* clock = nullptr;
    std::unique_ptr<AppController> c;
    int notifications = 0;
};

} // namespace kvq::testing
