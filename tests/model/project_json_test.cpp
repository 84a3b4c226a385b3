/*
 * Covers the path from a Project to JSON bytes and back, in its two forms: the sequence file, and
 * the snapshot that also holds the module documents. Golden files fix the exact bytes, a project
 * with many changed fields checks that nothing is lost, and small hand-written inputs show which
 * odd values are tolerated, which are brought into range and which are refused. Refusals surface
 * as JsonError with a message, both when reading and when saving.
 */
#include "model/project_json.h"

#include <QFile>
#include <gtest/gtest.h>
#include <limits>

using namespace kvq;

namespace {

QByteArray readData(const char* name)
{
    QFile f(QStringLiteral(KVQ_TEST_DATA_DIR "/sequence/") + QString::fromLatin1(name));
    // A failure here is recorded but does not stop the test. The helper then returns no bytes, and
    // the comparison in the caller fails as well.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return f.readAll();
}

Project read(const char* json)
{
    return decodeProject(QByteArray(json));
}

// A project that sets every field away from its default.
Project richProject()
{
    Project p = Project::demo();
    p.schema = QStringLiteral("zvk/9.9");
    p.name = QStringLiteral("测试 \"引号\"\n");
    p.cycle.durationMs = 1234.5;
    p.cycle.startAngle = 15;
    p.cycle.direction = CycleDirection::ccw;
    p.cycle.origin = CycleOrigin::three;
    p.cycle.snapDeg = 0.5;
    // Half transparent: the top byte 0x80 is what must appear in the file as a separate colorA of
    // 128.
    p.stations[1].color = 0x80ffd166;
    // Alpha zero is a real value and must not come back as opaque, as it would if zero were taken
    // for "not given".
    p.actions[0].color = 0x00102030;
    p.actions[1].row = 2;
    p.actions[3].deps[0].routeOffset = -12.25;
    p.actions[3].deps[0].type = DepType::sf;
    p.actions[4].startAngle = 1e-7;
    // The values are matched by position, so they must follow the order in which the settings type
    // declares its fields.
    p.units = { TimeUnit::min, PhaseUnit::percent, 2, 5, 0.25, CycleInputPolicy::keepTime, false, false,
        false, QStringLiteral("custom") };
    p.viewState.mode = ViewMode::flow;
    p.viewState.zoom = 1.75;
    p.viewState.panX = -20;
    p.viewState.panY = 33.5;
    p.viewState.showDeps = false;
    p.viewState.showLayerLabels = false;
    p.viewState.selectedIds = { QStringLiteral("A3"), QStringLiteral("A1") };
    p.keepEmptyLanes = false;
    p.minLaneCount = 4;
    // Lane 2 goes in before lane 0 on purpose, so a reader or writer that sorted the lanes would
    // be noticed.
    p.laneSlots = LaneSlots {}.with(2, 3).with(0, 5);
    p.autoSaveEnabled = false;
    p.autoSaveMinutes = 500;
    p.structure = StructureDoc::fromJson(Json { { "schema", "kvq.structure/2" }, { "confidence", 0.5 } });
    return p;
}

} // namespace

TEST(ProjectJson, DemoMatchesTheGoldenFilesAndReadsBackToTheSameBytes)
{
    const Project demo = Project::demo();
    const QByteArray seq = encodeProject(demo, false);
    EXPECT_EQ(seq, readData("demo.seq.json"));
    EXPECT_EQ(decodeProject(seq), demo);
    // Equal projects could still be written differently, so the bytes are compared after a second
    // pass too.
    EXPECT_EQ(encodeProject(decodeProject(seq), false), seq);

    const QByteArray snapshot = encodeProject(demo, true);
    EXPECT_EQ(snapshot, readData("demo.snapshot.json"));
    EXPECT_EQ(encodeProject(decodeProject(snapshot), true), snapshot);
}

TEST(ProjectJson, EveryFieldSurvivesARoundTrip)
{
    const Project p = richProject();
    const Project back = decodeProject(encodeProject(p, true));
    EXPECT_EQ(back, p);
    EXPECT_EQ(back.actions[0].color, 0x00102030u);
    EXPECT_EQ(back.stations[1].color, 0x80ffd166u);
    // Compared as a list, because the order of the entries has to survive along with their values.
    EXPECT_EQ(back.laneSlots.entries(), (QList<LaneSlots::Entry> { { 2, 3 }, { 0, 5 } }));

    const Json j = projectToJson(p, true);
    EXPECT_EQ(j["project"]["stations"][1]["colorA"], 128);
    // This station's color was left as the demo has it, and such a station gets no colorA key at
    // all.
    EXPECT_FALSE(j["project"]["stations"][0].contains("colorA"));
    // Types are written in capitals, while reading accepts them in either case.
    EXPECT_EQ(j["project"]["actions"][3]["deps"][0]["type"], "SF");
    EXPECT_EQ(j["project"]["actions"][3]["deps"][0]["routeOffset"], -12.25);
    EXPECT_FALSE(j["project"]["actions"][1]["deps"][0].contains("routeOffset"));
    EXPECT_EQ(j["project"]["laneSlots"], (Json { { "2", 3 }, { "0", 5 } }));
}

TEST(ProjectJson, SequenceFileLeavesModuleDocumentsOutAndSnapshotKeepsThem)
{
    const Project p = richProject();
    const Json seq = projectToJson(p, false);
    // The flag passed to projectToJson decides: false leaves the four module documents out, true
    // writes them even when they are empty.
    for (const char* key : { "arch", "linkage", "structure", "elec" }) {
        EXPECT_FALSE(seq["project"].contains(key)) << key;
        EXPECT_TRUE(projectToJson(p, true)["project"].contains(key)) << key;
    }
    const Project fromSeq = projectFromJson(seq);
    // Structure is the one document richProject changes, so here the reset to empty is a visible
    // loss. The others were empty before.
    EXPECT_EQ(*fromSeq.structure, *StructureDoc::empty());
    EXPECT_EQ(*fromSeq.arch, *ArchDoc::empty());
    EXPECT_EQ(*fromSeq.linkage, *LinkageDoc::empty());
    EXPECT_EQ(*fromSeq.elec, *ElecDoc::empty());
}

TEST(ProjectJson, ReadingTakesDefaultsAndToleratedValues)
{
    // Flat form: the top level is the project and also holds the schema.
    Project p = read(R"({"schema": "zvk/1.0", "name": "平", "actions": [{}], "phaseZones": []})");
    EXPECT_EQ(p.schema, QStringLiteral("zvk/1.0"));
    EXPECT_EQ(p.name, QStringLiteral("平"));
    ASSERT_EQ(p.actions.size(), 1);
    EXPECT_EQ(p.actions[0], Action {});
    // An empty list of zones is replaced by the default ones, so a project that was read does not
    // end up without zones.
    EXPECT_EQ(p.phaseZones, Project::defaultPhaseZones());
    // Null counts as a missing key, so the default name stays.
    EXPECT_EQ(read(R"({"project": {"name": null}})"), Project {});
    EXPECT_EQ(read("{}").schema, QStringLiteral("zvk/1.3"));

    p = read(R"({"project": {"stations": [
        {"colorA": 300}, {"colorA": "80"}, {"color": "#50ff0000"}, {"color": "zz"}, {"color": " #1A2b3C ", "colorA": 0},
        {"colorA": -1.9}, {"colorA": true}]}})");
    // The alpha comes from colorA, not from the color text. 300 keeps its low byte, 300 - 256 = 44
    // = 0x2c. "80" and true are not numbers, so the color stays opaque. "#50ff0000" loses its 0x50
    // and becomes opaque red. "zz" falls back to the default color. Blanks around a color are
    // ignored, and a colorA of 0 gives 0x001a2b3c.
    const Argb colors[]
        = { 0x2c4cc9f0, 0xff4cc9f0, 0xffff0000, 0xff4cc9f0, 0x001a2b3c, 0xff4cc9f0, 0xff4cc9f0 };
    ASSERT_EQ(p.stations.size(), std::size(colors));
    for (size_t i = 0; i < std::size(colors); ++i)
        EXPECT_EQ(p.stations[i].color, colors[i]) << i;

    p = read(
        R"({"project": {"actions": [{"id": "A9", "deps": [{"type": "ss"}, {"type": "xx"}, {"type": "Ff", "routeOffset": null}]}]}})");
    ASSERT_EQ(p.actions[0].deps.size(), 3);
    EXPECT_EQ(p.actions[0].deps[0].type, DepType::ss);
    // An unknown type text falls back to fs. A type that is not text at all is an error, as the
    // damaged inputs further down show.
    EXPECT_EQ(p.actions[0].deps[1].type, DepType::fs);
    EXPECT_EQ(p.actions[0].deps[2].type, DepType::ff);
    EXPECT_EQ(p.actions[0].deps[2].routeOffset, 0);

    p = read(
        R"({"project": {"viewState": {"pan": [5], "mode": "circular"}, "units": {"timeUnit": 3, "phaseUnit": "percent"}}})");
    EXPECT_EQ(p.viewState.panX, 5);
    // A list that is too short leaves the missing coordinate at 0. In the next input a null does
    // the same and a third number is ignored.
    EXPECT_EQ(p.viewState.panY, 0);
    EXPECT_EQ(p.viewState.mode, ViewMode::circular);
    // The number 3 where a unit name belongs is passed over and the default stays.
    EXPECT_EQ(p.units.timeUnit, TimeUnit::s);
    EXPECT_EQ(p.units.phaseUnit, PhaseUnit::percent);
    p = read(
        R"({"project": {"viewState": {"pan": [null, 2.5, 7]}, "cycle": {"direction": "CCW", "origin": "three"}}})");
    EXPECT_EQ(p.viewState.panX, 0);
    EXPECT_EQ(p.viewState.panY, 2.5);
    // Unlike the dependency types, the direction is matched with its case, so "CCW" is unknown and
    // cw stays.
    EXPECT_EQ(p.cycle.direction, CycleDirection::cw);
    EXPECT_EQ(p.cycle.origin, CycleOrigin::three);

    p = read(R"({"project": {"laneSlots": {"2": 3, "x": 2, "4": null, "0": 9, "-1": 0.7}}})");
    // "x" is not a number and reads as lane 0 with 2 slots. The later "0" replaces that value with
    // 9 but keeps the place, so lane 0 stands before lane 4. Null becomes 1 slot and 0.7 is cut to
    // 0. Nothing is clamped here, so 9 is stored as it is.
    EXPECT_EQ(p.laneSlots.entries(), (QList<LaneSlots::Entry> { { 2, 3 }, { 0, 9 }, { 4, 1 }, { -1, 0 } }));
}

TEST(ProjectJson, LanesAndIntegersFromFilesStayInRange)
{
    Project p = read(R"({"project": {"minLaneCount": 2000000000, "autoSaveMinutes": 1e300,
        "actions": [{"layer": 1e9}, {"layer": -5}, {"layer": 2.9, "row": -1e300}, {"layer": 18446744073709551615}]}})");
    // Numbers outside the range end at the nearest limit. 1e300 does not fit an int, and
    // 18446744073709551615 is the largest unsigned 64-bit value, which would turn into -1 in a
    // signed conversion and then land on layer 0 instead of the highest.
    EXPECT_EQ(p.minLaneCount, kMaxMinLaneCount);
    EXPECT_EQ(p.autoSaveMinutes, INT_MAX);
    EXPECT_EQ(p.actions[0].layer, kMaxLayer);
    EXPECT_EQ(p.actions[1].layer, 0);
    // Fractions are cut off, not rounded: 2.9 gives layer 2.
    EXPECT_EQ(p.actions[2].layer, 2);
    EXPECT_EQ(p.actions[2].row, INT_MIN);
    EXPECT_EQ(p.actions[3].layer, kMaxLayer);
    EXPECT_EQ(p.renderLaneCount(), kMaxMinLaneCount);
    EXPECT_EQ(read(R"({"project": {"minLaneCount": -3}})").minLaneCount, 0);
}

TEST(ProjectJson, MechanismInsideTheArchitectureObjectIsTakenWhenTheProjectHasNone)
{
    const char* inArch = R"({"project": {"arch": {"zoom": 2.0, "linkage": {"zoom": 3.0}}}})";
    const Project p = read(inArch);
    EXPECT_EQ(p.linkage->zoom, 3.0);
    // The nested mechanism is moved, not copied. Left in place, it would be written twice in the
    // next snapshot.
    EXPECT_FALSE(p.arch->toJson().contains("linkage"));
    const Project own
        = read(R"({"project": {"linkage": {"zoom": 4.0}, "arch": {"linkage": {"zoom": 3.0}}}})");
    // A mechanism of the project's own wins over the nested one, whichever comes first in the
    // text.
    EXPECT_EQ(own.linkage->zoom, 4.0);
}

TEST(ProjectJson, DamagedInputFailsWithAMessage)
{
    // Broken or cut-off text comes first, then values of the wrong kind for many fields. The last
    // two are 5000 nested brackets, where a reader that recurses without a limit could run out of
    // stack, and the byte 0xff, which cannot occur in valid UTF-8.
    const QByteArray bad[] = {
        "",
        "not json",
        "{\"project\": {\"name\": \"截断",
        "[]",
        "5",
        "null",
        R"({"project": 5})",
        R"({"schema": 1})",
        R"({"project": {"name": 3}})",
        R"({"project": {"actions": {}}})",
        R"({"project": {"actions": [null]}})",
        R"({"project": {"actions": [5]}})",
        R"({"project": {"actions": [{"layer": "1"}]}})",
        R"({"project": {"actions": [{"color": 4294901760}]}})",
        R"({"project": {"actions": [{"deps": [null]}]}})",
        R"({"project": {"actions": [{"deps": [{"type": 1}]}]}})",
        R"({"project": {"stations": [{"order": true}]}})",
        R"({"project": {"phaseZones": [{"endAngle": "360"}]}})",
        R"({"project": {"cycle": {"direction": 3}}})",
        R"({"project": {"cycle": []}})",
        R"({"project": {"units": {"cycleInputPolicy": false}}})",
        R"({"project": {"units": {"showGrid": 1}}})",
        R"({"project": {"viewState": {"mode": 1}}})",
        R"({"project": {"viewState": {"pan": {"x": 1}}}})",
        R"({"project": {"viewState": {"pan": ["1"]}}})",
        R"({"project": {"viewState": {"selectedIds": [null]}}})",
        R"({"project": {"viewState": {"selectedIds": [1]}}})",
        R"({"project": {"keepEmptyLanes": "yes"}})",
        R"({"project": {"laneSlots": []}})",
        R"({"project": {"laneSlots": {"1": "2"}}})",
        R"({"project": {"arch": []}})",
        R"({"project": {"arch": {"linkage": 5}}})",
        R"({"project": {"linkage": "x"}})",
        R"({"project": {"structure": 1}})",
        R"({"project": {"elec": [{}]}})",
        QByteArray(5000, '[') + QByteArray(5000, ']'),
        "{\"project\": {\"name\": \"\xff\"}}",
    };
    for (const QByteArray& text : bad) {
        // Caught by hand because the message is examined too. An exception of another type escapes
        // and fails the test.
        try {
            decodeProject(text);
            ADD_FAILURE() << "read: " << text.left(60).constData();
        } catch (const JsonError& e) {
            EXPECT_FALSE(e.message().isEmpty());
        }
    }
    // The message names the element it came from.
    try {
        // Empty elements stand in front of the faulty ones, so the message must show index 1,
        // counted from 0, at both levels.
        read(R"({"project": {"actions": [{}, {"deps": [{}, {"offsetAngle": "x"}]}]}})");
        ADD_FAILURE();
    } catch (const JsonError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("actions[1]"))) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(QStringLiteral("deps[1]"))) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(QStringLiteral("offsetAngle"))) << e.message().toStdString();
    }
}

TEST(ProjectJson, ANumberThatIsNotFiniteFailsToSave)
{
    // JSON has no way to write NaN or infinity, so saving must fail instead of producing a file
    // that cannot be read back.
    for (double bad :
        { std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::infinity() }) {
        Project p = Project::demo();
        p.actions[2].deps[0].offsetAngle = bad;
        try {
            encodeProject(p, false);
            ADD_FAILURE();
        } catch (const JsonError& e) {
            EXPECT_FALSE(e.message().isEmpty());
        }
        // A fresh demo leaves zoom as the single bad value, so the first one cannot be the cause
        // of this failure.
        p = Project::demo();
        p.viewState.zoom = bad;
        EXPECT_THROW(encodeProject(p, true), JsonError);
    }
}

TEST(ProjectJson, LargeFilesReadInLinearTime)
{
    // Many slot entries, most of them for the same lane, must not cost a scan per entry.
    QByteArray text = R"({"project": {"laneSlots": {)";
    // None of the keys "k0" to "k199999" is a number, so they fall on lane 0 and the last value,
    // 199999, stays. Each pair ends in a comma because one more entry follows the loop.
    for (int i = 0; i < 200000; ++i)
        text += "\"k" + QByteArray::number(i) + "\": " + QByteArray::number(i) + ", ";
    text += R"("7": 2}}})";
    const Project p = decodeProject(text);
    EXPECT_EQ(p.laneSlots.entries(), (QList<LaneSlots::Entry> { { 0, 199999 }, { 7, 2 } }));
}
