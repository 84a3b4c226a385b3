#include "bench_projects.h"
#include "modules/elec/domain/elec_cabinet_reasoner.h"
#include "modules/elec/domain/elec_device_plan.h"
#include "modules/elec/domain/elec_rule_config.h"
#include "modules/elec/domain/elec_templates.h"
#include "modules/elec/elec_figure_text.h"
#include "modules/elec/export/elec_export.h"
#include "support/manual_timing.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace kvq {
namespace {

// The body rows of the Markdown table whose header row starts with `header`, split into cells.
QList<QStringList> tableRows(const QString& md, const QString& header)
{
    const QStringList lines = md.split(QLatin1Char('\n'));
    const auto at
        = std::find_if(lines.begin(), lines.end(), [&](const QString& l) { return l.startsWith(header); });
    if (at == lines.end())
        return {};
    static const QRegularExpression bar(QStringLiteral(R"((?<!\\) \| )"));
    QList<QStringList> rows;
    for (qsizetype i = at - lines.begin() + 2; i < lines.size() && lines[i].startsWith(QStringLiteral("| "));
         ++i)
        rows.append(lines[i].mid(2, lines[i].size() - 4).split(bar));
    return rows;
}

// The sum of the numbers in the given columns of the rows.
double columnSum(const QList<QStringList>& rows, std::initializer_list<int> columns)
{
    double sum = 0;
    for (const QStringList& row : rows)
        for (int c : columns)
            sum += row.value(c).toDouble();
    return sum;
}

// The summary row of the master list with this label.
QString summaryValue(const QString& master, const QString& label)
{
    for (const QStringList& row : tableRows(master, QStringLiteral("| 项目 | 内容 |")))
        if (row.value(0) == label)
            return row.value(1);
    ADD_FAILURE() << label.toStdString();
    return {};
}

// The sum of the "<power> kW · <io> IO" or "<power> kW" texts of the Mermaid nodes.
struct NodeFigures {
    double kw = 0;
    qint64 io = 0;
};
NodeFigures mermaidNodes(const QString& graph)
{
    NodeFigures out;
    static const QRegularExpression node(QStringLiteral(R"(\\n(-?[\d.]+) kW(?: · (\d+) IO)?")"));
    for (auto it = node.globalMatch(graph); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out.kw += m.captured(1).toDouble();
        out.io += m.captured(2).toLongLong();
    }
    return out;
}

ElecDocPtr planned(ElecDoc doc)
{
    const test::ManualClock clock;
    return elecApplyDevicePlan(doc, clock);
}

// What a new document holds: the rules file's ledger and mechanisms, with the plan's cabinets.
ElecDocPtr newDocument()
{
    ElecDoc d;
    d.devices = ElecRuleConfig::builtInDevices();
    d.mechanisms = ElecRuleConfig::builtInMechanisms();
    return planned(d);
}

// A larger ledger with several units of some devices, devices without a cabinet, and cabinets that
// hold devices of two zones.
ElecDocPtr mixedPlant()
{
    ElecDoc d = bench::elecLargePlant(60, 7);
    for (qsizetype i = 0; i < d.devices.size(); ++i) {
        ElecDeviceSpec& device = d.devices[i];
        if (i % 4 == 1)
            device.quantity = 3;
        if (i % 9 == 2)
            device.cabinetCode.clear();
        if (i % 5 == 3)
            device.zoneCode = QStringLiteral("1Q900");
    }
    return planned(d);
}

struct FigureCase {
    const char* name;
    ElecDocPtr (*build)();
    // Whether the zones' powers are the plan's sums of their devices, rather than the zone list's
    // own figures (the sample's zones feed one another, as its master list gives them).
    bool zonePowersAddUp;
};

const FigureCase kFigureCases[] = {
    { "sample", [] { return buildPharmaCabinetDemo(QString()); }, false },
    { "newDocument", newDocument, true },
    { "mixedPlant", mixedPlant, true },
    { "motorTemplate",
        [] {
            ElecIdCounter ids;
            return buildElecTemplateDoc(ElecTemplate::forwardReverse, QString(), ids);
        },
        true },
};

class ElecFigures : public ::testing::TestWithParam<FigureCase> { };

// Every IO and power figure the pages and reports show under the same name agrees: the IO table,
// the panels and the status bar count the IO table's rows; the cabinet list, the zone list, the
// topology groups and the graphs count the same points wherever the ledger gives them.
TEST_P(ElecFigures, PagesAndReportsAgree)
{
    const ElecDocPtr doc = GetParam().build();
    const test::ManualClock clock;
    const qint64 points = elecIoRows(*doc).size();
    const bool ledger = !doc->devices.isEmpty();
    ASSERT_GT(points, 0);

    // The A4 header, the IO report's point table and the master list's IO table.
    const QString io = elecIoMarkdown(*doc);
    const QString a4 = elecA4IoMarkdown(*doc, clock);
    EXPECT_TRUE(a4.contains(QStringLiteral("| IO 点数 | %1 |").arg(points)));
    EXPECT_EQ(tableRows(io, QStringLiteral("| 柜号 | 地址 |")).size(), points);
    const QString master = elecCabinetMarkdown(*doc);
    EXPECT_EQ(tableRows(master, QStringLiteral("| 地址 | 类型 |")).size(), points);

    // The topology groups of the network view, the cabinet list page and the right panel.
    qint64 groups = 0;
    for (const ElecCabinetSummary& g : elecCabinets(*doc))
        groups += g.ioCount;
    EXPECT_EQ(groups, points);

    // The cabinet list: its total, its table, the IO report's summary and the cabinet graph agree
    // with one another, and with the IO table wherever the ledger gives the points.
    const qint64 listed = test::numbersIn(summaryValue(master, QStringLiteral("柜清单 IO")));
    const QList<QStringList> cabinets = tableRows(master, QStringLiteral("| 柜号 | 柜名 |"));
    ASSERT_EQ(cabinets.size(), doc->cabinetSpecs.size());
    EXPECT_EQ(columnSum(cabinets, { 8, 9, 10, 11 }), listed);
    EXPECT_EQ(columnSum(tableRows(io, QStringLiteral("| 柜号 | DI |")), { 5 }), listed);
    const NodeFigures cabinetNodes = mermaidNodes(elecCabinetMermaid(*doc));
    EXPECT_EQ(cabinetNodes.io, listed);
    const QList<QStringList> zones = tableRows(master, QStringLiteral("| 分区 | 名称 |"));
    if (ledger) {
        EXPECT_EQ(listed, points);
        EXPECT_EQ(columnSum(tableRows(master, QStringLiteral("| 位号 | 名称 |")), { 8, 9, 10, 11 }), points);
        EXPECT_EQ(columnSum(zones, { 5, 6, 7, 8 }), points);
    }

    // Power: the cabinet list's total is its cabinets' sum, as the graph shows them; the devices'
    // units add up to it; the zones do too where the plan made them from the devices.
    const QString total = summaryValue(master, QStringLiteral("柜清单功率"));
    ASSERT_TRUE(total.endsWith(QStringLiteral(" kW")));
    const double kw = total.chopped(3).toDouble();
    const double rounding = 0.05 * static_cast<double>(cabinets.size() + zones.size() + 1);
    EXPECT_NEAR(columnSum(cabinets, { 5 }), kw, rounding);
    EXPECT_NEAR(cabinetNodes.kw, kw, rounding);
    const NodeFigures zoneNodes = mermaidNodes(elecCabinetMermaid(*doc, true));
    EXPECT_NEAR(zoneNodes.kw, columnSum(zones, { 4 }), rounding);
    if (ledger) {
        double units = 0;
        for (const ElecDeviceSpec& d : doc->devices)
            units += d.powerKw * static_cast<double>(std::max<qint64>(d.quantity, 1));
        EXPECT_NEAR(units, kw, 0.05);
    }
    if (GetParam().zonePowersAddUp && !zones.isEmpty()) {
        EXPECT_NEAR(columnSum(zones, { 4 }), kw, rounding);
    }
}

INSTANTIATE_TEST_SUITE_P(Documents, ElecFigures, ::testing::ValuesIn(kFigureCases),
    [](const ::testing::TestParamInfo<FigureCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace kvq
