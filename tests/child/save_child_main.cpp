// A child process for the killed-save trials: saves the two trial versions of the sequence
// project and the mechanism in turn, forever, with the data root in ROOT, until it is killed.
// Prints "ready" before the first save. With "once", saves the first version once and ends.
//
//   kvq_save_child ROOT [once]

#include "child/save_trial.h"
#include "persistence/storage.h"
#include "state/app_controller.h"
#include "support/manual_timing.h"

#include <QCoreApplication>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    using namespace kvq;
    QCoreApplication app(argc, argv);
    const bool once = argc == 3 && std::strcmp(argv[2], "once") == 0;
    if (argc != 2 && !once) {
        std::fputs("usage: kvq_save_child ROOT [once]\n", stderr);
        return 2;
    }
    const QString root = QString::fromLocal8Bit(argv[1]);
    FixedUserFolders folders(root);
    Storage storage(folders);
    storage.init();
    AppController controller(
        storage, std::make_unique<test::ManualTicker>(), std::make_unique<test::ManualClock>());
    const test::SaveTrialVersion versions[] = { test::saveTrialVersion(0), test::saveTrialVersion(1) };
    std::puts("ready");
    std::fflush(stdout);
    for (int i = 0;; ++i) {
        const test::SaveTrialVersion& v = versions[i % 2];
        storage.saveProject(test::trialSequenceFile(root), v.project);
        controller.saveDocumentFile(ModuleIds::linkage, test::trialMechanismFile(root), v.mechanism);
        if (once) {
            storage.markClean();
            return 0;
        }
    }
}
