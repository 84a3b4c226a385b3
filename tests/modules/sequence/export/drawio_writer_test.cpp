/*
 * Builds diagram files from small projects and checks them in two ways: against fixed text, and by
 * reading the cells back with expectSoundCells. The writer is reached through drawio, except in
 * the empty-project check, which calls it directly to pass its own host name. The fixed strings
 * pin escaping and ids, while the read-back holds for whatever the layout does, so the bad-input
 * test relies on it alone.
 */
#include "modules/sequence/export/drawio_writer.h"
#include "modules/sequence/export/export_fixture.h"
#include "modules/sequence/layout/flow_layout.h"

#include <QRegularExpression>
#include <QSet>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

namespace kvq {
namespace {

using namespace kvq::testing;

QString drawio(const Project& p)
{
    return DrawioWriter(p, Tokens::light).build();
}

// Reads the cells back: unique ids, root cells "0" and "1" first, every edge between existing cells.
void expectSoundCells(const QString& text)
{
    QXmlStreamReader xml(text);
    QList<QString> ids;
    // Links are collected first and checked after the loop, so an edge may stand in the text
    // before the cells it joins.
    QList<std::pair<QString, QString>> links;
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"mxCell") {
            const auto a = xml.attributes();
            ids.append(a.value("id").toString());
            if (a.value("edge") == u"1")
                links.append({ a.value("source").toString(), a.value("target").toString() });
        }
    }
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    // This must be an ASSERT: it leaves the helper before ids[0] and ids[1] are read from a list
    // that is too short.
    ASSERT_GE(ids.size(), 2);
    EXPECT_EQ(ids[0], "0");
    EXPECT_EQ(ids[1], "1");
    const QSet<QString> unique(ids.cbegin(), ids.cend());
    EXPECT_EQ(unique.size(), ids.size());
    for (const auto& [source, target] : links) {
        EXPECT_TRUE(unique.contains(source)) << source.toStdString();
        EXPECT_TRUE(unique.contains(target)) << target.toStdString();
    }
    EXPECT_EQ(runTool("xmllint", { "--noout", "{}" }, text, ".drawio"), 0);
}

TEST(DrawioWriter, GoldenFlowDiagram)
{
    const QString text = drawio(exportProject());
    expectGolden(text, "flow.drawio");
    expectSoundCells(text);
    EXPECT_TRUE(text.startsWith(
        "<mxfile host=\"app.diagrams.net\" agent=\"Velmorra\" version=\"24.7.8\" type=\"device\">"
        "<diagram id=\"flow\" name=\"装配线 A&amp;B\">"));
    EXPECT_TRUE(text.contains("id=\"edge-1-A1-A2\" value=\"FS\""));
    // The lag of 10 degrees is printed as time: 10 / 360 of the 2.4 s cycle is 0.067 s, rounded to
    // 0.07.
    EXPECT_TRUE(text.contains("value=\"SS+0.07 s\""));
    EXPECT_TRUE(text.contains("id=\"a_b\" value=\"3. 视觉&quot;检测&quot;&#10;"));
    // Of the four dependencies only the SS one is dashed, hence exactly one match.
    EXPECT_EQ(text.count("dashed=1;dashPattern=6 4;"), 1);
    EXPECT_TRUE(QRegularExpression("id=\"edge-\\d+-flow-start-A1\" value=\"\"").match(text).hasMatch());
}

TEST(DrawioWriter, EmptyProjectNamesAndPageSize)
{
    // Without actions the diagram name is the fixed one, even though the project has a name.
    // Further down, an empty name on a filled project gives the same fallback.
    Project p = bareProject();
    p.name = "whatever";
    EXPECT_EQ(DrawioWriter(p, Tokens::dark, "example.test").build(),
        "<mxfile host=\"example.test\"><diagram id=\"flow\" name=\"流程图\"><mxGraphModel><root><mxCell "
        "id=\"0\"/>"
        "<mxCell id=\"1\" parent=\"0\"/></root></mxGraphModel></diagram></mxfile>");

    p = exportProject();
    p.name = "A&B \"1\"";
    EXPECT_TRUE(drawio(p).contains("name=\"A&amp;B &quot;1&quot;\""));
    p.name.clear();
    const QString text = drawio(p);
    EXPECT_TRUE(text.contains("name=\"流程图\""));
    // The page is the flow layout's bounds plus 80 in each direction, rounded up so that a
    // fractional size never cuts the drawing.
    const FlowLayout l(p);
    const auto m = QRegularExpression("pageWidth=\"(\\d+)\" pageHeight=\"(\\d+)\"").match(text);
    EXPECT_EQ(m.captured(1).toLongLong(), static_cast<qint64>(std::ceil(l.bounds.width() + 80)));
    EXPECT_EQ(m.captured(2).toLongLong(), static_cast<qint64>(std::ceil(l.bounds.height() + 80)));
}

TEST(DrawioWriter, CellIdsStayUniqueAndReadable)
{
    // Each UTF-16 unit that an id cannot hold becomes one underscore, so the emoji, a surrogate
    // pair, gives two. Taken ids get a number: "Ab.7" turns into "Ab_7" first, and the real "Ab_7"
    // then becomes "Ab_7-2". The root, lane, phase, start and edge cells keep their plain ids, so
    // actions with those names are the ones renamed.
    Project p = bareProject();
    p.actions = { act("A1", 0, 10, 0), act("Ab.7", 20, 10, 0, -1, { depOn("A1", "Ab.7") }),
        act("A 动作", 40, 10, 1), act(QString::fromUtf16(u"\U0001F600"), 50, 10, 1),
        act("0", 60, 10, 0, -1, { depOn("Ab.7", "0") }), act("1", 70, 10, 0), act("flow-start", 80, 10, 0),
        act("lane-0", 90, 10, 0), act("phase-0", 95, 10, 0), act("Ab_7", 99, 10, 0),
        act("edge-1-A1-Ab_7", 100, 5, 0), act("A1", 120, 5, 0) };
    p.phaseZones = { { "Z", 0, 360 } };
    p.actions[2].name = QString("ctl") + QChar(0x1F) + QChar(0x7);
    const QString text = drawio(p);
    expectSoundCells(text);
    for (const char* id : { "id=\"A1\"", "id=\"Ab_7\"", "id=\"A___\"", "id=\"__\"", "id=\"0-2\"",
             "id=\"1-2\"", "id=\"flow-start-2\"", "id=\"lane-0-2\"", "id=\"phase-0-2\"", "id=\"Ab_7-2\"",
             "id=\"A1-2\"", "id=\"edge-1-A1-Ab_7-2\"" })
        EXPECT_TRUE(text.contains(id)) << id;
    EXPECT_TRUE(text.contains("value=\"3. ctl&#10;"));
}

TEST(DrawioWriter, BadInputFinishes)
{
    Project p = exportProject();
    p.keepEmptyLanes = false;
    // This closes a loop, A1 to A4 to cyc and back to A1, and adds a predecessor that does not
    // exist, a huge lane number and a slot far out of range. Ordering the flow must still come to
    // an end.
    p.actions.append(act("cyc", 10, 0, 2000000000, 9, { depOn("A4", "cyc"), depOn("ghost", "cyc") }));
    p.actions[0].deps.append(depOn("cyc", "A1"));
    p.phaseZones = { { "空", 30, 30 }, { "重叠", 0, 720 } };
    expectSoundCells(drawio(p));
}

} // namespace
} // namespace kvq
