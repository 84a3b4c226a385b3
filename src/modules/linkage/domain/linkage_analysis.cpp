#include "modules/linkage/domain/linkage_analysis.h"

#include "modules/linkage/domain/linkage_drive.h"
#include "modules/linkage/domain/linkage_mass.h"
#include "text/number_format.h"

#include <QLineF>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace kvq {

std::pair<double, double> LinkageSeries::range() const
{
    if (points.isEmpty())
        return { 0, 1 };
    double lo = points.first().y();
    double hi = lo;
    for (const QPointF& p : points) {
        lo = std::min(lo, p.y());
        hi = std::max(hi, p.y());
    }
    if (hi - lo < 1e-9)
        return { lo - 1, hi + 1 };
    return { lo, hi };
}

QList<LinkageSnapshot> sampleLinkage(
    const LinkageDocPtr& doc, double endSeconds, double fps, double startSeconds, int iterations)
{
    // An end that is not a number gives an empty window; a window too long for the frame cap is
    // cut short, so an endless request cannot hold millions of documents.
    const double start = std::isfinite(startSeconds) ? std::max(0.0, startSeconds) : 0.0;
    const double rate = std::isnan(fps) ? 1.0 : std::clamp(fps, 1.0, 120.0);
    const double end = std::isnan(endSeconds)
        ? start
        : std::clamp(endSeconds, start, start + maxLinkageSampleFrames / rate);
    const int count
        = std::max(1, clampedIntPart(std::round(rate * (end - start)), 0, maxLinkageSampleFrames));
    const double stepMs = (end - start) * 1000 / count;

    QList<LinkageSnapshot> out;
    out.reserve(count + 1);
    LinkageDocPtr input = doc->copyWith({ .trails = LinkTrails(), .timeMs = start * 1000 });
    for (int k = 0; k <= count; ++k) {
        const LinkageDocPtr solved = solveLinkageAtTime(input, iterations, input->timeMs);
        out.append({ start + k * stepMs / 1000, solved });
        input = solved->copyWith({ .timeMs = solved->timeMs + stepMs });
    }
    return out;
}

namespace {

// Twelve colours that thin curves on either theme's chart keep apart (at least about 30 apart in
// CIE L*a*b*), the module's six first.
constexpr Argb palette[] = { 0xff4cc9f0, 0xff34d399, 0xffffd166, 0xffff8a5c, 0xfff472b6, 0xffa78bfa,
    0xff84cc16, 0xff78716c, 0xffc026d3, 0xffe11d48, 0xff0d9488, 0xfffda4af };

Argb paletteColor(qsizetype slot)
{
    return palette[slot % qsizetype(std::size(palette))];
}

// An element's place in the document the motion starts from, so that its curves keep their colours
// whatever else is measured; ids the document lacks come after its elements, in the order given.
template <class T>
qsizetype elementSlot(const QList<T>& elements, const QStringList& measured, const QString& id)
{
    const auto found = std::find_if(elements.begin(), elements.end(), [&](const T& e) { return e.id == id; });
    return found != elements.end() ? found - elements.begin() : elements.size() + measured.indexOf(id);
}

using Accelerations = QList<QPointF>; // per snapshot, mm/s²

// Second differences of a point's position, the zero vector where they cannot be formed.
Accelerations pointAccelerations(const QList<LinkageSnapshot>& snaps, const QString& pointId)
{
    const qsizetype n = snaps.size();
    Accelerations out(n);
    if (n <= 2)
        return out;
    for (qsizetype k = 1; k < n - 1; ++k) {
        const LinkPoint* prev = snaps[k - 1].doc->pointById(pointId);
        const LinkPoint* cur = snaps[k].doc->pointById(pointId);
        const LinkPoint* next = snaps[k + 1].doc->pointById(pointId);
        if (!prev || !cur || !next)
            continue;
        double d = snaps[k + 1].time - snaps[k].time;
        if (std::fabs(d) < 0.000001)
            d = 0.001;
        out[k] = (next->pos() - 2 * cur->pos() + prev->pos()) / (d * d) * snaps[k].doc->mmPerUnit;
    }
    return out;
}

enum class Value { x, y, angle, force };

QList<double> valuesFor(const QList<LinkageSnapshot>& snaps, const QString& id, Value value,
    const Accelerations& accelerations = {})
{
    QList<double> out;
    out.reserve(snaps.size());
    for (qsizetype k = 0; k < snaps.size(); ++k) {
        const LinkageDoc& doc = *snaps[k].doc;
        double v = 0;
        if (value == Value::angle) {
            const LinkBar* bar = doc.barById(id);
            const LinkPoint* a = bar ? doc.pointById(bar->a) : nullptr;
            const LinkPoint* b = bar ? doc.pointById(bar->b) : nullptr;
            if (a && b)
                v = std::atan2(b->y - a->y, b->x - a->x) * 180 / std::numbers::pi;
        } else if (value == Value::force) {
            const QPointF f = linkageJointReaction(doc, id, { { id, accelerations.value(k) } });
            v = std::hypot(f.x(), f.y());
        } else if (const LinkPoint* p = doc.pointById(id)) {
            v = (value == Value::x ? p->x : p->y) * doc.mmPerUnit;
        }
        out.append(v);
    }
    return out;
}

QList<double> derivative(const QList<double>& v, const QList<double>& t, LinkMeasureKind kind)
{
    const qsizetype n = v.size();
    QList<double> out(n, 0.0);
    if (n <= 2)
        return out;
    if (kind == LinkMeasureKind::velocity) {
        for (qsizetype k = 0; k < n; ++k) {
            const qsizetype a = std::max<qsizetype>(0, k - 1);
            const qsizetype b = std::min(n - 1, k + 1);
            const double dt = t[b] - t[a];
            out[k] = std::fabs(dt) < 1e-9 ? 0 : (v[b] - v[a]) / dt;
        }
        return out;
    }
    for (qsizetype k = 1; k < n - 1; ++k) {
        double h = t[k + 1] - t[k];
        if (!(h > 0))
            h = 0.001;
        out[k] = (v[k + 1] - 2 * v[k] + v[k - 1]) / (h * h);
    }
    // The ends have no central difference: they repeat their inner neighbour.
    out[0] = out[1];
    out[n - 1] = out[n - 2];
    return out;
}

class SeriesBuilder {
public:
    explicit SeriesBuilder(const QList<LinkageSnapshot>& snaps)
    {
        for (const LinkageSnapshot& s : snaps)
            _times.append(s.time);
    }

    void make(const QString& valueKey, const QString& label, const QString& unit, Argb color,
        LinkMeasureKind kind, const QList<double>& values)
    {
        if (values.isEmpty())
            return;
        LinkageSeries s;
        s.id = valueKey
            + (kind == LinkMeasureKind::displacement ? QStringLiteral("#d")
                    : kind == LinkMeasureKind::force ? QStringLiteral("#force")
                                                     : u'#' + linkEnumName(kind));
        s.label = label;
        s.unit = unit;
        s.color = color;
        s.kind = kind;
        const bool derived = kind == LinkMeasureKind::velocity || kind == LinkMeasureKind::acceleration;
        const QList<double> ys = derived ? derivative(values, _times, kind) : values;
        for (qsizetype k = 0; k < ys.size(); ++k)
            s.points.append({ _times[k], ys[k] });
        out.append(s);
    }

    QList<LinkageSeries> out;

private:
    QList<double> _times;
};

// Label suffix and unit of a point's x/y series, and of a bar's angle series, per kind.
struct KindText {
    const char16_t* pointSuffix;
    const char16_t* pointUnit;
    const char16_t* barSuffix;
    const char16_t* barUnit;
};

KindText kindText(LinkMeasureKind kind)
{
    switch (kind) {
    case LinkMeasureKind::velocity:
        return { u" 速度", u"mm/s", u" 角速度", u"°/s" };
    case LinkMeasureKind::acceleration:
        return { u" 加速度", u"mm/s²", u" 角加速度", u"°/s²" };
    default:
        return { u"", u"mm", u" 角度", u"°" };
    }
}

} // namespace

QList<LinkageSeries> buildLinkageSeries(const QList<LinkageSnapshot>& snapshots, const QStringList& barIds,
    const QList<LinkMeasureKind>& kinds, const QStringList& pointIds)
{
    if (snapshots.isEmpty())
        return {};
    SeriesBuilder b(snapshots);
    const LinkageDoc& first = *snapshots.first().doc;
    // A point's X and Y take two neighbouring colours, its reaction (a chart of its own) one; a bar's
    // angles one.
    for (const QString& pid : pointIds) {
        const qsizetype slot = elementSlot(first.points, pointIds, pid);
        const Argb xColor = paletteColor(2 * slot);
        const Argb yColor = paletteColor(2 * slot + 1);
        for (LinkMeasureKind kind : kinds) {
            if (kind == LinkMeasureKind::force) {
                const QList<double> forces
                    = valuesFor(snapshots, pid, Value::force, pointAccelerations(snapshots, pid));
                b.make(pid + QStringLiteral("#force"), pid + QStringLiteral(" 支反力"), QStringLiteral("N"),
                    paletteColor(slot), kind, forces);
                continue;
            }
            const KindText text = kindText(kind);
            b.make(pid + QStringLiteral("#x"),
                pid + QStringLiteral(" X") + QString::fromUtf16(text.pointSuffix),
                QString::fromUtf16(text.pointUnit), xColor, kind, valuesFor(snapshots, pid, Value::x));
            b.make(pid + QStringLiteral("#y"),
                pid + QStringLiteral(" Y") + QString::fromUtf16(text.pointSuffix),
                QString::fromUtf16(text.pointUnit), yColor, kind, valuesFor(snapshots, pid, Value::y));
        }
    }
    for (const QString& bid : barIds) {
        const Argb barColor = paletteColor(elementSlot(first.bars, barIds, bid));
        for (LinkMeasureKind kind : kinds) {
            if (kind == LinkMeasureKind::force)
                continue;
            const KindText text = kindText(kind);
            b.make(bid + QStringLiteral("#angle"), bid + QString::fromUtf16(text.barSuffix),
                QString::fromUtf16(text.barUnit), barColor, kind, valuesFor(snapshots, bid, Value::angle));
        }
    }
    return b.out;
}

namespace {

// RFC 4180: a field holding a comma, a quote or a line break is quoted, its quotes doubled. A text
// that starts like a formula gets a leading "'" first: spreadsheets would run it, and the labels
// carry ids read from files.
QString csvField(const QString& text)
{
    static const QString formulaStarts = QStringLiteral("=+-@\t\r");
    QString cell = !text.isEmpty() && formulaStarts.contains(text.front()) ? u'\'' + text : text;
    if (!cell.contains(u',') && !cell.contains(u'"') && !cell.contains(u'\n') && !cell.contains(u'\r'))
        return cell;
    cell.replace(u'"', QStringLiteral("\"\""));
    return u'"' + cell + u'"';
}

QString csvNumber(double v, int decimals)
{
    if (std::isnan(v))
        return QStringLiteral("NaN");
    if (!std::isfinite(v) || std::fabs(v) >= 1e21)
        return formatShortest(v);
    return formatFixed(v, decimals);
}

} // namespace

QString linkageSeriesCsv(const QList<LinkageSeries>& series)
{
    if (series.isEmpty())
        return QStringLiteral("t\n");
    QString out = QStringLiteral("t(s)");
    for (const LinkageSeries& s : series)
        out += u',' + csvField(s.label + u'(' + s.unit + u')');
    out += u'\n';
    const QList<QPointF>& rows = series.first().points;
    for (qsizetype r = 0; r < rows.size(); ++r) {
        out += csvNumber(rows[r].x(), 4);
        for (const LinkageSeries& s : series)
            out += u',' + (r < s.points.size() ? csvNumber(s.points[r].y(), 6) : QStringLiteral("NaN"));
        out += u'\n';
    }
    return out;
}

} // namespace kvq
