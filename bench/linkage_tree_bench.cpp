#include "modules/linkage/linkage_commands.h"
#include "modules/linkage/ui/linkage_model_tree.h"
#include "modules/linkage/ui/linkage_panel.h"
#include "persistence/storage.h"
#include "platform/user_folders.h"
#include "state/app_controller.h"

#include <QCoreApplication>
#include <QListView>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace kvq {
namespace {

// Opening the points group of the model tree on a document of `range(0)` points: the click, the
// list's layout and the paint of what is on screen.
void BM_LinkageTreeExpandGroup(benchmark::State& state)
{
    QTemporaryDir root;
    FixedUserFolders folders(root.path());
    Storage storage(folders);
    AppController controller(storage, std::make_unique<QtTicker>(), std::make_unique<SystemClock>());
    controller.setModuleId(ModuleIds::linkage, QString());
    LinkageDoc doc;
    for (int i = 0; i < state.range(0); ++i) {
        LinkPoint p;
        p.id = QStringLiteral("P%1").arg(i + 1);
        p.x = i;
        p.y = i % 7;
        doc.points.append(p);
    }
    controller.linkage().loadLinkageDoc(std::make_shared<const LinkageDoc>(doc));
    LinkagePanelEnv env;
    env.controller = &controller;
    env.tok = Tokens::dark;
    LinkageRightBody right(env);
    right.setTab(LinkageRightBody::Tab::tree);
    right.resize(340, 1000);
    right.show();
    QCoreApplication::processEvents();
    // A click on the group's header, as the user makes it: the list is laid out and drawn.
    QListView* list = right.tree()->view();
    const QString group = QStringLiteral("tree-group-点 / 关节");
    const auto click = [&] {
        const QPoint at = right.tree()->showItem(group).center();
        for (const QEvent::Type type : { QEvent::MouseButtonPress, QEvent::MouseButtonRelease }) {
            QMouseEvent e(type, at, list->viewport()->mapToGlobal(at), Qt::LeftButton,
                type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(list->viewport(), &e);
        }
        QCoreApplication::processEvents();
        right.repaint();
    };
    for (auto _ : state) {
        click(); // open
        state.PauseTiming();
        click(); // and closed again
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LinkageTreeExpandGroup)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace kvq
