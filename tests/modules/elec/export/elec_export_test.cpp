/*
 * Runs the electrical exporters on a demo plant and on small hand-built documents, then checks the
 * Markdown, Mermaid and workbook texts they return. Sample reports are held against golden files,
 * while the hand-built documents pin exact strings for escaping, rounding, empty input and odd
 * numbers. A second check reads the output back with outside programs: pandoc turns Markdown into
 * HTML, a Python script turns HTML into JSON, and the result becomes nested lists of cell texts.
 * Where such a program is missing, the checks that need it are passed over and the string checks
 * still run. Dates come from a manual clock, so the texts do not depend on the day of the run.
 */
#include "modules/elec/domain/elec_cabinet_reasoner.h"
#include "modules/elec/export/elec_export.h"
#include "support/golden.h"
#include "support/manual_timing.h"
#include "support/outside_tool.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cctype>
#include <gtest/gtest.h>
#include <limits>

namespace kvq {
namespace {

using test::runTool;
using testing::expectGoldenFile;

// The macro has to expand to a string literal, because it is joined to the path at compile time.
const QString kTables = QStringLiteral(KVQ_TEST_DATA_DIR "/elec/html_tables.py");

// The tables of an HTML text as rows of cell texts, read by Python's html.parser; empty when
// Python is missing.
QList<QList<QStringList>> htmlTables(const QString& html)
{
    QByteArray json;
    // A failed run and an empty answer both give an empty list, so callers test for emptiness
    // before they index into the tables.
    if (runTool("python3", { kTables, "{}" }, html, ".html", &json) != 0 || json.isEmpty())
        return {};
    // The nesting is table, row, cell: tables[0][1][4] is the fifth cell of the row after the
    // header in the first table.
    QList<QList<QStringList>> tables;
    for (const Json& t : parseJson(json)) {
        QList<QStringList> rows;
        for (const Json& r : t) {
            QStringList cells;
            for (const Json& c : r)
                cells.append(jsonToQString(c));
            rows.append(cells);
        }
        tables.append(rows);
    }
    return tables;
}

// Pandoc's reading of a Markdown report: every table row has as many cells as its header. Returns
// the number of tables, or -1 without pandoc.
int pandocTables(const QString& markdown, const std::string& name)
{
    QByteArray html;
    // The -1 keeps a failed conversion apart from a report without tables; callers compare counts
    // only when the result is zero or more.
    if (runTool("pandoc", { "-f", "gfm", "-t", "html", "{}" }, markdown, ".md", &html) != 0 || html.isEmpty())
        return -1;
    const QList<QList<QStringList>> tables = htmlTables(QString::fromUtf8(html));
    // The check uses EXPECT, so a short or long row is reported with its text and the remaining
    // rows are still looked at.
    for (const QList<QStringList>& t : tables)
        for (const QStringList& row : t)
            EXPECT_EQ(row.size(), t.first().size()) << name << ": " << row.join("|").toStdString();
    return static_cast<int>(tables.size());
}

struct Mermaid {
    int nodes = 0;
    int edges = 0;
};
// Works line by line on the text instead of parsing Mermaid, so it relies on the exporter writing
// one node or one edge per line.
Mermaid count(const QString& graph)
{
    Mermaid m;
    for (const QString& line : graph.split('\n')) {
        // Adding a bool counts a line at most once. The ROOT line of the simplified graph also
        // holds this mark and counts as a node.
        m.nodes += line.contains("[\"");
        m.edges += line.contains(" --> ");
    }
    return m;
}

// GoogleTest makes a new fixture object for each test, so a date that one test sets on the clock
// does not reach another.
class ElecExport : public ::testing::Test {
protected:
    ElecDocPtr sample = buildPharmaCabinetDemo(QString());
    test::ManualClock clock; // 2026-03-01
};

// One case per report, so that the outside readers of the reports run side by side.
struct SampleReport {
    // Serves three ends: it names the golden file, gives the test its name, and by its ending
    // decides whether pandoc reads the report.
    const char* file;
    // A plain function pointer, so the lambdas in the table must not capture anything. The clock
    // is passed to every builder, though only the A4 reports use it.
    QString (*build)(const ElecDoc& doc, const Clock& clock);
};

const SampleReport kSampleReports[] = {
    { "master.md", [](const ElecDoc& d, const Clock&) { return elecCabinetMarkdown(d); } },
    { "master-full.md", [](const ElecDoc& d, const Clock&) { return elecMasterMarkdown(d); } },
    { "master-full-a4.md", [](const ElecDoc& d, const Clock& c) { return elecA4MasterMarkdown(d, c); } },
    { "selection-1Q101DQQD1.md",
        [](const ElecDoc& d, const Clock&) { return elecCabinetSelectionMarkdown(d, d.cabinetSpecs[1]); } },
    { "layout-1Q101DQQD1-a4.md",
        [](const ElecDoc& d, const Clock& c) {
            return elecA4CabinetLayoutMarkdown(d, d.cabinetSpecs[1], c);
        } },
    { "installation.md", [](const ElecDoc& d, const Clock&) { return elecInstallationMarkdown(d); } },
    { "io.md", [](const ElecDoc& d, const Clock&) { return elecIoMarkdown(d); } },
    { "wiring.md", [](const ElecDoc& d, const Clock&) { return elecWiringMarkdown(d); } },
    { "program.md", [](const ElecDoc& d, const Clock&) { return elecProgramMarkdown(d); } },
    { "workbook.xls", [](const ElecDoc& d, const Clock&) { return elecCabinetXls(d); } },
};

// Does not derive from ElecExport, so the test body builds its own sample and clock for each case.
class ElecSampleReport : public ::testing::TestWithParam<SampleReport> { };

TEST_P(ElecSampleReport, MatchesItsGoldenText)
{
    const ElecDocPtr sample = buildPharmaCabinetDemo(QString());
    const test::ManualClock clock; // 2026-03-01
    // Two golden file names spell out this code while their builders take the cabinet at index 1.
    // If the sample's order changed, those reports would describe another cabinet, so the test
    // stops here first.
    ASSERT_EQ(sample->cabinetSpecs[1].code, "1Q101DQQD1");
    const SampleReport& r = GetParam();
    const QString text = r.build(*sample, clock);
    expectGoldenFile(text, QStringLiteral("elec/reports/") + QLatin1String(r.file));
    // The workbook is HTML under an .xls name and is not for the Markdown reader. The table count
    // is ignored here: only the row widths checked inside pandocTables matter.
    if (QString::fromLatin1(r.file).endsWith(".md"))
        pandocTables(text, r.file);
}

INSTANTIATE_TEST_SUITE_P(Sample, ElecSampleReport, ::testing::ValuesIn(kSampleReports),
    [](const ::testing::TestParamInfo<SampleReport>& info) {
        // GoogleTest accepts only letters, digits and underscores in these names and needs them
        // unique: "layout-1Q101DQQD1-a4.md" becomes "layout_1Q101DQQD1_a4_md".
        std::string name;
        // The cast is needed because isalnum is undefined for negative values, which a plain char
        // may hold.
        for (const char* c = info.param.file; *c; ++c)
            name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name;
    });

TEST_F(ElecExport, A4HeaderTakesTheDateFromTheClockAndDropsTheReportHeading)
{
    // A three-digit year shows that the year is written without padding while the day keeps its
    // zero, as in 987-12-05. At 23:59 even a shift of one minute forward would give another date.
    clock.time = QDateTime(QDate(987, 12, 5), QTime(23, 59));
    const QString a4 = elecA4MasterMarkdown(*sample, clock);
    // The fixed indexes below pin the order of the header lines as well as their texts; a line
    // added to the header moves the later ones.
    const QStringList lines = a4.split('\n');
    EXPECT_EQ(lines[0], "# 电气配电柜总清单");
    EXPECT_EQ(lines[2],
        "> **A4 纵向** · 210×297 mm · 页边距 20 mm · 设备流水账 / 电柜清单 / IO / 拓扑 / 柜内选型  ");
    EXPECT_EQ(lines[3], "> 由 KVQ 电气架构推理生成 · 987-12-05");
    EXPECT_EQ(lines[8], "| 版本 / 日期 | 2.1.9 / 987-12-05 |");
    EXPECT_EQ(lines[9], "| 柜体数量 | 19 |");
    // The expected count is taken from the IO rows themselves, so the header must agree with the
    // table whatever the sample holds.
    EXPECT_EQ(lines[10], QStringLiteral("| IO 点数 | %1 |").arg(elecIoRows(*sample).size()));
    EXPECT_EQ(lines[15], "---");
    EXPECT_TRUE(lines[17].startsWith("> 由 KVQ 电气架构推理生成；置信度 65% · local。"));
    EXPECT_TRUE(a4.endsWith("```\n"));
    // The plain cabinet report opens with the same heading, so a second hit would mean the body
    // had kept its own.
    EXPECT_EQ(a4.count("# 电气配电柜总清单"), 1);
}

TEST_F(ElecExport, MermaidGraphsOfTheSample)
{
    const QString full = elecCabinetMermaid(*sample);
    const Mermaid f = count(full);
    EXPECT_EQ(f.nodes, 19);
    // One edge fewer than nodes, as in a single feeding tree over the nineteen cabinets.
    EXPECT_EQ(f.edges, 18);
    EXPECT_TRUE(full.contains("  C_1Q601 --> C_1Q101DQQD1\n"));
    EXPECT_TRUE(full.contains("  C_1Q201DQQD1 --> C_1Q301DQQD1\n"));
    EXPECT_TRUE(full.contains("  C_1Q501_1[\"1Q501_1 CIP 水站（整机外包）\\n120.0 kW · 6 IO\"]\n"));
    const Mermaid s = count(elecCabinetMermaid(*sample, true));
    // ROOT plus six zones, with one edge from ROOT to each zone.
    EXPECT_EQ(s.nodes, 7);
    EXPECT_EQ(s.edges, 6);
}

TEST_F(ElecExport, MermaidEdgeCasesAndQuotesInLabels)
{
    const auto cabinet = [](const char* code, const char* name, const char* feed, double kw = 0) {
        ElecCabinetSpec c;
        c.code = QString::fromUtf8(code);
        c.name = QString::fromUtf8(name);
        c.feedFrom = QString::fromUtf8(feed);
        c.powerKw = kw;
        return c;
    };
    ElecDoc doc;
    EXPECT_EQ(elecCabinetMermaid(doc), "graph TD\n");
    // The simplified graph has its ROOT node even when there is no zone to hang under it.
    EXPECT_EQ(elecCabinetMermaid(doc, true), "graph TD\n  ROOT[\"1Q601 总配电柜\"]\n");
    // The label adds up the kinds of points: 3 DI + 2 DO + 1 AI gives the "6 IO" expected below.
    ElecCabinetSpec counted = cabinet("1Q1", "主柜", "外线", 7.5);
    counted.ioDi = 3;
    counted.ioDo = 2;
    counted.ioAi = 1;
    // Feeders are found by looking for cabinet codes inside the free feed text. The text of
    // 1Q101DQQD2 contains both 1Q101DQQD1 and, as its beginning, 1Q1; one edge is drawn, from 1Q1.
    // 1Q9 names itself and gets none. "X_1" does not match X-1, since codes are compared as
    // written and not as node ids.
    doc.cabinetSpecs
        = { counted, cabinet("1Q101DQQD1", "A", "1Q1"), cabinet("1Q101DQQD2", "B", "由 1Q101DQQD1 分支"),
              cabinet("1Q9", "自馈", "1Q9"), cabinet("1Q9", "重复", ""), cabinet("X-1", "\"甲\" 柜", ""),
              cabinet("\xF0\x9F\x94\x8C", "插头", "X_1") };
    // Node ids replace characters such as the hyphen by underscores, so X-1 becomes C_X_1. The
    // plug sign is two UTF-16 units in a QString and gives two underscores after "C_". Labels keep
    // the original text, except that quotes become #quot; because a quote would end the label. Two
    // cabinets with the same code keep a node line each.
    EXPECT_EQ(elecCabinetMermaid(doc),
        "graph TD\n"
        "  C_1Q1[\"1Q1 主柜\\n7.5 kW · 6 IO\"]\n"
        "  C_1Q101DQQD1[\"1Q101DQQD1 A\\n0.0 kW · 0 IO\"]\n"
        "  C_1Q101DQQD2[\"1Q101DQQD2 B\\n0.0 kW · 0 IO\"]\n"
        "  C_1Q9[\"1Q9 自馈\\n0.0 kW · 0 IO\"]\n"
        "  C_1Q9[\"1Q9 重复\\n0.0 kW · 0 IO\"]\n"
        "  C_X_1[\"X-1 #quot;甲#quot; 柜\\n0.0 kW · 0 IO\"]\n"
        "  C___[\"\xF0\x9F\x94\x8C 插头\\n0.0 kW · 0 IO\"]\n"
        "  C_1Q1 --> C_1Q101DQQD1\n"
        "  C_1Q1 --> C_1Q101DQQD2\n");
    // The empty code is in every feed text.
    doc.cabinetSpecs.append(cabinet("", "空", ""));
    // The two edges from 1Q1 stay. The five other earlier cabinets, which had no feeder, now match
    // the empty code, which makes 7; the new cabinet does not feed itself.
    EXPECT_EQ(count(elecCabinetMermaid(doc)).edges, 7);

    ElecZoneSpec zone;
    zone.code = QStringLiteral("1Q6xx");
    zone.name = QStringLiteral("\"控制\"");
    // Lies exactly between two tenths: the label rounds it up to 0.3, not to the even 0.2.
    zone.powerKw = 0.25;
    doc.zones = { zone };
    EXPECT_EQ(elecCabinetMermaid(doc, true),
        "graph TD\n  ROOT[\"1Q601 总配电柜\"]\n  Z_1Q6xx[\"1Q6xx #quot;控制#quot;\\n0.3 kW\"]\n  ROOT --> "
        "Z_1Q6xx\n");
}

TEST_F(ElecExport, EmptyDocument)
{
    const ElecDoc empty;
    // Compares the whole text, blank lines included. The summary and the cabinet table keep their
    // headers with nothing below, while devices, zones and issues have no table at all;
    // HostileTextsAndNumbers finds rows for those three in the same report.
    EXPECT_EQ(elecCabinetMarkdown(empty),
        "# 电气配电柜总清单\n\n"
        "> 由 KVQ 电气架构推理生成；置信度 0%。\n\n"
        "| 项目 | 内容 |\n| --- | --- |\n| 分区 | 0 |\n| 电柜 | 0 |\n| 柜清单功率 | 0.0 kW |\n"
        "| 柜清单 IO | DI 0 · DO 0 · AI 0 · AO 0 |\n\n"
        "## 电柜总清单\n\n"
        "| 柜号 | 柜名 | 分区 | 区属/形式 | 材质/尺寸 | 功率 kW | 主断路器 | 馈电 | DI | DO | AI | AO | 变频 "
        "| 伺服 | "
        "PLC/远程站 | 中间继电器 | 备注 |\n"
        "| --- | --- | --- | --- | --- | --- | --- | --- | --- | --- | --- | --- | --- | --- | --- | --- | "
        "--- |\n\n"
        "## 网络拓扑图（完整）\n\n```mermaid\ngraph TD\n\n```\n\n"
        "## 简化网络拓扑图（按分区）\n\n```mermaid\ngraph TD\n  ROOT[\"1Q601 总配电柜\"]\n\n```");
    EXPECT_TRUE(elecMasterMarkdown(empty).endsWith("```\n\n## 柜内选型清单索引\n"));
    EXPECT_EQ(elecInstallationMarkdown(empty), "# 电气柜安装图 / 排布\n");
    EXPECT_EQ(elecWiringMarkdown(empty), "# 电气接线图 / 接线表\n");
    EXPECT_TRUE(elecIoMarkdown(empty).endsWith(
        "| 位号 | 设备 | 类型 | 驱动推导 | DI/DO/AI/AO |\n| --- | --- | --- | --- | --- |"));
    // A default document carries the built-in design basis, so the program report names a fieldbus
    // even here.
    EXPECT_TRUE(elecProgramMarkdown(empty).endsWith("- 总线：" + ElecDesignBasis::builtIn().fieldbus + "\n"));
    const QList<QList<QStringList>> tables = htmlTables(elecCabinetXls(empty));
    if (!tables.isEmpty()) {
        // The workbook keeps its seven tables when there is no data, each with its header row
        // alone.
        ASSERT_EQ(tables.size(), 7);
        for (const auto& t : tables)
            EXPECT_EQ(t.size(), 1);
    }
    EXPECT_TRUE(elecCabinetXls(empty).contains("<p>置信度 0%</p>\n<h3>设备流水账</h3>\n"));
}

// Texts with every character the formats give meaning to, and numbers out of every range.
ElecDoc hostileDoc()
{
    ElecDoc doc;
    // 87.5 percent, which the reports round up to 88%.
    doc.confidence = 0.875;
    doc.aiModel = QStringLiteral("m<1>");
    doc.aiReason = QStringLiteral("a & b");
    ElecDeviceSpec d;
    d.tag = QStringLiteral("T|1");
    d.name = QStringLiteral("名|称\n第二行 <b>&\"'");
    d.powerKw = std::numeric_limits<double>::quiet_NaN();
    // The cabinet below takes the same code, so the device belongs to it through a text that holds
    // a bar and a character outside the basic plane.
    d.cabinetCode = QString::fromUtf8("\xF0\x9F\x94\x8C|");
    d.ioDi = 1;
    doc.devices = { d };
    ElecCabinetSpec c;
    c.code = d.cabinetCode;
    c.name = QStringLiteral("柜 | \"名\"");
    c.powerKw = 1.5e22;
    c.mainBreaker = QStringLiteral("MCB|6");
    c.note = QStringLiteral("一\n二");
    c.components = { QStringLiteral("<x>"), QStringLiteral("y") };
    // A second cabinet with the same code, so reports that look cabinets up by code meet a
    // duplicate.
    ElecCabinetSpec again = c;
    again.powerKw = -std::numeric_limits<double>::infinity();
    ElecCabinetSpec blank;
    blank.powerKw = 11.25;
    doc.cabinetSpecs = { c, again, blank };
    ElecZoneSpec z;
    z.code = QStringLiteral("Z|1");
    z.powerKw = std::numeric_limits<double>::infinity();
    doc.zones = { z };
    // The line break at the end turns into a space, which is why the expected cell shows two
    // spaces before its closing bar.
    doc.issues = { { "X", ElecIssueLevel::error, "坏|的\n", "" } };
    return doc;
}

TEST_F(ElecExport, HostileTextsAndNumbers)
{
    const ElecDoc doc = hostileDoc();
    const QString master = elecCabinetMarkdown(doc);
    EXPECT_TRUE(master.contains("置信度 88% · m<1>。\n>\n> a & b\n"));
    EXPECT_TRUE(master.contains("| T\\|1 | 名\\|称 第二行 <b>&\"' |  |  | NaN |"));
    // The total is summed over 1.5e22, minus infinity and 11.25, so the one infinite cabinet
    // decides it.
    EXPECT_TRUE(master.contains("| 柜清单功率 | -Infinity kW |"));
    EXPECT_TRUE(master.contains("| Z\\|1 |  |  |  | Infinity | 0 |"));
    EXPECT_TRUE(master.contains(" | 一 二 |\n"));
    EXPECT_TRUE(master.contains("| 1.5e+22 | MCB\\|6 |"));
    EXPECT_TRUE(master.contains("| 错误 | 坏\\|的  |  |"));
    // The same 11.25 kW is shown in full in the selection report and in the workbook, but with one
    // decimal, as 11.3, in the master list.
    const QString selection = elecCabinetSelectionMarkdown(doc, doc.cabinetSpecs[2]);
    EXPECT_TRUE(selection.contains("| 功率 | 11.25 kW |"));
    EXPECT_TRUE(elecCabinetMarkdown(doc).contains("|  |  |  | / | / | 11.3 |"));

    const QString xls = elecCabinetXls(doc);
    EXPECT_TRUE(xls.contains("<p>置信度 88% · m&lt;1&gt;</p>\n<p><b>推理说明：</b>a &amp; b</p>\n"));
    // HTML cells need other escapes than Markdown ones: the bar and the quotes stay as they are,
    // the line break becomes a tag, and only the angle brackets and the ampersand are replaced.
    EXPECT_TRUE(xls.contains("名|称<br/>第二行 &lt;b&gt;&amp;\"'"));
    EXPECT_TRUE(xls.contains("<td>1.5e+22</td>"));
    EXPECT_TRUE(xls.contains("<td>11.25</td>"));
    EXPECT_TRUE(xls.contains("<td>一<br/>二</td>"));
    EXPECT_TRUE(xls.contains("<td>&lt;x&gt;；y</td>"));
    const QList<QList<QStringList>> tables = htmlTables(xls);
    if (!tables.isEmpty()) {
        ASSERT_EQ(tables.size(), 7);
        // After parsing, the cell equals the name set in hostileDoc, line break included, so the
        // escaping loses nothing.
        EXPECT_EQ(tables[0][1][1], "名|称\n第二行 <b>&\"'");
        EXPECT_EQ(tables[0][1][4], "NaN");
        // Table 2 lists the cabinets below a header row: row 2 is the duplicate with minus
        // infinity, row 3 the cabinet without a code.
        EXPECT_EQ(tables[2][3][8], "11.25");
        EXPECT_EQ(tables[2][2][8], "-Infinity");
        for (const auto& t : tables)
            for (const QStringList& row : t)
                EXPECT_EQ(row.size(), t.first().size());
    }
    const QString graph = elecCabinetMermaid(doc);
    // Two underscores for the plug sign and one for the bar follow "C_". The label keeps its bars,
    // as a graph has no cells to split.
    EXPECT_TRUE(graph.contains("  C____[\"\xF0\x9F\x94\x8C| 柜 | #quot;名#quot;\\n1.5e+22 kW · 0 IO\"]\n"));
    // Every report survives, its tables whole.
    for (const QString& text : { elecIoMarkdown(doc), elecWiringMarkdown(doc), elecProgramMarkdown(doc),
             elecMasterMarkdown(doc), elecInstallationMarkdown(doc) }) {
        EXPECT_FALSE(text.isEmpty());
        const int tables = pandocTables(text, "hostile");
        if (tables >= 0) {
            // Each Markdown table has one separator line, and a header line stands before it, so
            // this text occurs once per table. A table that pandoc no longer recognises makes its
            // count fall short.
            EXPECT_EQ(tables, text.count(QStringLiteral("\n| --- |")));
        }
    }
}

// The sample with the texts that opened files and AI answers may carry in its names, codes, tags
// and zones: every Markdown report keeps every table whole, row for row.
TEST_F(ElecExport, HostileSampleKeepsEveryMarkdownTableWhole)
{
    // Works on a copy, so the fixture's sample keeps its texts.
    ElecDoc doc = *sample;
    doc.cabinetSpecs[0].name = QStringLiteral("总配|电柜\n第二行");
    doc.cabinetSpecs[1].code = QStringLiteral("1Q101|DQQD1");
    doc.zones[0].name = QStringLiteral("原料|前处理");
    doc.cabinetSpecs[1].zone = QStringLiteral("原料|前处理\r\n");
    // Devices refer to their cabinet by code, so those of the renamed cabinet must follow it;
    // otherwise its reports would lose their device rows.
    for (ElecDeviceSpec& d : doc.devices) {
        if (d.cabinetCode == QStringLiteral("1Q101DQQD1"))
            d.cabinetCode = doc.cabinetSpecs[1].code;
        d.tag.replace(QStringLiteral("1A"), QStringLiteral("1A|"));
    }
    // Has to come after the loop, whose replacement would turn this tag into "1A||123".
    doc.devices[0].tag = QStringLiteral("1A|123");
    doc.devices[1].name = QStringLiteral("皮带\n输送机");
    // Altered in the same way as the tags, 1A123_1 having become 1A|123_1, so that prefix and tags
    // still begin alike.
    doc.basis.tagPrefix = QStringLiteral("1A|123");
    // The names only label failures, but the order counts: the last two checks pick the master and
    // IO reports by position.
    const QList<std::pair<const char*, QString>> reports = {
        { "master", elecCabinetMarkdown(doc) },
        { "master-full", elecA4MasterMarkdown(doc, clock) },
        { "selection", elecA4CabinetSelectionMarkdown(doc, doc.cabinetSpecs[1], clock) },
        { "layout", elecA4CabinetLayoutMarkdown(doc, doc.cabinetSpecs[0], clock) },
        { "installation", elecA4InstallationMarkdown(doc, clock) },
        { "io", elecA4IoMarkdown(doc, clock) },
        { "wiring", elecA4WiringMarkdown(doc, clock) },
        { "program", elecA4ProgramMarkdown(doc, clock) },
    };
    for (const auto& [name, text] : reports) {
        SCOPED_TRACE(name);
        // A row line begins and ends with a bar; no cell text breaks one.
        for (const QString& line : text.split(u'\n'))
            if (line.startsWith(QStringLiteral("| "))) {
                // A raw line break in "总配|电柜\n第二行" would end the line after 电柜, leaving a row
                // start without its closing bar.
                EXPECT_TRUE(line.endsWith(QStringLiteral(" |"))) << line.toStdString();
            }
        const int tables = pandocTables(text, name);
        if (tables >= 0) {
            EXPECT_EQ(tables, text.count(QStringLiteral("\n| --- |")));
        }
    }
    EXPECT_TRUE(reports[0].second.contains(QStringLiteral("| 1Q601 | 总配\\|电柜 第二行 |")));
    EXPECT_TRUE(reports[5].second.contains(QStringLiteral(" | 皮带 输送机 DI")));
}

TEST_F(ElecExport, IoWiringAndProgramReports)
{
    ElecDoc doc;
    ElecDeviceSpec motor;
    motor.id = QStringLiteral("D1");
    motor.tag = QStringLiteral("1A123_1");
    motor.name = QStringLiteral("主电机");
    // Kind "other" says nothing about the drive, so the report derives it from the power: 5.5 kW
    // is over the 1.5 kW limit and gives a frequency converter.
    motor.kind = ElecDeviceKind::other;
    motor.powerKw = 5.5;
    motor.functions = { ElecFunctionKind::feedback, ElecFunctionKind::communication };
    motor.cabinetCode = QStringLiteral("K1");
    ElecDeviceSpec given = motor;
    given.id = QStringLiteral("D2");
    given.tag = QStringLiteral("1A123_2");
    given.name = QStringLiteral("阀岛");
    given.kind = ElecDeviceKind::valve;
    given.functions = {};
    // Points are per unit: 4 DI and 2 AI times two units give the 8/0/4/0 expected below. DO and
    // AO stay zero, while the motor, which states no points, gets a derived 3/2/1/1.
    given.quantity = 2;
    given.ioDi = 4;
    given.ioAi = 2;
    doc.devices = { motor, given };
    // The first and third share an interlock group across two devices, so the summary links them.
    // The second has no group and is left out there, but is still listed with the first under
    // their common device.
    doc.mechanisms = { { "M1", "提升", "D1", "", {}, "上料线", "" }, { "M2", "行走", "D1", "", {}, "", "" },
        { "M3", "阀", "D2", "", {}, "上料线", "" } };
    ElecCabinetSpec k1;
    k1.code = QStringLiteral("K1");
    k1.name = QStringLiteral("一号柜");
    k1.ioDi = 3;
    ElecCabinetSpec k2 = k1;
    k2.code = QStringLiteral("K2");
    k2.name = QStringLiteral("二号柜");
    doc.cabinetSpecs = { k1, k2 };
    const auto part = [](const char* id, const char* cabinet) {
        ElecComponent c;
        c.id = QString::fromLatin1(id);
        c.ref = c.id;
        c.cabinet = QString::fromLatin1(cabinet);
        return c;
    };
    doc.components = { part("E1", "K1"), part("E2", "K1"), part("E3", "K2") };
    // One wire inside K1, one from K1 to K2, and one whose ends are not among the components.
    doc.wires = { { "W1", "E1", "E2", ElecWireKind::control, "N|1", "label" },
        { "W2", "E2", "E3", ElecWireKind::signal, "", "" },
        { "W3", "X", "Y", ElecWireKind::ground, "", "" } };

    const QString io = elecIoMarkdown(doc);
    // The summary shows the counts stored on the cabinets, not the sum of their devices: K2 has no
    // device and still shows the 3 copied from K1.
    EXPECT_TRUE(io.contains("| K1 | 3 | 0 | 0 | 0 | 3 |\n| K2 | 3 | 0 | 0 | 0 | 3 |"));
    EXPECT_TRUE(io.endsWith("| 1A123_1 | 主电机 | 其他 | 自动推导：变频器（5.5 kW ≥ 1.5 kW） | 3/2/1/1 |\n"
                            "| 1A123_2 | 阀岛 | 阀门 | 自动推导：直接启动 | 8/0/4/0 |"));

    const QString wiring = elecWiringMarkdown(doc);
    EXPECT_EQ(wiring.count("| W1 |"), 1);
    // A wire between two cabinets is listed under both, so that each cabinet's table is complete;
    // a wire with no known end appears under none.
    EXPECT_EQ(wiring.count("| W2 |"), 2);
    EXPECT_FALSE(wiring.contains("| W3 |"));
    EXPECT_TRUE(wiring.contains("| W1 | E1 | E2 | 控制 | N\\|1 |"));
    EXPECT_TRUE(wiring.contains("| E1 |  | 其他 |  |   |  |"));

    const QString program = elecProgramMarkdown(doc);
    EXPECT_TRUE(program.contains("- 信号隔离：需要；中间继电器：需要\n"));
    EXPECT_TRUE(program.contains(
        "### 1A123_1 主电机\n\n- 类型 / 驱动：其他 / 自动推导：变频器（5.5 kW ≥ 1.5 kW）\n- 功能：；机构：\n"
        "- 逻辑块：VFD 启停 / 频率给定 / 故障复位 / 运行反馈；变频器上游断路器 + PN 调速；运行 / "
        "故障反馈；PN / 总线通讯\n"
        "- 联锁组：上料线（提升 / 行走）\n"));
    EXPECT_TRUE(program.contains("## K2 二号柜\n\n- 本柜无设备逻辑。\n"));
    EXPECT_TRUE(program.endsWith("## 互锁组汇总\n\n- **上料线**：提升(D1) ↔ 阀(D2)"));
}

// Spreadsheet programs open the saved workbook with the texts and numbers in their cells
// (LibreOffice, where installed).
TEST_F(ElecExport, WorkbookOpensInASpreadsheetProgram)
{
    const QString soffice = QStandardPaths::findExecutable("soffice");
    if (soffice.isEmpty())
        GTEST_SKIP() << "soffice is not installed";
    QTemporaryDir dir;
    const QString xls = dir.filePath("电柜.xls");
    QFile f(xls);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(elecCabinetXls(*sample).toUtf8());
    // Closing flushes the buffered text to disk before the other program opens the file.
    f.close();
    QProcess proc;
    proc.setWorkingDirectory(dir.path());
    // A profile inside the temporary directory keeps the conversion apart from the user's own
    // settings and from an office program that is already running.
    proc.start(soffice,
        { "-env:UserInstallation=file://" + dir.filePath("profile"), "--headless", "--convert-to",
            "csv:Text - txt - csv (StarCalc):44,34,76", "--outdir", dir.path(), xls });
    // The limit is in milliseconds, so three minutes, as a first start with a new profile can be
    // slow.
    ASSERT_TRUE(proc.waitForFinished(180000));
    // The converter keeps the base name of its input and changes only the ending.
    const QString csv = QString::fromUtf8(testing::readFile(dir.filePath("电柜.csv")));
    EXPECT_TRUE(csv.startsWith("电气配电柜总清单,")) << csv.left(200).toStdString();
    // The leading line break ties the match to the start of a row, so the tag must be in the first
    // column.
    EXPECT_TRUE(csv.contains("\n1A123_1,全车间总配电,全车间总配电,,558.2,380V,,,2,2,1,1,1Q601,"))
        << csv.left(2000).toStdString();
    EXPECT_TRUE(
        csv.contains("\n1Q101DQQD1,原料前处理控制柜,1Q101,一般区,落地柜,碳钢喷塑 RAL7035,800×600×2000,"));
}

} // namespace
} // namespace kvq
