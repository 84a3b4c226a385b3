#include "modules/elec/domain/elec_cabinet_reasoner.h"
#include "modules/elec/export/elec_export.h"

#include <benchmark/benchmark.h>

namespace kvq {
namespace {

// A plant of `devices` ledger devices spread over `cabinets` cabinets, each cabinet with its
// parts list and device texts, every device with inferred IO counts.
ElecDoc largePlant(int devices, int cabinets)
{
    ElecDoc doc = *buildPharmaCabinetDemo(QString());
    doc.devices.clear();
    doc.cabinetSpecs.clear();
    for (int c = 0; c < cabinets; ++c) {
        ElecCabinetSpec cab = buildPharmaCabinetDemo(QString())->cabinetSpecs[c % 19];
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
        d.cabinetCode = doc.cabinetSpecs[i % cabinets].code;
        doc.cabinetSpecs[i % cabinets].devices.append(d.tag + QLatin1Char(' ') + d.name);
        doc.devices.append(d);
    }
    return doc;
}

void BM_ElecFullMasterReport(benchmark::State& state)
{
    const ElecDoc doc = largePlant(500, 40);
    for (auto _ : state)
        benchmark::DoNotOptimize(elecMasterMarkdown(doc).size());
}
BENCHMARK(BM_ElecFullMasterReport)->Unit(benchmark::kMillisecond);

void BM_ElecWorkbook(benchmark::State& state)
{
    const ElecDoc doc = largePlant(500, 40);
    for (auto _ : state)
        benchmark::DoNotOptimize(elecCabinetXls(doc).size());
}
BENCHMARK(BM_ElecWorkbook)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace kvq
