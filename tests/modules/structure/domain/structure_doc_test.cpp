/*
 * Checks how a structure document turns into JSON and back. A fully filled document is encoded,
 * held against stored bytes, decoded and encoded again, so a lost field and a changed format both
 * show up. Two tables of short JSON texts then draw the line between input the reader repairs with
 * defaults and input it refuses with JsonError. The last tests cover copyWith, the trajectory
 * bounds and the template labels.
 */
#include "model/project_json.h"
#include "modules/linkage/domain/linkage_test_docs.h"
#include "modules/structure/domain/structure_doc.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace kvq;

namespace {

// What the reader gives back for an error value stored as null.
constexpr double inf = std::numeric_limits<double>::infinity();

// The golden file's bytes; KVQ_UPDATE_GOLDEN=1 writes the given text there first.
QByteArray golden(const char* name, const QByteArray& text)
{
    // KVQ_TEST_DATA_DIR must be defined as a string literal, because it is joined to the folder
    // name at compile time.
    QFile f(QStringLiteral(KVQ_TEST_DATA_DIR "/structure/") + QString::fromLatin1(name));
    // With the variable set, the text is compared with itself, so such a run accepts whatever the
    // encoder writes. The file has to be closed first, since a QFile that is already open refuses
    // a second open.
    if (qEnvironmentVariableIsSet("KVQ_UPDATE_GOLDEN") && f.open(QIODevice::WriteOnly)) {
        f.write(text);
        f.close();
    }
    // EXPECT is used because ASSERT needs a function that returns void. After a failed open the
    // result is empty, and the caller's byte comparison fails too.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return f.readAll();
}

// A pivot as the mechanism format reads it back: its rail lies at the point with no length.
LinkPoint pivot(const char* id, double x, double y, bool anchor = false)
{
    LinkPoint p = test::pt(id, x, y, anchor);
    p.slideLength = 0;
    return p;
}

// One bar from the anchored origin to (30, 40), a distance of 50, driven by one motor. The bar
// matters: a mechanism with points alone does not count as a result.
LinkageDocPtr twoBarMechanism()
{
    LinkPoint end = pivot("P2", 30, 40);
    end.trace = true;
    return test::docOf(
        { pivot("P1", 0, 0, true), end }, { test::bar("B1", "P1", "P2") }, {}, { test::motor("M1", "B1") });
}

// Every field away from its default: a shape with its anchor, attachments, both mechanisms, issues.
StructureDoc fullDoc()
{
    // The preset fills the whole shape first, so the changes below have to come after it. A sweep
    // of 120 and 48 samples differ from the 150 and 96 that the reader fills in, so a key lost on
    // the way would be noticed.
    StructureTrajectoryShape shape
        = StructureTrajectoryShape::fromPreset(StructureShapeKind::arc, { 12.5, -8 }, 60);
    shape.sweepDeg = 120;
    shape.samples = 48;
    shape.anchorJointId = QStringLiteral("P2");
    shape.anchorT = 0.25;

    StructureDoc d;
    // The values mix a fraction, a negative and 1e-7, so the golden file also fixes how numbers
    // are printed. The bounds check in the copyWith test depends on these three points.
    d.trajectory = { { 1, 2 }, { 3.5, -4 }, { 1e-7, 250 } };
    d.shape = shape;
    d.fittedTrajectory = { { 0.5, 0.25 }, { -1, 2 } };
    d.sourcePointId = QStringLiteral("P2");
    d.mechanism = twoBarMechanism();
    // Differs from the mechanism, so swapping the two keys would break the comparison.
    d.draft = test::docOf({ pivot("P1", -5, 7) });
    d.inputMode = StructureInputMode::mechanism;
    d.reasonMode = StructureReasonMode::free;
    // The indices are added as 3, then 0, so the golden file also pins the order in which
    // attachments are written.
    d.trajectoryAttach = StructureAttachments {}.with(3, QStringLiteral("P2")).with(0, QStringLiteral("P1"));
    d.templateId = QStringLiteral("fourBar");
    d.confidence = 0.725;
    d.rmsError = 1.5;
    d.maxError = 3.25;
    d.aiModel = QStringLiteral("deepseek-flash");
    // Holds quotes and text outside ASCII, which makes the golden file cover escaping and
    // encoding.
    d.aiReason = QStringLiteral("F=1，四杆机构 \"ok\"");
    // The second issue has no suggestion, so the golden file shows both the written and the
    // omitted form of that key.
    d.issues = { { "FIT_ERROR", StructureIssueLevel::warning, QStringLiteral("轨迹误差偏大"),
                     QStringLiteral("换机构") },
        { "AUTO_MOTOR", StructureIssueLevel::info, QStringLiteral("已补充驱动"), {} } };
    // Too large for 32 bits, so narrowing the field on either path would change the value.
    d.generatedAt = 1765700000123;
    d.zoom = 1.75;
    d.panX = -20;
    d.panY = 33.5;
    return d;
}

// python3 -m json.tool accepts the text (skipped where python3 is missing).
void expectValidJson(const QByteArray& text)
{
    // Returning here leaves the calling test to pass on its other checks.
    if (QStandardPaths::findExecutable("python3").isEmpty())
        return;
    QProcess proc;
    proc.start("python3", { "-m", "json.tool" });
    proc.write(text);
    // json.tool reads its input to the end, so without this it would keep waiting and the wait
    // below would run out after 60 seconds.
    proc.closeWriteChannel();
    ASSERT_TRUE(proc.waitForFinished(60000));
    EXPECT_EQ(proc.exitCode(), 0) << proc.readAllStandardError().toStdString();
}

} // namespace

TEST(StructureDocJson, GoldenFileHoldsEveryFieldByteForByte)
{
    const StructureDoc doc = fullDoc();
    const QByteArray file = golden("full.struct.json", doc.encode());
    // The encoder is checked against the file first, then the reader against the original value.
    // The second encode shows that reading and writing again changes no byte.
    EXPECT_EQ(doc.encode(), file);
    const StructureDocPtr read = StructureDoc::decode(file);
    EXPECT_EQ(*read, doc);
    EXPECT_EQ(read->encode(), file);
    expectValidJson(file);
}

TEST(StructureDocJson, EmptyDocumentWritesOnlyTheAlwaysKeys)
{
    // An empty object is enough input: each missing key takes its default, and the result equals
    // empty().
    const StructureDocPtr empty = StructureDoc::fromJson(Json::object());
    EXPECT_EQ(*empty, *StructureDoc::empty());
    // Shape, fitted points, source point, attachments, mechanism and draft are left out when
    // unset, while the keys below are written even with default values.
    EXPECT_EQ(empty->encode(), QByteArray(R"({
  "schema": "kvq.structure/2",
  "trajectory": [],
  "input": "trajectory",
  "reason": "refine",
  "template": "",
  "confidence": 0.0,
  "fit": {
    "rms": 0.0,
    "max": 0.0
  },
  "ai": {
    "model": "",
    "reason": ""
  },
  "issues": [],
  "generatedAt": 0,
  "view": {
    "zoom": 1.0,
    "pan": [
      0.0,
      0.0
    ]
  }
})"));
    EXPECT_TRUE(empty->isEmpty());
    // With no points to measure, the bounds fall back to a square of 100 by 100 at the origin.
    EXPECT_EQ(empty->trajectoryBounds(), QRectF(0, 0, 100, 100));
}

// A result without a trace carries infinite errors; the document still saves and reopens, alone
// and inside the crash snapshot.
TEST(StructureDocJson, InfiniteErrorsSaveAndReopen)
{
    StructureDoc d;
    d.rmsError = inf;
    // JSON has no number for NaN or infinity, so both are written as null and both come back as
    // infinity. NaN therefore does not survive a round trip, but the text does.
    d.maxError = std::nan("");
    const QByteArray text = d.encode();
    EXPECT_TRUE(text.contains("\"rms\": null,\n    \"max\": null")) << text.toStdString();
    const StructureDocPtr back = StructureDoc::decode(text);
    EXPECT_EQ(back->rmsError, inf);
    EXPECT_EQ(back->maxError, inf);
    EXPECT_EQ(back->encode(), text);

    Project p = Project::demo();
    p.structure = back;
    const QByteArray snapshot = encodeProject(p, true);
    EXPECT_EQ(decodeProject(snapshot).structure->rmsError, inf);
    // Compares bytes, so the rest of the project has to survive the round trip as well.
    EXPECT_EQ(encodeProject(decodeProject(snapshot), true), snapshot);
}

TEST(StructureDocJson, ReadsDefaultsAndSkipsWhatItDoesNotRecognise)
{
    // The returned pointer lives until the end of the full expression, which keeps the reference
    // passed to a predicate in the loop valid.
    const auto read = [](const char* text) { return StructureDoc::decode(QByteArray(text)); };
    const struct {
        const char* json;
        std::function<bool(const StructureDoc&)> holds;
        const char* what;
    } cases[] = {
        { R"({"trajectory": [1, 2, 3]})",
            [](const StructureDoc& d) {
                // The list is flat, x and y in turn: 1 and 2 form a point and 3 has no partner.
                return d.trajectory == QList<QPointF> { { 1, 2 } };
            },
            "a trailing odd element is ignored" },
        { R"({"trajectory": [5, 6]})",
            [](const StructureDoc& d) { return !d.hasTrajectory() && d.isEmpty(); },
            "one point is no trajectory" },
        { R"({"attach": {"3": "P2", "x": "P1", "5": 7}})",
            [](const StructureDoc& d) {
                // "x" is no index and 7 is no joint name, so just the entry for 3 remains. A bad
                // entry is dropped, whereas an attach value that is not an object is refused.
                return d.trajectoryAttach.entries() == QList<StructureAttachments::Entry> { { 3, "P2" } };
            },
            "unreadable attachments are dropped" },
        { R"({"input": "Mechanism", "reason": "FREE"})",
            [](const StructureDoc& d) {
                // Case matters. An unknown word falls back to the default mode without an error.
                return d.inputMode == StructureInputMode::trajectory
                    && d.reasonMode == StructureReasonMode::refine;
            },
            "modes match exactly" },
        { R"({"input": "mechanism", "reason": "free"})",
            [](const StructureDoc& d) {
                return d.inputMode == StructureInputMode::mechanism
                    && d.reasonMode == StructureReasonMode::free;
            },
            "modes" },
        { R"({"view": {"pan": [5]}})",
            [](const StructureDoc& d) { return d.zoom == 1 && d.panX == 5 && d.panY == 0; }, "a short pan" },
        { R"({"view": {"zoom": 2, "pan": [null, 7]}})",
            [](const StructureDoc& d) { return d.zoom == 2 && d.panX == 0 && d.panY == 7; },
            "a null pan element" },
        { R"({"fit": {"rms": 2}, "ai": {"model": "m"}})",
            [](const StructureDoc& d) {
                // A missing max reads as 0, unlike a null one, which reads as infinity.
                return d.rmsError == 2 && d.maxError == 0 && d.aiModel == "m" && d.aiReason == "";
            },
            "missing fit and ai keys" },
        { R"({"generatedAt": 12.9})", [](const StructureDoc& d) { return d.generatedAt == 12; },
            "a real time is cut" },
        { R"({"generatedAt": 1e30})",
            [](const StructureDoc& d) { return d.generatedAt == std::numeric_limits<qint64>::max(); },
            "a huge time saturates" },
        { R"({"shape": null, "sourcePoint": null})",
            [](const StructureDoc& d) { return !d.shape && !d.sourcePointId; }, "null shape and source" },
        { R"({"mechanism": {"points": [{"id": "P1"}]}, "draft": {"points": [{"id": "P1"}]}})",
            [](const StructureDoc& d) { return !d.hasResult() && d.hasDraft() && !d.isEmpty(); },
            "a result without bars is no result" },
        { R"({"issues": [{"code": "X"}, {"level": 3}, {"level": "error", "message": "m"}]})",
            [](const StructureDoc& d) {
                // A level that is not text falls back to warning, while a code that is not text is
                // refused in the next test. A missing code becomes UNKNOWN.
                return d.issues
                    == QList<StructureIssue> { { "X", StructureIssueLevel::warning, "", "" },
                           { "UNKNOWN", StructureIssueLevel::warning, "", "" },
                           { "UNKNOWN", StructureIssueLevel::error, "m", "" } };
            },
            "issue defaults" },
        { R"({"shape": {"kind": "spiral"}})",
            [](const StructureDoc& d) {
                StructureTrajectoryShape circle;
                circle.kind = StructureShapeKind::circle;
                return d.shape == circle && d.shape->startAngleDeg == -75 && d.shape->sweepDeg == 150
                    && d.shape->samples == 96 && d.shape->radiusX == 100 && !d.shape->hasAnchor();
            },
            "an unknown kind is a default circle" },
        { R"({"shape": {"kind": "line", "center": [4], "radius": [50], "samples": 30.7, "anchor": {"t": 0.5}}})",
            [](const StructureDoc& d) {
                // The start angle depends on the kind: 0 for a line, -75 for the default circle.
                // 30.7 samples are cut to 30, and the anchor position is kept although no joint is
                // named.
                const auto& s = *d.shape;
                return s.kind == StructureShapeKind::line && s.startAngleDeg == 0 && s.centerX == 4
                    && s.centerY == 0 && s.radiusX == 50 && s.radiusY == 100 && s.samples == 30
                    && !s.anchorJointId && s.anchorT == 0.5;
            },
            "a line reads start 0; short arrays keep defaults" },
        { R"({"shape": {"kind": 5}})",
            [](const StructureDoc& d) { return d.shape->kind == StructureShapeKind::circle; },
            "a kind that is not text is only unrecognised" },
    };
    for (const auto& c : cases)
        EXPECT_TRUE(c.holds(*read(c.json))) << c.what;

    // An issue without suggestion writes none; an anchor with an empty joint is not written.
    StructureDoc d;
    d.issues = { { "X", StructureIssueLevel::warning, "", "" } };
    StructureTrajectoryShape ellipse = StructureTrajectoryShape::fromPreset(StructureShapeKind::ellipse, {});
    ellipse.anchorJointId = QString();
    d.shape = ellipse;
    const Json written = d.toJson();
    // The text also fixes the key order, code before level before message.
    EXPECT_EQ(written["issues"][0].dump(), R"({"code":"X","level":"warning","message":""})");
    QStringList keys;
    for (const auto& [key, value] : written["shape"].items())
        keys.append(QString::fromStdString(key));
    // The comparison covers order too, and kind before center shows that keys keep the order of
    // writing instead of being sorted.
    EXPECT_EQ(keys, (QStringList { "kind", "center", "radius", "samples" })) << "an ellipse writes no start";
}

TEST(StructureDocJson, RefusesValuesOfTheWrongKind)
{
    // The rule behind these cases is that a present key with the wrong JSON type is an error, even
    // deep inside the mechanism. Null is no free pass: it is refused in the trajectory and in the
    // center, though a pan element may be null.
    const char* cases[] = {
        "[]",
        "not json",
        R"({"trajectory": {}})",
        R"({"trajectory": [1, null]})",
        R"({"trajectory": [1, "2"]})",
        R"({"fitted": 3})",
        R"({"issues": {}})",
        R"({"issues": [3]})",
        R"({"shape": []})",
        R"({"shape": {"center": [null]}})",
        R"({"shape": {"radius": 5}})",
        R"({"shape": {"anchor": 1}})",
        R"({"shape": {"anchor": {"joint": 4}}})",
        R"({"shape": {"samples": "many"}})",
        R"({"mechanism": []})",
        R"({"draft": "P1"})",
        R"({"mechanism": {"points": 3}})",
        R"({"attach": []})",
        R"({"fit": []})",
        R"({"fit": {"rms": "1"}})",
        R"({"ai": {"model": 1}})",
        R"({"view": []})",
        R"({"view": {"pan": 5}})",
        R"({"view": {"pan": ["a"]}})",
        R"({"sourcePoint": 1})",
        R"({"template": false})",
        R"({"input": 1})",
        R"({"reason": []})",
        R"({"confidence": "high"})",
        R"({"issues": [{"code": 1}]})",
        R"({"issues": [{"message": []}]})",
        R"({"issues": [{"suggestion": 2}]})",
    };
    // Broken syntax must arrive as JsonError as well; an exception of an unrelated type fails the
    // case.
    for (const char* text : cases)
        EXPECT_THROW(StructureDoc::decode(QByteArray(text)), JsonError) << text;
}

TEST(StructureDocJson, CopyWithReplacesNamedFieldsAndClearsOnRequest)
{
    const StructureDoc full = fullDoc();
    const StructureDocPtr same = full.copyWith({});
    EXPECT_EQ(*same, full);
    // Shape and source are given a value and a clear flag in the same call, and the flag wins.
    const StructureDocPtr cleared = full.copyWith({ .shape = StructureTrajectoryShape {},
        .sourcePointId = QStringLiteral("P9"),
        .confidence = 0.1,
        .clearShape = true,
        .clearSource = true });
    EXPECT_FALSE(cleared->shape);
    EXPECT_FALSE(cleared->sourcePointId);
    EXPECT_EQ(cleared->confidence, 0.1);
    EXPECT_EQ(cleared->mechanism, full.mechanism) << "unnamed documents are shared";
    // Just the input trajectory is measured. The fitted points reach x = -1, which would move the
    // left edge if they counted.
    EXPECT_EQ(full.trajectoryBounds(), QRectF(QPointF(1e-7, -4), QPointF(3.5, 250)));
}

TEST(StructureDocJson, TemplateLabels)
{
    // Ids match by exact case, so "FourBar" gets the same fallback label as an empty id.
    const struct {
        const char* id;
        const char16_t* label;
    } cases[] = {
        { "fourBar", u"四杆机构（连杆点轨迹）" },
        { "sliderCrank", u"曲柄滑块（滑块轨迹）" },
        { "doubleCrank", u"双曲柄 / 平行四边形" },
        { "camFollower", u"凸轮 + 从动件" },
        { "cylinder", u"气缸 / 电动推杆" },
        { "damperAssist", u"四杆 + 阻尼器" },
        { "gearTrain", u"齿轮传动组" },
        { "custom", u"AI 自定义机构" },
        { "", u"未识别" },
        { "FourBar", u"未识别" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(structureTemplateLabel(QString::fromLatin1(c.id)), QString::fromUtf16(c.label)) << c.id;
}
