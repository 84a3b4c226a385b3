#include "modules/architecture/domain/arch_dxf.h"
#include "modules/architecture/domain/arch_export.h"
#include "modules/architecture/domain/arch_export_fixture.h"
#include "support/golden.h"
#include "support/outside_tool.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kvq;
using namespace kvq::test;
using kvq::testing::expectGoldenFile;

namespace {

// The drawing as text: its bytes are ASCII or GBK.
QString dxfOf(const ArchDocPtr& doc)
{
    return QStringDecoder("GBK").decode(buildArchDxf(doc));
}

// The group pairs of a DXF text as (code, value).
QList<std::pair<int, QString>> pairsOf(const QString& text)
{
    const QStringList lines = text.split('\n');
    QList<std::pair<int, QString>> pairs;
    for (qsizetype i = 0; i + 1 < lines.size(); i += 2)
        pairs.append({ lines[i].toInt(), lines[i + 1] });
    return pairs;
}

// The values of one entity type's pairs with the code, in file order.
QStringList valuesOf(const QString& text, const QString& entity, int code)
{
    QStringList out;
    QString current;
    for (const auto& [c, v] : pairsOf(text)) {
        if (c == 0)
            current = v;
        else if (current == entity && c == code)
            out.append(v);
    }
    return out;
}

// What ezdxf reads from the file: version, code page, layers (less the two it adds itself),
// entity counts, texts, the first polyline's vertices and the audit's findings.
constexpr const char* kReader = R"(
import ezdxf, json, sys
from collections import Counter
doc = ezdxf.readfile(sys.argv[1])
auditor = doc.audit()
msp = doc.modelspace()
polys = [e for e in msp if e.dxftype() == "POLYLINE"]
print(json.dumps({
    "version": doc.dxfversion,
    "encoding": doc.encoding,
    "layers": {l.dxf.name: l.dxf.color for l in doc.layers if l.dxf.name not in ("0", "Defpoints")},
    "counts": Counter(e.dxftype() for e in msp),
    "texts": [e.dxf.text for e in msp if e.dxftype() == "TEXT"],
    "entityLayers": sorted({e.dxf.layer for e in msp}),
    "firstPolyline": [[v.dxf.location.x, v.dxf.location.y] for v in polys[0].vertices] if polys else [],
    "auditErrors": [str(e.message) for e in auditor.errors],
    "auditFixes": len(auditor.fixes),
}, ensure_ascii=False))
)";

QJsonObject readWithEzdxf(const QString& python, const QByteArray& dxf)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("export.dxf");
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(dxf);
    f.close();
    QProcess p;
    p.start(python, { "-c", kReader, path });
    p.waitForFinished(60000);
    const QByteArray out = p.readAllStandardOutput();
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QJsonDocument::fromJson(out).object();
}

} // namespace

TEST(ArchDxf, GoldenTinyAsciiDocument)
{
    auto doc = std::make_shared<ArchDoc>();
    ArchShape line = archShape("S2", ArchShapeType::line, QRectF(0, 100, 40, 0));
    line.a = QPointF(0, 100);
    line.b = QPointF(40, 100);
    line.arrow = true;
    doc->shapes = { archShape("S1", ArchShapeType::rect, QRectF(0, 0, 100, 60), "a\nb"),
        archShape("S3", ArchShapeType::circle, QRectF(200, 0, 80, 40)), line };
    doc->connectors = { archConnector("C1", "S1", "S3", "go") };
    anchorAtCentres(*doc);
    doc->strokes = { ArchStroke { "K1", { { 0, 200 }, { 10, 210.5 } } } };
    doc->layers.first().name = "Main";
    const QByteArray bytes = buildArchDxf(doc);
    expectGoldenFile(QString::fromLatin1(bytes), "architecture/tiny.dxf");
    EXPECT_TRUE(std::all_of(bytes.cbegin(), bytes.cend(), [](char c) { return uchar(c) < 0x80; }));
    EXPECT_FALSE(bytes.contains("$DWGCODEPAGE"));

    // Only the default layer and nothing else: header (with the code page of its Chinese name),
    // one layer, empty entities, end.
    expectGoldenFile(dxfOf(ArchDoc::empty()), "architecture/empty.dxf");
    EXPECT_EQ(dxfOf(nullptr), dxfOf(ArchDoc::empty()));
}

TEST(ArchDxf, LayerNamesAndColourIndices)
{
    struct Row {
        QString name;
        Argb color;
        const char* cadName;
        const char* index;
    };
    const Row rows[] = { { "A B.1", 0xff4cc9f0, "A_B_1", "4" }, { "!!", 0xffff0000, "__", "30" },
        { "", 0xff000000, "LAYER", "8" }, { "默认图层", 0xffffffff, "默认图层", "200" },
        { "x😀", 0xff00ff00, "x__", "3" }, { "é", 0xff0000ff, "_", "5" } };
    auto doc = std::make_shared<ArchDoc>();
    doc->layers.clear();
    for (const Row& row : rows) {
        ArchLayer layer;
        layer.name = row.name;
        layer.color = row.color;
        doc->layers.append(layer);
    }
    const QString text = dxfOf(doc);
    EXPECT_EQ(valuesOf(text, "LAYER", 2), (QStringList { "A_B_1", "__", "LAYER", "默认图层", "x__", "_" }));
    EXPECT_EQ(valuesOf(text, "LAYER", 62), (QStringList { "4", "30", "8", "200", "3", "5" }));
    EXPECT_EQ(valuesOf(text, "TABLE", 70), QStringList { "6" });

    // No layers: a count of 0, and entities on the default layer's name.
    auto bare = std::make_shared<ArchDoc>();
    bare->layers.clear();
    bare->shapes = { archShape("S1", ArchShapeType::rect, QRectF(0, 100, 10, 10)) };
    const QString bareText = dxfOf(bare);
    EXPECT_EQ(valuesOf(bareText, "TABLE", 70), QStringList { "0" });
    EXPECT_EQ(valuesOf(bareText, "LAYER", 2), QStringList {});
    EXPECT_EQ(valuesOf(bareText, "POLYLINE", 8), QStringList { "默认图层" });
}

TEST(ArchDxf, GeometryAndText)
{
    ArchShape symbol = archShape("S2", ArchShapeType::symbol, QRectF(0, 200, 100, 100));
    const LibSymbol* withCircle = nullptr;
    for (const LibSymbol& s : SymbolCache::all())
        for (const SymPrim& p : s.prims)
            if (p.kind == SymPrimKind::circle && !withCircle)
                withCircle = &s;
    ASSERT_NE(withCircle, nullptr);
    symbol.symbolId = withCircle->id;
    const QString text = dxfOf(std::make_shared<ArchDoc>(*ArchDoc::empty()->copyWith(
        { .shapes = QList<ArchShape> {
              archShape("S1", ArchShapeType::circle, QRectF(0, 100, 80, 40), "x\ny"), symbol } })));
    // A circle shape 80 wide at y 100..140: radius 40, centre y negated.
    EXPECT_EQ(valuesOf(text, "CIRCLE", 40), QStringList { "40" });
    EXPECT_EQ(valuesOf(text, "CIRCLE", 20), QStringList { "-120" });
    // Two text lines of height 12.5, 15.625 apart and centred on the anchor.
    EXPECT_EQ(valuesOf(text, "TEXT", 20), (QStringList { "-112.19", "-127.81" }));
    EXPECT_EQ(valuesOf(text, "TEXT", 1), (QStringList { "x", "y" }));
    // Every contour of the symbol is its own polyline; the circle's is closed and its last sample,
    // back at the start, is dropped.
    const QPainterPath symbolPath = buildSymbolPath(*withCircle, symbol.rect);
    EXPECT_EQ(valuesOf(text, "POLYLINE", 70).size(), symbolPath.toSubpathPolygons().size());
    EXPECT_TRUE(valuesOf(text, "POLYLINE", 70).contains("1"));
    EXPECT_FALSE(text.contains("\n-0\n"));
}

// However long an outline, a curve gets a bounded number of points, and so the file a bounded
// size; ordinary outlines keep a sample every 6 units.
TEST(ArchDxf, CurvesOfAnySizeGetABoundedNumberOfPoints)
{
    const auto vertexRuns = [](const QString& text) {
        QList<int> runs;
        for (const auto& [code, value] : pairsOf(text)) {
            if (code != 0)
                continue;
            if (value == "POLYLINE")
                runs.append(0);
            else if (value == "VERTEX")
                ++runs.last();
        }
        return runs;
    };
    for (const double d : { 300.0, 1e7, 1e8, 1e12, 1e300 }) {
        SCOPED_TRACE(d);
        ArchShape curve = archShape("S2", ArchShapeType::curve, QRectF());
        curve.pts = { { 0, 0 }, { d, d / 2 }, { 2 * d, 0 }, { 3 * d, d } };
        const QString text = dxfOf(std::make_shared<ArchDoc>(*ArchDoc::empty()->copyWith(
            { .shapes = QList<ArchShape> {
                  archShape("S1", ArchShapeType::ellipse, QRectF(0, 0, d, d / 2)), curve } })));
        const QList<int> runs = vertexRuns(text);
        // Beyond the coordinates a painter path takes, nothing is drawn.
        EXPECT_EQ(runs.size(), d < 1e300 ? 2 : 0);
        for (const int vertices : runs) {
            EXPECT_GE(vertices, 4);
            EXPECT_LE(vertices, 4097);
        }
        EXPECT_LT(text.size(), 1'000'000);
        EXPECT_FALSE(text.contains("nan", Qt::CaseInsensitive));
        EXPECT_FALSE(text.contains("inf", Qt::CaseInsensitive));
        if (d == 300) { // about 727 units around: a sample every 6 units
            EXPECT_NEAR(runs[0], 727 / 6, 2);
        }
    }
}

TEST(ArchDxf, ChineseTextGoesOutInTheChineseCodePage)
{
    auto doc = std::make_shared<ArchDoc>();
    doc->shapes = { archShape("S1", ArchShapeType::rect, QRectF(0, 0, 100, 60), "服务器") };
    doc->connectors = { archConnector("C1", "S1", {}, "链路😀") };
    doc->connectors[0].toId.reset();
    doc->connectors[0].to = QPointF(300, 30);
    const QByteArray bytes = buildArchDxf(doc);
    EXPECT_TRUE(bytes.contains("9\n$ACADVER\n1\nAC1009\n9\n$DWGCODEPAGE\n3\nANSI_936\n0\nENDSEC\n"));
    EXPECT_TRUE(bytes.contains("\n1\n\xb7\xfe\xce\xf1\xc6\xf7\n")); // 服务器
    // GBK has no emoji: it goes out as its two UTF-16 code units.
    EXPECT_TRUE(bytes.contains("\xc1\xb4\xc2\xb7\\U+D83D\\U+DE00\n"));
}

// ezdxf reads every export: release 12, named and coloured layers, the entities by type with y
// negated, and the Chinese texts as they were.
TEST(ArchDxf, ReadBackByEzdxf)
{
    const QString python = ezdxfPython();
    if (python.isEmpty())
        GTEST_SKIP() << "python3-ezdxf is not installed";
    const ArchDocPtr page = archEverythingPage();
    const QJsonObject read = readWithEzdxf(python, buildArchDxf(page));
    EXPECT_EQ(read["version"].toString(), "AC1009");
    EXPECT_EQ(read["encoding"].toString(), "gbk");
    EXPECT_EQ(
        read["layers"].toObject(), (QJsonObject { { "默认图层", 4 }, { "设备_层_1", 30 }, { "Hidden", 8 } }));
    EXPECT_EQ(read["entityLayers"].toArray(), (QJsonArray { "设备_层_1", "默认图层" }));
    const QJsonObject counts = read["counts"].toObject();
    EXPECT_EQ(counts["CIRCLE"].toInt(), 1);
    EXPECT_EQ(counts["LINE"].toInt(), 1);
    EXPECT_EQ(counts["SOLID"].toInt(), 5); // the line's arrow and one per connector
    // Two lines for each of the 11 even types with a text, the dangling symbol's text and the two
    // connector labels; nothing of the hidden layer.
    EXPECT_EQ(counts["TEXT"].toInt(), 25);
    const QJsonArray texts = read["texts"].toArray();
    EXPECT_TRUE(texts.contains("数据流 A&B"));
    EXPECT_TRUE(texts.contains("节点"));
    EXPECT_TRUE(texts.contains("无符号"));
    EXPECT_FALSE(texts.contains("隐藏"));
    // The first connector's polyline leaves S1 (40..150 across, 40..110 down) with y negated.
    const QJsonArray first = read["firstPolyline"].toArray();
    ASSERT_FALSE(first.isEmpty());
    EXPECT_LE(first[0].toArray()[1].toDouble(), -40);
    EXPECT_GE(first[0].toArray()[1].toDouble(), -110);
    EXPECT_EQ(read["auditErrors"].toArray(), QJsonArray {});
    EXPECT_EQ(read["auditFixes"].toInt(), 0);

    // The ASCII drawing reads the same way, without a code page.
    auto ascii = std::make_shared<ArchDoc>();
    ascii->layers.first().name = "Main";
    ascii->shapes = { archShape("S1", ArchShapeType::rect, QRectF(0, 100, 100, 60), "hello") };
    const QJsonObject plain = readWithEzdxf(python, buildArchDxf(ascii));
    EXPECT_EQ(plain["firstPolyline"].toArray(),
        (QJsonArray { QJsonArray { 0, -100 }, QJsonArray { 100, -100 }, QJsonArray { 100, -160 },
            QJsonArray { 0, -160 } }));
    EXPECT_EQ(plain["texts"].toArray(), QJsonArray { "hello" });
    EXPECT_EQ(plain["auditErrors"].toArray(), QJsonArray {});
}

// Negative sizes, dangling ids, too few points and coinciding ends: both exports finish, and the
// outside readers take what they write.
TEST(ArchExports, BadInputStillReads)
{
    auto doc = std::make_shared<ArchDoc>();
    for (int i = 0; i < kArchShapeTypeCount; ++i) {
        ArchShape s = archShape(QStringLiteral("S%1").arg(i + 1), static_cast<ArchShapeType>(i),
            QRectF(100 + i * 30, 100, -40, -25), "坏");
        s.pts = { QPointF(1, 1) };
        s.symbolId = "nothing";
        doc->shapes.append(s);
    }
    doc->connectors = { archConnector("C1", "S404", "S1"), archConnector("C2", "S2", "S2"),
        archConnector("C3", "S3", "S405") };
    doc->strokes = { ArchStroke { "K1", { { 5, 5 } } }, ArchStroke { "K2", {} } };
    const QString svg = buildArchSvg(Tokens::dark, doc);
    EXPECT_EQ(runTool("xmllint", { "--noout", "{}" }, svg, ".svg"), 0);
    const QByteArray dxf = buildArchDxf(doc);
    EXPECT_TRUE(dxf.endsWith("0\nEOF\n"));
    if (const QString python = ezdxfPython(); !python.isEmpty()) {
        const QJsonObject read = readWithEzdxf(python, dxf);
        EXPECT_EQ(read["version"].toString(), "AC1009");
        EXPECT_EQ(read["auditErrors"].toArray(), QJsonArray {});
    }
}

// Control characters in a shape text or a connector label never reach the file: the drawing holds
// no byte below 0x20 inside a text value, and ezdxf reads the texts without them (a tab and a
// carriage return read as blanks, a line break still starts a new TEXT).
TEST(ArchDxf, TextsHoldNoControlCharacters)
{
    auto doc = std::make_shared<ArchDoc>();
    doc->layers.first().name = "Main";
    doc->shapes
        = { archShape("S1", ArchShapeType::rect, QRectF(0, 0, 100, 60),
                QString("a") + QChar(0x01) + "b\tc" + QChar(0x1b) + "\r\nd" + QChar(0x7f) + QChar(0x85)),
              archShape("S2", ArchShapeType::rect, QRectF(300, 0, 100, 60)) };
    doc->connectors = { archConnector("C1", "S1", "S2", QString("x") + QChar(0x08) + QChar(0x9b) + "y") };
    anchorAtCentres(*doc);
    const QByteArray dxf = buildArchDxf(doc);
    const QStringList texts = valuesOf(dxfOf(doc), "TEXT", 1);
    EXPECT_EQ(texts, (QStringList { "xy", "ab c ", "d" }));
    for (const QString& t : texts)
        EXPECT_TRUE(
            std::none_of(t.cbegin(), t.cend(), [](QChar c) { return c.category() == QChar::Other_Control; }));
    if (const QString python = ezdxfPython(); !python.isEmpty()) {
        const QJsonObject read = readWithEzdxf(python, dxf);
        EXPECT_EQ(read["texts"].toArray(), (QJsonArray { "xy", "ab c ", "d" }));
        EXPECT_EQ(read["auditErrors"].toArray(), QJsonArray {});
    }
}
