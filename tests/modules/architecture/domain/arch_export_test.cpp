/*
 * Checks the SVG export from documents built by hand or by the shared fixture. Each document goes
 * through svgOf to buildArchSvg, and the text that comes back is compared with golden files,
 * searched for exact fragments, or handed to xmllint and rsvg-convert. Because the fragments are
 * matched character for character, a change in attribute order, number format or line breaks in
 * the writer shows up here.
 */
#include "modules/architecture/domain/arch_export.h"
#include "modules/architecture/domain/arch_export_fixture.h"
#include "support/golden.h"
#include "support/outside_tool.h"

#include <QImage>
#include <gtest/gtest.h>

using namespace kvq;
using namespace kvq::test;
using kvq::testing::expectGoldenFile;

namespace {

// Fixes the light tokens for every caller, so a test that needs the dark ones has to call
// buildArchSvg itself.
QString svgOf(const ArchDocPtr& doc)
{
    return buildArchSvg(Tokens::light, doc);
}

// Leaves the connector ends as given: a caller with attached connectors runs anchorAtCentres on
// the result, which is why the pointer is to a mutable document.
std::shared_ptr<ArchDoc> docOf(QList<ArchShape> shapes, QList<ArchConnector> connectors = {})
{
    auto doc = std::make_shared<ArchDoc>();
    doc->shapes = std::move(shapes);
    doc->connectors = std::move(connectors);
    return doc;
}

// The lines of the text that contain the fragment.
QStringList linesWith(const QString& text, const QString& fragment)
{
    // The size of the result counts lines, not occurrences, so counting elements this way needs
    // each element on its own line.
    return text.split('\n').filter(fragment);
}

} // namespace

TEST(ArchSvg, Numbers)
{
    // Values are rounded to two decimals; a whole result loses its fraction, any other keeps both
    // digits (1.8 gives 1.80). A small negative such as -0.004 must not come out as "-0". 1.125 is
    // exact in binary, so the row fixes that a tie goes up to 1.13 and not to the even 1.12.
    const std::pair<double, const char*> rows[] = { { 3.004, "3" }, { 3.006, "3.01" }, { -0.004, "0" },
        { -0.003, "0" }, { 1.8, "1.80" }, { 12.5, "12.50" }, { -0.3, "-0.30" }, { 2.5, "2.50" }, { -3, "-3" },
        { 1.125, "1.13" }, { 1189, "1189" } };
    for (const auto& [value, text] : rows)
        EXPECT_EQ(archNum(value), text) << value;
}

TEST(ArchSvg, GoldenTinyDocuments)
{
    ArchShape cylinder = archShape("S2", ArchShapeType::cylinder, QRectF(160, 0, 80, 100), "库");
    cylinder.fill = 0xff102030; // opaque: the lid's opacity is capped at 1
    ArchShape line = archShape("S3", ArchShapeType::line, QRectF(0, 120, 100, 0));
    line.a = QPointF(0, 120);
    line.b = QPointF(100, 120);
    line.arrow = true;
    ArchConnector c = archConnector("C1", "S1", "S2", "A&B");
    c.dashed = true;
    auto tiny = docOf(
        { archShape("S1", ArchShapeType::rect, QRectF(0, 0, 100, 60), "x\ny"), cylinder, line }, { c });
    // Has to follow docOf, since it finds the shapes by id: C1 then runs from (50, 30) to (200,
    // 50).
    anchorAtCentres(*tiny);
    tiny->strokes = { ArchStroke { "K1", { { 0, 200 }, { 10, 210 }, { 30, 205 } } } };
    expectGoldenFile(svgOf(tiny), "architecture/tiny.svg");
    expectGoldenFile(svgOf(ArchDoc::empty()), "architecture/empty.svg");
}

TEST(ArchSvg, PageShapesAndFallbacks)
{
    // No visible content: the A0 page grown by 40.
    EXPECT_TRUE(svgOf(ArchDoc::empty()).contains(R"(viewBox="-40 -40 1269 921")"));
    // Small content: the page is at least 200 x 160, grown to the right and downwards.
    const QString small = svgOf(docOf({ archShape("S1", ArchShapeType::rect, QRectF(100, 100, 50, 30)) }));
    // Index 1 is the line after the XML declaration. The shape grown by 40 spans 60..190 by
    // 60..170, that is 130 x 110, so both minimums apply while the origin stays at 60, 60.
    EXPECT_EQ(small.split('\n')[1],
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="200" height="160" viewBox="60 60 200 160">)");
    EXPECT_TRUE(small.contains(
        R"(<rect x="100" y="100" width="50" height="30" fill="#4cc9f0" fill-opacity="0.149" stroke="#4cc9f0" stroke-width="1.80"/>)"));
    EXPECT_EQ(svgOf(ArchDoc::empty()), buildArchSvg(Tokens::dark, ArchDoc::empty()));
    EXPECT_EQ(svgOf(nullptr), svgOf(ArchDoc::empty()));

    ArchShape curve = archShape("S1", ArchShapeType::curve, QRectF(0, 0, 10, 10));
    curve.pts = { { 0, 0 }, { 10, 10 } };
    ArchShape dot = archShape("S2", ArchShapeType::polyline, QRectF(20, 0, 10, 10), "一点");
    // A single point makes no line, so no polyline element is written, but the shape's text still
    // is.
    dot.pts = { { 20, 0 } };
    ArchShape missing = archShape("S3", ArchShapeType::symbol, QRectF(40, 0, 30, 30), "占位");
    missing.symbolId = "nothing";
    const QString text = svgOf(docOf({ curve, dot, missing }));
    EXPECT_TRUE(text.contains(R"(<path d="M 0 0 L 10 10" fill="none" stroke="#4cc9f0")"));
    EXPECT_TRUE(linesWith(text, "<polyline").isEmpty());
    EXPECT_TRUE(text.contains(">一点</tspan>"));
    EXPECT_TRUE(text.contains(
        R"(<rect x="40" y="0" width="30" height="30" rx="6" fill="none" stroke="#4cc9f0" stroke-width="1.80" stroke-dasharray="4 3"/>)"));
    EXPECT_TRUE(text.contains(">占位</tspan>"));
}

TEST(ArchSvg, HiddenLayersDashesAndEscaping)
{
    const ArchDocPtr page = archEverythingPage();
    const QString text = svgOf(page);
    EXPECT_FALSE(text.contains("隐藏")); // the shape on the hidden layer
    // Its connector is still written: its own layer is visible.
    EXPECT_EQ(linesWith(text, R"(stroke-width="1.6")").size(), page->connectors.size());
    // Only C1 is dashed; the placeholder of an unknown symbol uses the pattern "4 3" and so is not
    // counted.
    EXPECT_EQ(linesWith(text, R"(stroke-dasharray="8 6")").size(), 1);
    EXPECT_TRUE(text.contains(">数据流 A&amp;B</text>"));

    // Characters XML forbids are dropped from labels and texts; the file stays readable.
    auto bad = std::make_shared<ArchDoc>(*page);
    // U+0001 and U+FFFF vanish, while the markup after them is kept and escaped.
    bad->connectors[0].label = QString("a") + QChar(0x1) + QChar(0xFFFF) + "<b>";
    bad->shapes[0].text = QString("c") + QChar(0xB) + "d";
    const QString cleaned = svgOf(bad);
    EXPECT_TRUE(cleaned.contains(">a&lt;b&gt;</text>"));
    EXPECT_TRUE(cleaned.contains(">cd</tspan>"));
    EXPECT_EQ(runTool("xmllint", { "--noout", "{}" }, cleaned, ".svg"), 0);
}

// The page with one of everything is well formed and renders with its Chinese texts.
TEST(ArchSvg, EverythingPageReadsAndRenders)
{
    const QString text = svgOf(archEverythingPage());
    EXPECT_EQ(runTool("xmllint", { "--noout", "{}" }, text, ".svg"), 0);
    QByteArray png;
    EXPECT_EQ(runTool("rsvg-convert", { "-w", "1200", "{}" }, text, ".svg", &png), 0);
    if (!QStandardPaths::findExecutable("rsvg-convert").isEmpty()) {
        // fromData gives a null image for bytes it can't decode, so this stops before the width is
        // read.
        const QImage image = QImage::fromData(png);
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.width(), 1200);
    }
}
