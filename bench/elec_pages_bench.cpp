#include "bench_projects.h"
#include "elec_bench_sizes.h"
#include "modules/elec/export/elec_export.h"
#include "modules/elec/ui/elec_pages.h"
#include "persistence/storage.h"
#include "platform/user_folders.h"
#include "state/app_controller.h"
#include "state/timing.h"
#include "theme/qt_theme.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace kvq {
namespace {

// Opening a table page of a large document: the page is built, laid out and painted once. Two
// equal documents take turns, so that every iteration builds the page anew.
void openPage(benchmark::State& state, const ElecDoc& doc, ElecPage::Build build)
{
    QTemporaryDir root;
    FixedUserFolders folders(root.path());
    Storage storage(folders);
    AppController controller(storage, std::make_unique<QtTicker>(), std::make_unique<SystemClock>());
    controller.setModuleId(ModuleIds::elec, QString());
    const ElecDocPtr docs[] = { std::make_shared<ElecDoc>(doc), std::make_shared<ElecDoc>(doc) };
    QWidget window;
    ElecPage page({ controller, tok(), &window }, std::move(build), &window);
    window.resize(1280, 860);
    page.resize(window.size());
    window.show();
    int i = 0;
    for (auto _ : state) {
        Project p = controller.project();
        p.elec = docs[i++ % 2];
        controller.replaceProject(p);
        page.refresh();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    state.counters["rows"] = double(state.range(0));
}

// `rows` IO points from a hundred devices, each with its digital inputs given.
ElecDoc ioPoints(int rows)
{
    ElecDoc doc = bench::elecLargePlant(100, 10);
    for (ElecDeviceSpec& d : doc.devices) {
        d.ioDi = rows / 100;
        d.functions.clear();
    }
    return doc;
}

void BM_ElecIoPageOpen(benchmark::State& state)
{
    const ElecDoc doc = ioPoints(int(state.range(0)));
    openPage(state, doc, buildElecIoPage);
}
BENCHMARK(BM_ElecIoPageOpen)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The device ledger of `rows` devices in 40 cabinets.
void BM_ElecLedgerPageOpen(benchmark::State& state)
{
    const ElecDoc doc = bench::elecLargePlant(int(state.range(0)), 40);
    openPage(state, doc, buildElecDevicePage);
}
BENCHMARK(BM_ElecLedgerPageOpen)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The master report page of a plant of `devices` devices, one cabinet per 12.5: the report is
// written and shown on the A4 sheet as the workspace shows it. Seconds a page, mostly the report
// preview's widgets, so only the two smaller plants.
void BM_ElecMasterReportPageOpen(benchmark::State& state)
{
    const int devices = int(state.range(0));
    const ElecDoc doc = bench::elecLargePlant(devices, devices * 2 / 25);
    openPage(state, doc, [](const ElecPageContext& ctx) {
        return buildElecMarkdownPage(ctx.tokens, QStringLiteral("MD 总清单预览"),
            elecA4MasterMarkdown(*ctx.controller.project().elec, elecUiClock()), {}, true, ctx.host);
    });
}
BENCHMARK(BM_ElecMasterReportPageOpen)
    ->Arg(500)
    ->Arg(1000)
    ->Apply(bench::steadyFigures)
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace kvq
