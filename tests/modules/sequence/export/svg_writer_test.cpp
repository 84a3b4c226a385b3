/*
 * Writes the bar, circular and flow views as SVG text and checks them against golden files,
 * against outside tools and against short patterns. The golden comparison catches any change at
 * all; the patterns name the rules that matter, such as escaping, dropped characters, arc flags
 * and number formats. Damaged projects are only required to give well-formed XML in each view.
 */
#include "modules/sequence/export/export_fixture.h"
#include "modules/sequence/export/svg_writer.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace kvq {
namespace {

using namespace kvq::testing;

QString svg(ViewMode mode, const Project& p)
{
    return SvgWriter(mode, p, Tokens::dark).build();
}

TEST(SvgWriter, GoldenViewsAreWellFormedAndRender)
{
    const Project p = exportProject();
    for (const auto& [mode, name] : { std::pair { ViewMode::bar, "bar.svg" },
             std::pair { ViewMode::circular, "circular.svg" }, std::pair { ViewMode::flow, "flow.svg" } }) {
        const QString text = svg(mode, p);
        expectGolden(text, name);
        EXPECT_EQ(runTool("xmllint", { "--noout", "{}" }, text, ".svg"), 0) << name;
        QByteArray png;
        EXPECT_EQ(runTool("rsvg-convert", { "-w", "480", "{}" }, text, ".svg", &png), 0) << name;
        // The image is looked at only where the converter is installed, since without it there are
        // no bytes to check.
        if (!QStandardPaths::findExecutable("rsvg-convert").isEmpty()) {
            EXPECT_TRUE(png.startsWith("\x89PNG")) << name;
        }
    }
}

TEST(SvgWriter, PageAndEscaping)
{
    Project p = exportProject();
    const QString bar = svg(ViewMode::bar, p);
    EXPECT_TRUE(bar.startsWith("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1920\" height=\"1080\" "
                               "viewBox=\"0 0 1920 1080\"><defs><marker id=\"arrow-fs\""));
    EXPECT_TRUE(bar.contains("id=\"a&lt;b\" data-action=\"a&lt;b\""));
    // The SS arrow from A2 carries its type as data, and its id is built from both action ids, so
    // the escaping has to reach it too.
    EXPECT_TRUE(bar.contains("id=\"dep-A2-a&lt;b\" data-type=\"SS\""));
    EXPECT_TRUE(bar.contains("stroke-dasharray=\"6 4\""));
    // Colours with an alpha keep only their red, green and blue.
    EXPECT_TRUE(bar.contains("fill=\"#ffd166\" opacity=\"0.92\""));

    // Control characters a reader would refuse are dropped.
    p.name = QString("bad") + QChar(0x1) + QChar(0xFFFF) + QChar(0xD800) + "name\t";
    // U+000B is not allowed in XML 1.0 even as a character reference, so it has to be dropped. A
    // tab is allowed and stays, as does the text around the dropped characters. U+D800 is half a
    // surrogate pair and is followed by a plain letter, so it cannot form a character.
    p.actions[0].name = QString("x") + QChar(0xB) + "y";
    for (const ViewMode mode : { ViewMode::bar, ViewMode::circular, ViewMode::flow }) {
        const QString text = svg(mode, p);
        EXPECT_TRUE(text.contains("badname\t")) << int(mode);
        EXPECT_EQ(runTool("xmllint", { "--noout", "{}" }, text, ".svg"), 0) << int(mode);
    }
}

TEST(SvgWriter, EmptyProjectsAndHiddenDependencies)
{
    const QString flow = svg(ViewMode::flow, bareProject());
    // With nothing to draw the content group is still written, with the fit of an empty flow view
    // and no children.
    EXPECT_TRUE(flow.contains("<g id=\"content\" transform=\"translate(368.0 128.0) scale(1.4800)\"></g>"));
    EXPECT_TRUE(flow.contains("dominant-baseline=\"middle\"></text></g>")); // the empty subtitle
    const QString circ = svg(ViewMode::circular, bareProject());
    // Without lanes there are no rings, which leaves a single circle. The twelve degree labels of
    // the dial are still written.
    EXPECT_EQ(circ.count("<circle"), 1);
    EXPECT_EQ(circ.count("°</text>"), 12 + 1); // and the legend's "= 360°"

    Project p = exportProject();
    p.viewState.showDeps = false;
    EXPECT_FALSE(svg(ViewMode::bar, p).contains("id=\"dependencies\""));
    EXPECT_FALSE(svg(ViewMode::circular, p).contains("id=\"dependencies\""));
    // Hiding dependencies affects the bar and circular views only; in the flow view the arrows
    // stay.
    EXPECT_TRUE(svg(ViewMode::flow, p).contains("marker-end"));
}

TEST(SvgWriter, ViewDetails)
{
    const Project p = exportProject();
    // A wrapping arc is cut at twelve o'clock and labelled there; long arcs carry the large-arc flag.
    const QString circ = svg(ViewMode::circular, p);
    // A4 runs from 300 to 420 degrees, so it is written as two paths, 300 to 360 and 0 to 60.
    // Groups 2 and 4 capture their path data and group 5 the x of the label; the second path and
    // the label both sit at the centre's x, 960.
    const QRegularExpression a4("data-action=\"A4\"[^>]*>(<path d=\"([^\"]*)\"[^>]*/>)(<path "
                                "d=\"([^\"]*)\"[^>]*/>)<text x=\"([^\"]*)\"");
    const auto m = a4.match(circ);
    ASSERT_TRUE(m.hasMatch());
    EXPECT_TRUE(m.captured(4).startsWith("M 960.0 "));
    EXPECT_EQ(m.captured(5), "960.0");
    Project wide = p;
    wide.actions[0].durationAngle = 200;
    // The three numbers are rotation, large-arc flag and sweep flag. A span of 200 degrees is over
    // 180, and without the large-arc flag the renderer would draw the short way of 160 degrees.
    EXPECT_TRUE(svg(ViewMode::circular, wide).contains(" 0 1 1 "));

    // Bar dependencies print plain numbers, the circular ones one decimal.
    const QString bar = svg(ViewMode::bar, p);
    EXPECT_TRUE(QRegularExpression("data-type=\"FS\" d=\"M [0-9.]+ [0-9.]+ L").match(bar).hasMatch());
    EXPECT_TRUE(
        QRegularExpression("data-type=\"FF\" d=\"M [0-9]+\\.[0-9] [0-9]+\\.[0-9] L").match(circ).hasMatch());
    EXPECT_TRUE(circ.contains("stroke-dasharray=\"7 5\""));

    // The flow view: SS dashed with its lag, FF solid with the ss marker.
    const QString flow = svg(ViewMode::flow, p);
    EXPECT_TRUE(flow.contains(">SS+0.07 s</text>"));
    // FF has no arrow marker of its own name here: it takes the SS one, so only the line style and
    // the label tell the two apart.
    EXPECT_TRUE(QRegularExpression("stroke-width=\"1.3\" marker-end=\"url\\(#arrow-ss\\)\"/><text[^>]*>FF<")
                    .match(flow)
                    .hasMatch());
}

TEST(SvgWriter, BadInputFinishes)
{
    Project p = exportProject();
    p.keepEmptyLanes = false;
    // The action starts before zero, has no length, lies in a huge lane and depends on an existing
    // action, a missing one and itself.
    p.actions.append(act(
        "far", -20, 0, 2000000000, 4, { depOn("A1", "far"), depOn("ghost", "far"), depOn("far", "far") }));
    // A start past the full circle, a negative length and a negative lane, all in one action.
    p.actions.append(act("neg", 400, -90, -5));
    p.phaseZones.append({ "空", 30, 30 });
    for (const ViewMode mode : { ViewMode::bar, ViewMode::circular, ViewMode::flow })
        EXPECT_EQ(runTool("xmllint", { "--noout", "{}" }, svg(mode, p), ".svg"), 0) << int(mode);
}

} // namespace
} // namespace kvq
