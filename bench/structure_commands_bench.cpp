/*
 * Times two structure commands through a real AppController whose storage lives in a temporary
 * directory. Each benchmark builds its own controller and loads a four-bar document before the
 * timed loop, so setup stays out of the measurement. The loop then repeats a single command on
 * that same controller, and state carries over from one iteration to the next.
 */
#include "modules/linkage/domain/linkage_templates.h"
#include "modules/structure/structure_commands.h"
#include "persistence/storage.h"
#include "platform/user_folders.h"
#include "state/app_controller.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace kvq {
namespace {

    // A controller with the structure module active.
    struct StructureController {
        StructureController()
            : folders(root.path())
            , storage(folders)
            , controller(storage, std::make_unique<QtTicker>(), std::make_unique<SystemClock>())
        {
            controller.setModuleId(ModuleIds::structure, QString());
        }
        StructureCommands& st() { return controller.structure(); }

        // Declaration order matters: each member is built from the one above it, and destruction
        // runs in reverse, so the controller goes first and the directory last.
        QTemporaryDir root;
        FixedUserFolders folders;
        Storage storage;
        AppController controller;
    };

    // The longest cycle there is: a four-bar turning at 1 degree a second plays 20 s, 721 frames.
    void BM_StructurePrepareLongestCycle(benchmark::State& state)
    {
        StructureController s;
        LinkageDocPtr four = buildLinkageTemplate(LinkageTemplate::fourBar, { 0, 0 });
        QList<LinkMotor> motors = four->motors;
        for (LinkMotor& m : motors)
            m.speed = 1;
        s.st().loadStructureDoc(
            StructureDoc::empty()->copyWith({ .mechanism = four->copyWith({ .motors = motors }) }), QString());
        for (auto _ : state) {
            s.st().prepareStructureSimulation();
            // Fails the run when the frame count differs, so a changed cycle length can't pass for
            // a change in speed.
            if (s.st().structureSimFrameCount() != 721)
                state.SkipWithError("the cycle is not 20 s");
        }
    }
    BENCHMARK(BM_StructurePrepareLongestCycle)->Unit(benchmark::kMillisecond);

    // One pointer move of a drag of the joint that anchors a circle of 512 samples: the joint, its
    // bars and the whole curve follow.
    void BM_StructureDragAnchoringJoint(benchmark::State& state)
    {
        StructureController s;
        const LinkageDocPtr four = buildLinkageTemplate(LinkageTemplate::fourBar, { 0, 0 });
        const LinkPoint joint = four->points.last();
        const StructureTrajectoryShape circle = StructureTrajectoryShape::fromPreset(
            StructureShapeKind::circle, { joint.x, joint.y }, 80)
                                                    .copyWith({ .samples = 512, .anchorJointId = joint.id });
        // The trajectory is sampled from the same shape that is loaded with it, so the two agree
        // before the first move.
        s.st().loadStructureDoc(
            StructureDoc::empty()->copyWith({ .trajectory = circle.points(), .shape = circle, .draft = four }),
            QString());
        int step = 0;
        for (auto _ : state) {
            // Offsets run from -10 to 9, then wrap: step 0 gives (-10, +10), step 19 (9, -9), step
            // 20 (-10, +10) again. They are taken from the joint's starting position, so the drag
            // never drifts, and successive moves always differ.
            const double d = (step++ % 20) - 10;
            s.st().moveStructureDraftPoint(joint.id, QPointF(joint.x + d, joint.y - d), 18);
        }
    }
    BENCHMARK(BM_StructureDragAnchoringJoint)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace kvq
