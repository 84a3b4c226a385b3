#pragma once

#include "modules/linkage/domain/linkage_test_docs.h"
#include "modules/linkage/linkage_commands.h"
#include "modules/module_ui.h"
#include "state/app_controller.h"
#include "support/manual_timing.h"
#include "support/temp_storage.h"

#include <QList>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <ostream>

// Readable QString values in failure messages.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace kvq::testing {

using namespace kvq::test;

// A crank-rocker driven at P2 by a motor on the crank: frame points P1 and P4, P2 and P3 moving,
// a slider point S1 on its own, bars B1 P1-P2, B2 P2-P3 and B3 P3-P4. The clock stands at 1234 ms.
inline LinkageDocPtr crankRocker()
{
    LinkageDocPtr d = docOf({ pt("P1", 0, 0, true), pt("P2", 0, 40), pt("P3", 100, 80),
                                pt("P4", 100, 0, true), slider("S1", 200, 0) },
        { bar("B1", "P1", "P2"), bar("B2", "P2", "P3"), bar("B3", "P3", "P4") }, {}, { motor("D1", "B1") });
    return d->copyWith({ .timeMs = 1234.0 });
}

// A controller on a temporary data folder holding the crank-rocker in the mechanism module, saved
// as "泵站.linkage.json"; the view that starts exports, and a file chooser that records what it was
// asked and answers `nextPick`.
class LinkageExportTest : public ::testing::Test {
protected:
    struct Pick {
        QString suffix;
        QString defaultName;
    };

    LinkageExportTest()
    {
        auto ticking = std::make_unique<ManualTicker>();
        autosaveTicker = ticking.get();
        auto clocking = std::make_unique<ManualClock>();
        clock = clocking.get();
        c = std::make_unique<AppController>(ts.storage, std::move(ticking), std::move(clocking));
        Project project;
        project.name = QStringLiteral("泵站");
        c->loadProject(project);
        c->setModuleId(ModuleIds::linkage, QString());
        c->linkage().loadLinkageDoc(crankRocker(), false, ts.path(QStringLiteral("泵站.linkage.json")));
        view = std::make_unique<QWidget>();
        view->resize(1200, 860);
        pickFile = [this](bool save, const QString& suffix, const QString& defaultName) {
            EXPECT_TRUE(save);
            picks.append({ suffix, defaultName });
            return nextPick;
        };
    }

    test::TempStorage ts;
    ManualTicker* autosaveTicker = nullptr;
    ManualClock* clock = nullptr;
    std::unique_ptr<AppController> c;
    std::unique_ptr<QWidget> view;
    PickFileFn pickFile;
    QList<Pick> picks;
    std::optional<QString> nextPick;
};

} // namespace kvq::testing
