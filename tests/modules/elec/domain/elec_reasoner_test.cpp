/*
 * Table-driven checks of elecValidate, which inspects the parts of an electrical document, and
 * elecCabinetIssues, which inspects a plain list of cabinets. Both results are flattened to
 * "code:message" strings, so a table row compares the wording and order of the findings at once,
 * while level and suggestion are checked separately. elecValidate returns a new document whose
 * findings are merged with those already present and whose confidence shrinks with each error.
 * That makes its output depend on its input's confidence, so running it twice is not the same as
 * running it once.
 */
#include "modules/elec/domain/elec_cabinet_reasoner.h"
#include "modules/elec/domain/elec_reasoner.h"

#include <gtest/gtest.h>

namespace kvq {
namespace {

using C = ElecComponentKind;
using L = ElecIssueLevel;

// The cabinet defaults to a non-empty name so that a part with an address raises no IO_NO_CABINET
// unless a row asks for it. Without an IO type the address checks do not apply to the part.
ElecComponent part(C kind, const char* ref, const char* note = "",
    std::optional<ElecIoType> io = std::nullopt, const char* addr = "", const char* cabinet = "柜")
{
    ElecComponent c;
    c.kind = kind;
    c.ref = QString::fromUtf8(ref);
    c.note = QString::fromUtf8(note);
    c.io = io;
    c.addr = QString::fromUtf8(addr);
    c.cabinet = QString::fromUtf8(cabinet);
    return c;
}

// Keeps the order of the findings, which the tables rely on. Level and suggestion are dropped, so
// a change in either goes unnoticed here.
QStringList codes(const QList<ElecIssue>& issues)
{
    QStringList out;
    for (const ElecIssue& i : issues)
        out.append(i.code + QLatin1Char(':') + i.message);
    return out;
}

TEST(ElecValidate, FindingsOfTheTopology)
{
    // One part each of power, breaker and controller silences the three findings that the empty
    // first row shows, leaving a row with just the findings of the parts it adds.
    const QList<ElecComponent> mains = { part(C::power, "L1"), part(C::breaker, "QF1"), part(C::plc, "PLC") };
    // A motor counts as linked when a contactor's note contains its reference or its own note
    // contains a contactor's reference. Two unlinked motors both named M2 give one finding.
    // Addresses are compared trimmed, so " I0.0" and "I0.0 " clash, and each later part is
    // reported against the first holder: A with B, then A with C. A blank address or cabinet
    // counts as missing, and S, lacking both, is reported just for its address.
    const struct {
        QList<ElecComponent> parts;
        QStringList found;
    } cases[] = {
        { {},
            { "NO_POWER:没有电源 / 进线元件", "NO_BREAKER:没有断路器 / 熔断器",
                "NO_PLC:没有 PLC / 控制器" } },
        { mains + QList { part(C::motor, "M1"), part(C::contactor, "KM1", "控制 M1") }, {} },
        { mains + QList { part(C::motor, "M1", "经 KM1"), part(C::contactor, "KM1") }, {} },
        { mains + QList { part(C::motor, "M2"), part(C::motor, "M2"), part(C::contactor, "KM1", "M1") },
            { "MOTOR_NO_CONTACTOR:M2 未关联接触器（AI / 本地初稿可能未建立控制关系）" } },
        // An empty reference is contained in every note.
        { mains + QList { part(C::motor, ""), part(C::contactor, "KM9") }, {} },
        { mains + QList { part(C::motor, "M1"), part(C::motor, "M2"), part(C::contactor, "") }, {} },
        { mains + QList { part(C::motor, "M1") },
            { "MOTOR_NO_CONTACTOR:M1 未关联接触器（AI / 本地初稿可能未建立控制关系）" } },
        { mains
                + QList { part(C::sensor, "A", "", ElecIoType::di, " I0.0"),
                    part(C::sensor, "B", "", ElecIoType::di, "I0.0 "),
                    part(C::sensor, "C", "", ElecIoType::di, "I0.0", " ") },
            { "IO_DUPLICATE:IO 地址 I0.0 被 A 与 B 重复使用", "IO_DUPLICATE:IO 地址 I0.0 被 A 与 C 重复使用",
                "IO_NO_CABINET:C 未分配电柜" } },
        { mains
                + QList { part(C::sensor, "S", "", ElecIoType::ai, " ", ""),
                    part(C::sensor, "N", "", std::nullopt, "", "") },
            { "IO_NO_ADDR:S 有 IO 类型但没有地址" } },
    };
    for (const auto& c : cases) {
        ElecDoc doc;
        doc.components = c.parts;
        EXPECT_EQ(codes(elecValidate(doc)->issues), c.found) << c.found.join("/").toStdString();
    }
}

TEST(ElecValidate, MergeAndConfidence)
{
    ElecDoc doc;
    const ElecDocPtr once = elecValidate(doc);
    // The missing power source is the one error here; the breaker and controller findings do not
    // lower the value. The base is 0.45 and one error takes a quarter off: 0.45 * 0.75 = 0.3375.
    EXPECT_DOUBLE_EQ(once->confidence, 0.45 * 0.75);
    EXPECT_EQ(once->issues[0].level, L::error);
    EXPECT_EQ(once->issues[0].suggestion, "增加电源或进线端子，并标注电压与相数");
    // Found again: one copy each, but the confidence drops again from the lowered base.
    const ElecDocPtr twice = elecValidate(*once);
    EXPECT_EQ(twice->issues, once->issues);
    EXPECT_DOUBLE_EQ(twice->confidence, 0.45 * 0.75 * 0.75);

    // Earlier findings stay ahead; a finding found again keeps its place and takes the new level.
    ElecDoc earlier;
    earlier.issues
        = { { "OLD", L::info, "旧问题", "" }, { "NO_PLC", L::error, "没有 PLC / 控制器", "旧建议" } };
    earlier.confidence = 0.8;
    // Power and breaker are present, so the one finding of this run is the missing controller. It
    // is a warning, which is why the confidence stays at 0.8 below.
    earlier.components = { part(C::power, "L1"), part(C::breaker, "QF1") };
    const ElecDocPtr merged = elecValidate(earlier);
    EXPECT_EQ(codes(merged->issues), (QStringList { "OLD:旧问题", "NO_PLC:没有 PLC / 控制器" }));
    EXPECT_EQ(merged->issues[1].level, L::warning);
    EXPECT_EQ(merged->issues[1].suggestion, "若需要自动节拍，补充 PLC 与 IO 地址");
    EXPECT_DOUBLE_EQ(merged->confidence, 0.8);
    // isSharedWith compares the storage, not the values: validation must pass the component list
    // on without detaching a copy.
    EXPECT_TRUE(merged->components.isSharedWith(earlier.components));

    // The factor is 1 - 0.25 per error with a floor of 0.15: two errors give 0.8 * 0.5 = 0.4,
    // while five would go below zero and stop at 0.15. A base of 0 is replaced by 0.45, and a base
    // of 3 is capped at 1.
    const struct {
        int errors;
        double base, confidence;
    } cases[] = { { 2, 0.8, 0.4 }, { 5, 0.8, 0.8 * 0.15 }, { 9, 0, 0.45 * 0.15 }, { 0, 3, 1.0 } };
    for (const auto& c : cases) {
        ElecDoc d;
        d.confidence = c.base;
        d.components = { part(C::power, "L1"), part(C::breaker, "QF1"), part(C::plc, "P") };
        // The loop runs errors + 1 times because the first holder of I0.0 is no duplicate. The
        // sensors share one name, so their messages are identical, yet each clash still counts
        // towards the confidence.
        for (int i = 0; i <= c.errors; ++i)
            d.components.append(part(C::sensor, "S", "", ElecIoType::di, "I0.0"));
        EXPECT_DOUBLE_EQ(elecValidate(d)->confidence, c.confidence) << c.errors;
    }
}

// The defaults describe a cabinet without findings, so a row spells out just the field it breaks.
ElecCabinetSpec cabinet(const char* code, const char* breaker = "MCB", const char* feed = "1Q601",
    const char* plc = "", qint64 di = 0)
{
    ElecCabinetSpec c;
    c.code = QString::fromUtf8(code);
    c.mainBreaker = QString::fromUtf8(breaker);
    c.feedFrom = QString::fromUtf8(feed);
    c.plc = QString::fromUtf8(plc);
    c.ioDi = di;
    return c;
}

TEST(ElecCabinetIssues, FindingsOfTheCabinetList)
{
    // Each repeat of a code after the first gives its own finding, so three A's give two equal
    // ones that are not merged. 1Q501_1 may lack a breaker and 1Q601 may lack a feed. Fields are
    // not trimmed here: a single space counts as filled in, unlike in elecValidate. The extreme IO
    // counts check that a huge number still means "has IO" and a negative one does not.
    const struct {
        QList<ElecCabinetSpec> cabinets;
        QStringList found;
    } cases[] = {
        { {}, { "NO_CABINET:还没有电柜清单" } },
        { { cabinet("A"), cabinet("A"), cabinet("A") },
            { "DUP_CABINET:柜号重复：A", "DUP_CABINET:柜号重复：A" } },
        { { cabinet("1Q501_1", ""), cabinet("1Q601", "MCB", "") }, {} },
        { { cabinet("X", "", "") }, { "NO_BREAKER:X 未识别柜内总断路器", "NO_FEED:X 未识别上级馈电来源" } },
        { { cabinet("X", " ", " ") }, {} },
        { { cabinet("Y", "M", "F", "", 3) }, { "NO_CONTROLLER:Y 有 IO 但未识别 PLC / PN 远程站" } },
        { { cabinet("Y", "M", "F", "S7", 3), cabinet("Z", "M", "F", "", 0) }, {} },
        { { cabinet("Y", "M", "F", "", LLONG_MAX), cabinet("Z", "M", "F", "", LLONG_MIN) },
            { "NO_CONTROLLER:Y 有 IO 但未识别 PLC / PN 远程站" } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(codes(elecCabinetIssues(c.cabinets)), c.found) << c.found.join("/").toStdString();
    EXPECT_EQ(elecCabinetIssues({})[0].level, L::warning);
    EXPECT_EQ(elecCabinetIssues({ cabinet("A"), cabinet("A") })[0].level, L::error);
}

} // namespace
} // namespace kvq
