/*
 * Turns an architecture document into the text of a DXF drawing. buildArchDxf writes the layer
 * table and then the entities into one string. DxfText appends the code and value lines, and
 * EntityWriter uses it to break connectors, shapes and ink into plain entities, so the order of
 * calls is the order in the drawing. Coordinates stay in document units with y downwards until
 * DxfText::point negates y. The header is built last although it comes first in the output,
 * because it depends on whether the finished body is pure ASCII.
 */
#include "modules/architecture/domain/arch_dxf.h"

#include "model/path_measure.h"
#include "modules/architecture/domain/arch_connectors.h"
#include "modules/architecture/domain/arch_export.h"
#include "modules/architecture/domain/arch_outlines.h"
#include "modules/architecture/library/symbol_library.h"

#include <QLineF>
#include <QStringEncoder>
#include <cmath>

namespace kvq {

namespace {

// Group pairs, one line for the code and one for the value.
class DxfText {
public:
    explicit DxfText(QString& out)
        : _out(out)
    {
    }
    // The value has to be a single line: a line break inside it would shift all later codes and
    // values by one. Layer names get there through cadLayerName, labels by being split into lines
    // and passed through textValue.
    DxfText& pair(int code, const QString& value)
    {
        _out += QString::number(code) + QLatin1Char('\n') + value + QLatin1Char('\n');
        return *this;
    }
    DxfText& pair(int code, const char* value) { return pair(code, QLatin1String(value)); }
    DxfText& num(int code, double value) { return pair(code, archNum(value)); }
    // x, y negated and z 0 under the codes 10 + k, 20 + k and 30 + k.
    DxfText& point(int k, QPointF p) { return num(10 + k, p.x()).num(20 + k, -p.y()).pair(30 + k, "0"); }

private:
    // The string is borrowed and has to outlive the writer. Two writers may append to the same
    // string in turn, as buildArchDxf does with its own and the one inside EntityWriter.
    QString& _out;
};

// Letters, digits, "_", "-" and the common CJK ideographs stay; every other code unit is "_".
QString cadLayerName(const QString& name)
{
    // Different names can end up equal: "A B" and "A_B" both become "A_B".
    QString out = name;
    for (QChar& c : out) {
        const char16_t u = c.unicode();
        const bool ascii = (u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z')
            || u == u'_' || u == u'-';
        const bool kept = ascii || (u >= 0x4E00 && u <= 0x9FA5);
        if (!kept)
            c = QLatin1Char('_');
    }
    return out.isEmpty() ? QStringLiteral("LAYER") : out;
}

// The reference colour with the smallest squared distance in red, green and blue wins; alpha is
// not read. Pure red 0xFF0000 is nearest to 0xFF8A5C, at 0 + 138² + 92² = 27508, and so gets index
// 30.
int colorIndex(Argb color)
{
    static constexpr struct {
        Argb rgb;
        int index;
    } refs[] = { { 0x4CC9F0, 4 }, { 0x34D399, 3 }, { 0xFFD166, 2 }, { 0xFF8A5C, 30 }, { 0xF472B6, 6 },
        { 0xA78BFA, 200 }, { 0x38BDF8, 5 }, { 0x94A3B8, 8 }, { 0x7C8DA6, 8 } };
    const auto channel = [](Argb c, int shift) { return int((c >> shift) & 0xff); };
    int best = 0;
    // A negative distance means that nothing has been compared yet, so the first reference is
    // taken whatever its distance.
    long bestDistance = -1;
    for (const auto& ref : refs) {
        long d = 0;
        for (const int shift : { 16, 8, 0 }) {
            const long diff = channel(color, shift) - channel(ref.rgb, shift);
            d += diff * diff;
        }
        // The strict comparison lets the earlier reference win a tie.
        if (bestDistance < 0 || d < bestDistance)
            bestDistance = d, best = ref.index;
    }
    return best;
}

// A line of text as a TEXT value holds: a tab or a carriage return becomes a blank, every other
// control character is dropped, as the SVG drops them.
QString textValue(const QString& line)
{
    QString out;
    out.reserve(line.size());
    for (const QChar c : line) {
        if (c == QLatin1Char('\t') || c == QLatin1Char('\r'))
            out += QLatin1Char(' ');
        else if (c.category() != QChar::Other_Control)
            out += c;
    }
    return out;
}

// Writes whole entities for the items of one document. The document and the output string are both
// held by reference and must outlive the writer.
class EntityWriter {
public:
    EntityWriter(const ArchDoc& doc, QString& out)
        : _doc(doc)
        , _dxf(out)
    {
    }

    // Uses the same cleaning as the layer table, so that an entity names its layer exactly as the
    // table spells it.
    QString layerOf(const QString& layerId) const { return cadLayerName(_doc.layerById(layerId).name); }

    void polyline(const QString& layer, const QList<QPointF>& pts, bool closed)
    {
        if (pts.size() < 2)
            return;
        // Code 66 announces that vertices follow, which makes the closing SEQEND necessary; bit 1
        // of code 70 joins the last vertex to the first.
        _dxf.pair(0, "POLYLINE").pair(8, layer).pair(66, "1").pair(70, closed ? "1" : "0");
        for (const QPointF& p : pts)
            _dxf.pair(0, "VERTEX").pair(8, layer).point(0, p);
        _dxf.pair(0, "SEQEND").pair(8, layer);
    }

    void line(const QString& layer, QPointF a, QPointF b)
    {
        _dxf.pair(0, "LINE").pair(8, layer).point(0, a).point(1, b);
    }

    void circle(const QString& layer, QPointF centre, double radius)
    {
        _dxf.pair(0, "CIRCLE").pair(8, layer).point(0, centre).num(40, radius);
    }

    // A filled triangle of length 11 and half width 5.5 whose tip is `to`.
    void solidArrow(const QString& layer, QPointF from, QPointF to)
    {
        const double len = QLineF(from, to).length();
        // A segment this short gives no usable direction, and a zero length would divide by zero
        // below.
        if (len < 1)
            return;
        // u points along the segment and m across it. From (0, 0) to (20, 0) they are (1, 0) and
        // (0, 1), so the back corners are (9, 5.5) and (9, -5.5).
        const QPointF u = (to - from) / len, m(-u.y(), u.x());
        const QPointF c2 = to - 11 * u - 5.5 * m;
        // SOLID takes four corners; giving the third one twice makes it a triangle.
        _dxf.pair(0, "SOLID")
            .pair(8, layer)
            .point(0, to)
            .point(1, to - 11 * u + 5.5 * m)
            .point(2, c2)
            .point(3, c2);
    }

    // One TEXT per line, centred on the anchor as a block with 1.25 times the height between lines.
    void text(const QString& layer, const QString& text, QPointF anchor, double height)
    {
        const QStringList lines = text.split(QLatin1Char('\n'));
        // Half of the block's extent lies above the anchor. Three lines of height 10 around y =
        // 100 start at 100 - 2 * 12.5 / 2 = 87.5 and follow at 100 and 112.5.
        const double top = anchor.y() - (lines.size() - 1) * 1.25 * height / 2;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QPointF at(anchor.x(), top + i * 1.25 * height);
            _dxf.pair(0, "TEXT").pair(8, layer).point(0, at).num(40, height).pair(1, textValue(lines[i]));
            // 72 = 1 centres the text horizontally and 73 = 2 vertically. With such an alignment
            // the second point, codes 11 to 31, is the one that places the text, so it has to be
            // written too.
            _dxf.pair(72, "1").pair(73, "2").point(1, at);
        }
    }

    // Every contour into one polyline, sampled as samples() says.
    void samplePath(const QString& layer, const QPainterPath& path, bool closed)
    {
        QList<QPointF> pts;
        for (const QPolygonF& contour : path.toSubpathPolygons())
            pts.append(samples(PathMeasure(contour), 4));
        polyline(layer, dropClosingPoint(pts), closed);
    }

    // Every contour its own polyline, closed when the contour is.
    void samplePathEach(const QString& layer, const QPainterPath& path)
    {
        // The closed flag is read from the contour itself, since dropClosingPoint may already have
        // removed the repeated end point from the samples. Two points never count as closed.
        for (const QPolygonF& contour : path.toSubpathPolygons())
            polyline(layer, dropClosingPoint(samples(PathMeasure(contour), 2)),
                contour.size() > 2 && contour.isClosed());
    }

    // Writes the outline first and then the label, if there is one. A text shape has no outline
    // and consists of its label alone.
    void shape(const ArchShape& s)
    {
        const QString layer = layerOf(s.layerId);
        const QRectF& r = s.rect;
        switch (s.type) {
        case ArchShapeType::rect:
        case ArchShapeType::mechanism:
            polyline(layer, { r.topLeft(), r.topRight(), r.bottomRight(), r.bottomLeft() }, true);
            break;
        case ArchShapeType::circle:
            circle(layer, r.center(), r.width() / 2);
            break;
        case ArchShapeType::text:
            break;
        case ArchShapeType::line: {
            const QPointF a = s.a.value_or(r.topLeft()), b = s.b.value_or(r.bottomRight());
            line(layer, a, b);
            if (s.arrow)
                solidArrow(layer, a, b);
            break;
        }
        case ArchShapeType::polyline:
            polyline(layer, s.pts, false);
            break;
        case ArchShapeType::curve:
            samplePath(layer, archSplinePath(s.pts), false);
            break;
        case ArchShapeType::symbol: {
            // A symbol without an id, or with one the cache does not find, falls back to the
            // general outline of the shape.
            const LibSymbol* symbol = s.symbolId.isEmpty() ? nullptr : SymbolCache::byId(s.symbolId);
            samplePathEach(layer, symbol ? buildSymbolPath(*symbol, r) : archShapePath(s));
            break;
        }
        default: // the other outlines, the IT icons reduced to theirs
            samplePath(layer, archShapePath(s), true);
        }
        if (s.text.isEmpty())
            return;
        // A text shape scales its letters with its rectangle: a height of 50 gives 36, and the
        // result stays between 10 and 120. Labels of other shapes have the fixed height 12.5.
        const bool isText = s.type == ArchShapeType::text;
        const QPointF anchor
            = s.type == ArchShapeType::cloud ? r.center() + QPointF(0, 0.12 * r.height()) : r.center();
        text(layer, s.text, anchor, isText ? qBound(10.0, 0.72 * r.height(), 120.0) : 12.5);
    }

    void connector(const ArchConnector& c, const ArchConnGeometry& g)
    {
        const QString layer = layerOf(c.layerId);
        polyline(layer, g.points, false);
        // The head follows the last segment of the route, so it points the way the line arrives.
        if (g.points.size() >= 2)
            solidArrow(layer, g.points[g.points.size() - 2], g.end());
        if (!c.label.isEmpty())
            text(layer, c.label, g.labelPoint, 10.5);
    }

private:
    // A sample every 6 units, and no more than `maxSamples` along one contour however long it is.
    static QList<QPointF> samples(const PathMeasure& contour, int minimum)
    {
        constexpr int maxSamples = 4096;
        const double len = contour.length();
        const double wanted = std::ceil(len / 6);
        // The negated comparison also sends a length that is not a number to the minimum, and the
        // upper limit is applied before the conversion to int. A length of 100 gives 17 steps and
        // 18 points about 5.88 apart; a length of 10 with minimum 4 gives 5 points 2.5 apart.
        const int count = !(wanted > minimum) ? minimum : wanted < maxSamples ? int(wanted) : maxSamples;
        QList<QPointF> pts;
        pts.reserve(count + 1);
        for (int i = 0; i <= count; ++i)
            pts.append(contour.pointAt(i * len / count));
        return pts;
    }

    static QList<QPointF> dropClosingPoint(QList<QPointF> pts)
    {
        // A closed polyline draws its last edge by the flag, so a repeated first point would add
        // an edge of no length.
        if (pts.size() >= 2 && QLineF(pts.first(), pts.last()).length() < 0.5)
            pts.removeLast();
        return pts;
    }

    const ArchDoc& _doc;
    DxfText _dxf;
};

bool isAscii(const QString& text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
}

// GBK bytes; a character GBK lacks as "\U+XXXX" for each of its UTF-16 code units.
QByteArray toGbk(const QString& text)
{
    QStringEncoder gbk("GBK", QStringConverter::Flag::Stateless);
    // The copying below does not check bounds and relies on this factor of 7. A longer replacement
    // form would need a larger one.
    QByteArray out(text.size() * 7, Qt::Uninitialized); // "\U+XXXX" is the longest a unit becomes
    char* w = out.data();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.unicode() < 0x80) {
            *w++ = char(c.unicode());
            continue;
        }
        // A surrogate pair is taken as one character, so that both halves are escaped together:
        // U+1F600 becomes "\U+D83D\U+DE00". A lone surrogate is escaped on its own.
        const qsizetype units
            = c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2 : 1;
        const QStringView one = QStringView(text).mid(i, units);
        QByteArray bytes;
        // When Qt offers no GBK encoder, bytes stays empty and each character outside ASCII is
        // escaped instead.
        if (gbk.isValid() && !c.isSurrogate()) {
            gbk.resetState();
            bytes = gbk.encode(one);
            if (gbk.hasError())
                bytes.clear();
        }
        if (bytes.isEmpty())
            for (const QChar unit : one)
                bytes += QStringLiteral("\\U+%1")
                             .arg(unit.unicode(), 4, 16, QLatin1Char('0'))
                             .toUpper()
                             .toLatin1();
        w = std::copy(bytes.cbegin(), bytes.cend(), w);
        i += units - 1;
    }
    out.truncate(w - out.data());
    return out;
}

} // namespace

QByteArray buildArchDxf(const ArchDocPtr& docPtr)
{
    const ArchDocPtr doc = docPtr ? docPtr : ArchDoc::empty();
    QString body;
    body.reserve(1024 + 600 * (doc->shapes.size() + doc->connectors.size()));
    DxfText dxf(body);
    dxf.pair(0, "SECTION").pair(2, "TABLES").pair(0, "TABLE").pair(2, "LAYER");
    // The table lists hidden layers as well; visibility decides only which entities are written.
    dxf.pair(70, QString::number(doc->layers.size()));
    for (const ArchLayer& layer : doc->layers) {
        dxf.pair(0, "LAYER").pair(2, cadLayerName(layer.name)).pair(70, "0");
        dxf.pair(62, QString::number(colorIndex(layer.color))).pair(6, "CONTINUOUS");
    }
    dxf.pair(0, "ENDTAB").pair(0, "ENDSEC");

    dxf.pair(0, "SECTION").pair(2, "ENTITIES");
    EntityWriter entities(*doc, body);
    // The list runs parallel to doc->connectors, hidden ones included, so the index i has to be
    // that of the document and not a count of visible connectors.
    const QList<ArchConnGeometry> geometries = archConnectorGeometries(doc);
    for (qsizetype i = 0; i < doc->connectors.size(); ++i)
        if (doc->isLayerVisible(doc->connectors[i].layerId))
            entities.connector(doc->connectors[i], geometries[i]);
    for (const ArchShape& s : doc->shapes)
        if (doc->isLayerVisible(s.layerId))
            entities.shape(s);
    for (const ArchStroke& s : doc->strokes)
        if (doc->isLayerVisible(s.layerId))
            entities.polyline(entities.layerOf(s.layerId), s.pts, false);
    dxf.pair(0, "ENDSEC").pair(0, "EOF");

    // Release 12 has no Unicode: text outside ASCII goes out in the Simplified Chinese code page.
    const bool ascii = isAscii(body);
    QString header;
    DxfText head(header);
    head.pair(0, "SECTION").pair(2, "HEADER").pair(9, "$ACADVER").pair(1, "AC1009");
    if (!ascii)
        head.pair(9, "$DWGCODEPAGE").pair(3, "ANSI_936");
    head.pair(0, "ENDSEC");
    // GBK leaves ASCII bytes as they are, so the group codes and keywords read the same in both
    // forms.
    return ascii ? header.toLatin1() + body.toLatin1() : toGbk(header) + toGbk(body);
}

} // namespace kvq
