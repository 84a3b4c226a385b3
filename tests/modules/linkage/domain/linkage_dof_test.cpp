/*
 * Checks two figures derived from a linkage: its remaining degrees of freedom and the name of its
 * four-bar type. The documents come from templates or are built by hand, and one table runs both
 * functions on each. The expected counts follow from 2 per free point, less 1 for a locked bar
 * with both ends present, a slider's rail or a parallel constraint, and never fall below 0. The
 * type depends on which link is shortest and on whether shortest plus longest exceeds the other
 * two.
 */
#include "linkage_test_docs.h"
#include "modules/linkage/domain/linkage_dof.h"
#include "modules/linkage/domain/linkage_templates.h"

#include <gtest/gtest.h>

using namespace kvq;
using namespace kvq::test;

namespace {

// An empty fourBar means that no type may be named; the literals are UTF-16, so the loop converts
// them with fromUtf16.
struct Row {
    const char* name;
    LinkageDocPtr doc;
    int dof;
    const char16_t* fourBar;
};

// Returns a copy with one more constraint between B1 and B2, so the document needs bars with those
// ids. The template passed in stays as it was and can serve several rows.
LinkageDocPtr withConstraint(const LinkageDocPtr& doc, LinkConstraintKind kind, bool enabled = true)
{
    QList<LinkConstraint> cs = doc->constraints;
    LinkConstraint c;
    c.id = QStringLiteral("C%1").arg(cs.size() + 1);
    c.kind = kind;
    c.a = QStringLiteral("B1");
    c.b = QStringLiteral("B2");
    c.enabled = enabled;
    cs.append(c);
    return doc->copyWith({ .constraints = cs });
}

} // namespace

TEST(LinkageDof, CountsFreedomAndNamesFourBarTypes)
{
    const LinkageDocPtr fourBar = buildLinkageTemplate(LinkageTemplate::fourBar, {});
    const LinkageDocPtr parallelogram = buildLinkageTemplate(LinkageTemplate::doubleCrank, {});
    const LinkageDocPtr sliderCrank = buildLinkageTemplate(LinkageTemplate::sliderCrank, {});
    QList<LinkBar> unlocked = sliderCrank->bars;
    // An unlocked bar no longer holds its ends apart, so it stops taking a degree away and the
    // count rises from 1 to 2.
    unlocked[1].lengthLocked = false;

    // Frame 40 shortest: drag-link; coupler 40 shortest: double rocker; 30 + 100 > 50 + 58: not Grashof.
    const auto chain = [](double frame, QPointF x, QPointF y, int anchored = 2) {
        // The frame is the gap between P1 and P4 and has no bar of its own. With anchored = 1 only
        // P1 is fixed, which leaves three free points: 3 * 2 - 3 = 3.
        return docOf({ pt("P1", 0, 0, anchored >= 1), pt("P2", x.x(), x.y()), pt("P3", y.x(), y.y()),
                         pt("P4", frame, 0, anchored >= 2) },
            { bar("B1", "P1", "P2"), bar("B2", "P2", "P3"), bar("B3", "P3", "P4") });
    };
    // A closed loop of four bars and no frame point: the pair 1st–2nd, joined by a bar, is the frame.
    const LinkageDocPtr loop
        = docOf({ pt("P1", 0, 0), pt("P2", 0, 100), pt("P3", 200, 100), pt("P4", 200, 0) },
            { bar("B1", "P2", "P3"), bar("B2", "P3", "P4"), bar("B3", "P4", "P1"), bar("B4", "P1", "P2") });
    const LinkageDocPtr threeAnchored
        = docOf({ pt("P1", 0, 0, true), pt("P2", 0, 50, true), pt("P3", 100, 50), pt("P4", 100, 0, true) },
            { bar("B1", "P1", "P2"), bar("B2", "P2", "P3"), bar("B3", "P3", "P4") });
    const LinkageDocPtr five = docOf({ pt("P1", 0, 0, true), pt("P2", 0, 50), pt("P3", 100, 50),
                                         pt("P4", 100, 0, true), pt("P5", 50, 50) },
        { bar("B1", "P1", "P2"), bar("B2", "P2", "P3"), bar("B3", "P3", "P4") });
    const LinkageDocPtr twoBars
        = docOf({ pt("P1", 0, 0, true), pt("P2", 0, 50), pt("P3", 100, 50), pt("P4", 100, 0, true) },
            { bar("B1", "P1", "P2"), bar("B2", "P2", "P3") });
    const LinkageDocPtr dangling
        = docOf({ pt("P1", 0, 0, true), pt("P2", 0, 50) }, { bar("B1", "P1", "P2"), bar("B2", "P2", "P9") });

    const Row rows[] = {
        { "four-bar template", fourBar, 1, u"曲柄摇杆" },
        { "parallelogram (change point)", parallelogram, 1, u"曲柄摇杆" },
        { "slider-crank", sliderCrank, 1, u"" },
        { "slider-crank, one bar free", sliderCrank->copyWith({ .bars = unlocked }), 2, u"" },
        { "drag-link", chain(40, { 0, 100 }, { 89, 87 }), 1, u"双曲柄" },
        { "double rocker", chain(200, { 20, 100 }, { 60, 100 }), 1, u"双摇杆" },
        { "not Grashof", chain(100, { 0, 30 }, { 50, 30 }), 1, u"双摇杆（非 Grashof）" },
        { "three bars, one anchored", chain(100, { 0, 60 }, { 100, 60 }, 1), 3, u"" },
        { "three bars, three anchored", threeAnchored, 0, u"" },
        { "closed loop without frame", loop, 4, u"双曲柄" },
        { "five points", five, 3, u"" },
        { "two bars", twoBars, 2, u"" },
        { "dangling bar subtracts nothing", dangling, 1, u"" },
        { "parallel constraint", withConstraint(fourBar, LinkConstraintKind::parallel), 0, u"曲柄摇杆" },
        { "disabled rigid constraint", withConstraint(fourBar, LinkConstraintKind::rigid, false), 1,
            u"曲柄摇杆" },
        { "rigid constraint never below 0", withConstraint(fourBar, LinkConstraintKind::rigid), 0,
            u"曲柄摇杆" },
    };
    // The name goes into each failure message, since a line number alone would not tell which row
    // failed.
    for (const Row& r : rows) {
        EXPECT_EQ(linkageDofCount(*r.doc), r.dof) << r.name;
        EXPECT_EQ(linkageFourBarType(*r.doc), QString::fromUtf16(r.fourBar)) << r.name;
    }
}
