#include "modules/elec/domain/elec_cabinet_reasoner.h"
#include "modules/elec/export/elec_export.h"
#include "ui/markdown_parser.h"
#include "ui/markdown_view.h"
#include "theme/tokens.h"

#include <benchmark/benchmark.h>

namespace kvq {
namespace {

// Opening a report page: the master report of the 19-cabinet sample turned into widgets and laid
// out at a page's width.
void BM_MarkdownView_MasterReport(benchmark::State& state)
{
    const ElecDocPtr doc = buildPharmaCabinetDemo(QStringLiteral("制药车间"));
    const QString markdown = elecMasterMarkdown(*doc);
    state.counters["chars"] = double(markdown.size());
    for (auto _ : state) {
        MarkdownView view(markdown, QMargins(22, 18, 22, 28), Tokens::light);
        view.resize(880, 1000);
        view.widget()->resize(880, view.widget()->heightForWidth(880));
        benchmark::DoNotOptimize(view.widget()->sizeHint());
    }
}
BENCHMARK(BM_MarkdownView_MasterReport)->Unit(benchmark::kMillisecond);

void BM_MarkdownParse_MasterReport(benchmark::State& state)
{
    const ElecDocPtr doc = buildPharmaCabinetDemo(QStringLiteral("制药车间"));
    const QString markdown = elecMasterMarkdown(*doc);
    for (auto _ : state)
        benchmark::DoNotOptimize(parseMarkdown(markdown).size());
}
BENCHMARK(BM_MarkdownParse_MasterReport)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace kvq
