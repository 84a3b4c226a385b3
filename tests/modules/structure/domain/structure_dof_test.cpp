/*
 * Checks the count of links, pairs and drives in a linkage and the mobility worked out from them,
 * F = 3×(n-1) - 2×j - h. The table starts from an empty document and a four-bar, then adds or
 * swaps single elements to show what each does to the counts. The same row also pins the summary,
 * the note and the printed formula, so a change in counting shows up in both numbers and text.
 */
#include "modules/linkage/domain/linkage_test_docs.h"
#include "modules/structure/domain/structure_dof.h"

#include <gtest/gtest.h>

using namespace kvq;
using namespace kvq::test;

namespace {

// Three bars between two anchored points. With the frame as fourth link and one lower pair at each
// of the four points, F = 3×3 - 2×4 = 1. The flag applies to all motors added.
LinkageDoc fourBar(int motors = 1, bool enabled = true)
{
    LinkageDoc d
        = *docOf({ pt("P1", 0, 0, true), pt("P2", 0, 40), pt("P3", 100, 60), pt("P4", 120, 0, true) },
            { bar("B1", "P1", "P2"), bar("B2", "P2", "P3"), bar("B3", "P3", "P4") });
    for (int i = 0; i < motors; ++i) {
        // Both motors drive B1, yet each counts as a drive. Ids stay distinct for up to two
        // motors.
        LinkMotor m = motor(i == 0 ? "M1" : "M2", "B1");
        m.enabled = enabled;
        d.motors.append(m);
    }
    return d;
}

// Takes the document by value, so the change touches a copy and the caller's document stays as it
// was.
LinkageDoc with(LinkageDoc d, const std::function<void(LinkageDoc&)>& change)
{
    change(d);
    return d;
}

} // namespace

TEST(StructureDof, CountsLinksPairsAndDrives)
{
    const auto camWith = [](const char* follower) {
        // Captures the pointer itself, so the text must outlive the returned function; the string
        // literals used here do.
        return [follower](LinkageDoc& d) {
            LinkCam cam;
            cam.id = "C1";
            cam.center = "P1";
            cam.follower = QString::fromUtf8(follower);
            d.cams.append(cam);
        };
    };
    const QString determinate = QStringLiteral("机构确定运动，可做一周期仿真");
    // A cam adds a link, and a higher pair once it has a follower: F is 12 - 8 = 4 without one and
    // 12 - 8 - 1 = 3 with P3. A follower of blanks alone counts as none. The two gears give n = 3
    // although no point is anchored, so the frame is counted there too.
    const struct {
        const char* what;
        LinkageDoc doc;
        int n, j, h, f, drives;
        // The summary follows what remains after the drives, while the note looks at F first. With
        // F = 0 and no drives the summary reports determinate motion, but the note still asks for
        // a check.
        const char16_t* summary;
        QString note;
    } cases[] = {
        { "empty", LinkageDoc {}, 0, 0, 0, -3, 0, u"F=-3，驱动 0，剩余 -3（过约束 / 无运动）",
            QStringLiteral("总自由度 ≤0：检查是否过约束或缺少驱动") },
        { "four-bar", fourBar(), 4, 4, 0, 1, 1, u"F=1，驱动 1，剩余 0（确定运动）", determinate },
        { "slider-crank",
            *docOf({ pt("P1", 0, 0, true), pt("P2", 0, 40), slider("P3", 120, 0) },
                { bar("B1", "P1", "P2"), bar("B2", "P2", "P3") }, {}, { motor("M1", "B1") }),
            4, 4, 0, 1, 1, u"F=1，驱动 1，剩余 0（确定运动）",
            determinate + QStringLiteral("；滑块行程按导轨长度限制") },
        { "motor disabled", fourBar(1, false), 4, 4, 0, 1, 0, u"F=1，驱动 0，剩余 1（欠驱动 1 个自由度）",
            QStringLiteral("剩余 1 个自由度：需要增加驱动或约束") },
        { "two motors", fourBar(2), 4, 4, 0, 1, 2, u"F=1，驱动 2，剩余 -1（过约束 / 无运动）", determinate },
        { "cam without follower", with(fourBar(), camWith(" \u3000")), 5, 4, 0, 4, 1,
            u"F=4，驱动 1，剩余 3（欠驱动 3 个自由度）",
            QStringLiteral("剩余 3 个自由度：需要增加驱动或约束") },
        { "cam with follower", with(fourBar(), camWith("P3")), 5, 4, 1, 3, 1,
            u"F=3，驱动 1，剩余 2（欠驱动 2 个自由度）",
            QStringLiteral("剩余 2 个自由度：需要增加驱动或约束；凸轮按高副计入") },
        { "gears without frame points",
            *docOf({ pt("P1", 0, 0), pt("P2", 90, 0) }, {}, { gear("G1", "P1", 40), gear("G2", "P2", 50) },
                { motor("M1", "G1") }, { LinkMesh { "H1", "G1", "G2" } }),
            3, 0, 1, 5, 1, u"F=5，驱动 1，剩余 4（欠驱动 4 个自由度）",
            QStringLiteral("剩余 4 个自由度：需要增加驱动或约束") },
        { "damper, spring and constraint",
            with(fourBar(),
                [](LinkageDoc& d) {
                    // Together the three elements add no link and one lower pair, so F = 9 - 10 =
                    // -1.
                    LinkDamper damper;
                    damper.id = "D1";
                    LinkSpring spring;
                    spring.id = "S1";
                    LinkConstraint constraint;
                    constraint.id = "K1";
                    d.dampers.append(damper);
                    d.springs.append(spring);
                    d.constraints.append(constraint);
                }),
            4, 5, 0, -1, 1, u"F=-1，驱动 1，剩余 -2（过约束 / 无运动）",
            QStringLiteral("总自由度 ≤0：检查是否过约束或缺少驱动；阻尼器为力元件，不改变运动学自由度") },
        { "anchored slider and a dangling bar end",
            *docOf({ pt("P1", 0, 0, true),
                       [] {
                           // The slider helper takes no anchor flag, so it is set afterwards. P9
                           // does not exist and B3 starts and ends at P1, yet both bars count:
                           // three bars, slider and frame make 5 links, and F = 12 - 12 = 0.
                           LinkPoint p = slider("P2", 50, 0);
                           p.anchor = true;
                           return p;
                       }() },
                { bar("B1", "P1", "P2"), bar("B2", "P2", "P9"), bar("B3", "P1", "P1") }),
            5, 2 + 4, 0, 0, 0, u"F=0，驱动 0，剩余 0（确定运动）",
            QStringLiteral("总自由度 ≤0：检查是否过约束或缺少驱动；滑块行程按导轨长度限制") },
    };
    for (const auto& c : cases) {
        const StructureDofReport r = structureDegreesOfFreedom(c.doc);
        EXPECT_EQ(r.links, c.n) << c.what;
        EXPECT_EQ(r.lowerPairs, c.j) << c.what;
        EXPECT_EQ(r.higherPairs, c.h) << c.what;
        EXPECT_EQ(r.dof, c.f) << c.what;
        EXPECT_EQ(r.drives, c.drives) << c.what;
        EXPECT_EQ(r.remaining, c.f - c.drives) << c.what;
        EXPECT_EQ(r.summary(), QString::fromUtf16(c.summary)) << c.what;
        EXPECT_EQ(r.note, c.note) << c.what;
        EXPECT_EQ(
            r.formula(), QStringLiteral("F = 3×(%1-1) - 2×%2 - %3 = %4").arg(c.n).arg(c.j).arg(c.h).arg(c.f))
            << c.what;
    }
    // The formula puts in n as counted, so an empty document shows 0-1 and ends at -3.
    EXPECT_EQ(
        structureDegreesOfFreedom(LinkageDoc {}).formula(), QStringLiteral("F = 3×(0-1) - 2×0 - 0 = -3"));
    const StructureDofReport counts = structureDegreesOfFreedom(with(fourBar(), camWith("P3")));
    EXPECT_EQ(counts.cams, 1);
    EXPECT_EQ(counts.sliders, 0);
    // P2 is the end of B1 and the start of B2, so both ends of a bar are looked at.
    EXPECT_EQ(_barsAt(fourBar(), "P2"), 2);
}
