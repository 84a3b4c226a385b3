/*
 * Copies, saves and reads the structure document. copyWith() leaves its original untouched, since
 * documents are handed round as shared pointers to const. encode() writes the tree that toJson()
 * builds, and decode() parses text for fromJson(), so both directions must agree on keys. toJson()
 * leaves some empty parts out, which works because the reader then keeps the value the struct
 * starts with. The last two functions turn stored values into display text.
 */
#include "modules/structure/domain/structure_doc.h"

#include "modules/structure/domain/structure_geometry.h"
#include "text/number_format.h"

#include <cmath>
#include <limits>

namespace kvq {

namespace {

constexpr const char* kSchema = "kvq.structure/2";

// Writes x and y side by side, so (1, 2), (3, 4) becomes [1, 2, 3, 4]; readPoints() pairs them
// again by this order.
Json flatPoints(const QList<QPointF>& points)
{
    Json a = Json::array();
    for (const QPointF& p : points) {
        a.push_back(p.x());
        a.push_back(p.y());
    }
    return a;
}

// Pairs from the start while two elements remain; a trailing odd element is ignored.
QList<QPointF> readPoints(const Json& object, std::string_view key)
{
    QList<QPointF> out;
    const Json* a = jsonread::array(object, key);
    if (!a)
        return out;
    // The test adds to i instead of subtracting from the size, which is unsigned and would wrap
    // round for an empty array.
    for (size_t i = 0; i + 1 < a->size(); i += 2)
        out.append({ jsonread::requireReal((*a)[i], key), jsonread::requireReal((*a)[i + 1], key) });
    return out;
}

// A fit error that could not be measured (infinite, or not a number) is written as null, which
// the reader takes back as infinity: JSON has no number for it.
Json errorJson(double v)
{
    return std::isfinite(v) ? Json(v) : Json(nullptr);
}

double readError(const Json& fit, std::string_view key)
{
    // Null is looked for in the raw object first, so an explicit null gives infinity while a
    // missing key gives 0.
    const auto it = fit.find(key);
    if (it != fit.end() && it->is_null())
        return std::numeric_limits<double>::infinity();
    return jsonread::real(fit, key, 0);
}

qint64 readMillis(const Json& object, std::string_view key)
{
    const Json* v = jsonread::field(object, key);
    if (!v)
        return 0;
    // Must come before the is_number_integer() test, which is true for unsigned values as well. A
    // number above the qint64 range is held at its maximum: 9223372036854775808 becomes
    // 9223372036854775807 instead of turning negative.
    if (v->is_number_unsigned())
        return static_cast<qint64>(
            std::min<std::uint64_t>(v->get<std::uint64_t>(), std::numeric_limits<qint64>::max()));
    if (v->is_number_integer())
        return v->get<std::int64_t>();
    return clampedInt64Part(jsonread::requireReal(*v, key));
}

// Keys are point indices as decimal text. A key that is no int, or a value that is no string, is
// skipped without failing the document. Two spellings of one index, such as "1" and "01", end as
// one entry, because with() replaces the id.
StructureAttachments readAttachments(const Json& object)
{
    StructureAttachments out;
    const Json* attach = jsonread::object(object, "attach");
    if (!attach)
        return out;
    for (auto it = attach->begin(); it != attach->end(); ++it) {
        bool ok = false;
        const int index = QString::fromStdString(it.key()).toInt(&ok);
        if (ok && it.value().is_string())
            out = out.with(index, jsonToQString(it.value()));
    }
    return out;
}

// A missing mechanism becomes the empty document, not a null pointer: hasDraft(), hasResult() and
// operator== dereference it without a check.
LinkageDocPtr readMechanism(const Json& object, std::string_view key)
{
    const Json* m = jsonread::object(object, key);
    return m ? LinkageDoc::fromJson(*m) : LinkageDoc::empty();
}

} // namespace

Json StructureIssue::toJson() const
{
    Json o = Json::object();
    o["code"] = qstringToJson(code);
    o["level"] = linkEnumName(level).toStdString();
    o["message"] = qstringToJson(message);
    if (!suggestion.isEmpty())
        o["suggestion"] = qstringToJson(suggestion);
    return o;
}

StructureIssue StructureIssue::fromJson(const Json& object)
{
    jsonread::requireObject(object, "issues");
    StructureIssue issue;
    issue.code = jsonread::text(object, "code", QStringLiteral("UNKNOWN"));
    // A missing, non-text or unknown level falls back to warning, so an unfamiliar name does not
    // make the whole document unreadable.
    if (const Json* level = jsonread::field(object, "level"); level && level->is_string())
        issue.level = linkEnumFromName<StructureIssueLevel>(jsonToQString(*level))
                          .value_or(StructureIssueLevel::warning);
    issue.message = jsonread::text(object, "message", {});
    issue.suggestion = jsonread::text(object, "suggestion", {});
    return issue;
}

std::optional<QString> StructureAttachments::value(int index) const
{
    // The first match is the only one, since with() keeps one entry per index.
    for (const Entry& e : _entries)
        if (e.first == index)
            return e.second;
    return std::nullopt;
}

StructureAttachments StructureAttachments::with(int index, const QString& pointId) const
{
    // Works on a copy, so the object it is called on keeps its entries. With 0→A and 3→B, with(3,
    // C) gives 0→A, 3→C.
    StructureAttachments out = *this;
    for (Entry& e : out._entries) {
        if (e.first == index) {
            e.second = pointId;
            return out;
        }
    }
    out._entries.append({ index, pointId });
    return out;
}

StructureDocPtr StructureDoc::copyWith(const Changes& c) const
{
    // Starts from a full copy, so a field not named in the changes keeps its value. Nothing is
    // derived anew: a new trajectory leaves the fitted one, the errors and the issues as they were
    // unless the caller passes them too.
    auto d = std::make_shared<StructureDoc>(*this);
    if (c.trajectory)
        d->trajectory = *c.trajectory;
    if (c.shape)
        d->shape = c.shape;
    // An unset optional already means "leave as it is", so removal needs its own flag. The reset
    // has to follow the assignment above for the flag to win.
    if (c.clearShape)
        d->shape.reset();
    if (c.fittedTrajectory)
        d->fittedTrajectory = *c.fittedTrajectory;
    if (c.sourcePointId)
        d->sourcePointId = c.sourcePointId;
    if (c.clearSource)
        d->sourcePointId.reset();
    // A pointer given here must not be null, as it is stored unchecked and dereferenced later by
    // hasResult() and hasDraft().
    d->mechanism = c.mechanism.value_or(mechanism);
    d->draft = c.draft.value_or(draft);
    d->inputMode = c.inputMode.value_or(inputMode);
    d->reasonMode = c.reasonMode.value_or(reasonMode);
    if (c.trajectoryAttach)
        d->trajectoryAttach = *c.trajectoryAttach;
    d->templateId = c.templateId.value_or(templateId);
    d->confidence = c.confidence.value_or(confidence);
    d->rmsError = c.rmsError.value_or(rmsError);
    d->maxError = c.maxError.value_or(maxError);
    d->aiModel = c.aiModel.value_or(aiModel);
    d->aiReason = c.aiReason.value_or(aiReason);
    if (c.issues)
        d->issues = *c.issues;
    d->generatedAt = c.generatedAt.value_or(generatedAt);
    d->zoom = c.zoom.value_or(zoom);
    d->panX = c.panX.value_or(panX);
    d->panY = c.panY.value_or(panY);
    return d;
}

StructureDocPtr StructureDoc::empty()
{
    // Built once on first use; callers can share the one instance because it is const.
    static const StructureDocPtr doc = std::make_shared<const StructureDoc>();
    return doc;
}

QRectF StructureDoc::trajectoryBounds() const
{
    return structureBounds(trajectory, QRectF(0, 0, 100, 100));
}

Json StructureDoc::toJson() const
{
    Json o = Json::object();
    o["schema"] = kSchema;
    o["trajectory"] = flatPoints(trajectory);
    if (shape)
        o["shape"] = shape->toJson();
    if (!fittedTrajectory.isEmpty())
        o["fitted"] = flatPoints(fittedTrajectory);
    if (sourcePointId)
        o["sourcePoint"] = qstringToJson(*sourcePointId);
    // The result counts by its bars, the draft by its points: a draft of a single point is saved,
    // a mechanism with points but no bars is left out.
    if (hasResult())
        o["mechanism"] = mechanism->toJson();
    if (hasDraft())
        o["draft"] = draft->toJson();
    o["input"] = linkEnumName(inputMode).toStdString();
    o["reason"] = linkEnumName(reasonMode).toStdString();
    // JSON object keys are text, so point 3 hanging on "B" is written as {"3": "B"}.
    if (!trajectoryAttach.isEmpty()) {
        Json attach = Json::object();
        for (const auto& [index, pointId] : trajectoryAttach.entries())
            attach[std::to_string(index)] = qstringToJson(pointId);
        o["attach"] = std::move(attach);
    }
    o["template"] = qstringToJson(templateId);
    o["confidence"] = confidence;
    o["fit"] = Json { { "rms", errorJson(rmsError) }, { "max", errorJson(maxError) } };
    o["ai"] = Json { { "model", qstringToJson(aiModel) }, { "reason", qstringToJson(aiReason) } };
    Json list = Json::array();
    for (const StructureIssue& issue : issues)
        list.push_back(issue.toJson());
    o["issues"] = std::move(list);
    o["generatedAt"] = generatedAt;
    o["view"] = Json { { "zoom", zoom }, { "pan", Json::array({ panX, panY }) } };
    return o;
}

QByteArray StructureDoc::encode() const
{
    return writeJson(toJson(), JsonStyle::Indented);
}

StructureDocPtr StructureDoc::fromJson(const Json& object)
{
    jsonread::requireObject(object, "structure");
    auto d = std::make_shared<StructureDoc>();
    d->trajectory = readPoints(object, "trajectory");
    if (const Json* shape = jsonread::object(object, "shape"))
        d->shape = StructureTrajectoryShape::fromJson(*shape);
    d->fittedTrajectory = readPoints(object, "fitted");
    // The key is tested first so that a document without a source point keeps an unset optional,
    // not an empty id.
    if (jsonread::field(object, "sourcePoint"))
        d->sourcePointId = jsonread::text(object, "sourcePoint", {});
    d->mechanism = readMechanism(object, "mechanism");
    d->draft = readMechanism(object, "draft");
    // Only the name that differs from the struct's default is compared, here and for the reason
    // mode below. Other text leaves trajectory and refine in place, so changing a default in the
    // struct means changing these tests.
    if (jsonread::text(object, "input", {}) == u"mechanism")
        d->inputMode = StructureInputMode::mechanism;
    if (jsonread::text(object, "reason", {}) == u"free")
        d->reasonMode = StructureReasonMode::free;
    d->trajectoryAttach = readAttachments(object);
    d->templateId = jsonread::text(object, "template", {});
    d->confidence = jsonread::real(object, "confidence", 0);
    if (const Json* fit = jsonread::object(object, "fit")) {
        d->rmsError = readError(*fit, "rms");
        d->maxError = readError(*fit, "max");
    }
    if (const Json* ai = jsonread::object(object, "ai")) {
        d->aiModel = jsonread::text(*ai, "model", {});
        d->aiReason = jsonread::text(*ai, "reason", {});
    }
    if (const Json* issues = jsonread::array(object, "issues"))
        for (const Json& issue : *issues)
            d->issues.append(StructureIssue::fromJson(issue));
    d->generatedAt = readMillis(object, "generatedAt");
    if (const Json* view = jsonread::object(object, "view")) {
        d->zoom = jsonread::real(*view, "zoom", 1);
        if (const Json* pan = jsonread::array(*view, "pan")) {
            // A short array or a null element counts as 0, so [5] gives panX 5 and panY 0; an
            // element of another kind must be a number.
            const auto element = [&](size_t i) {
                return i < pan->size() && !(*pan)[i].is_null() ? jsonread::requireReal((*pan)[i], "pan")
                                                               : 0.0;
            };
            d->panX = element(0);
            d->panY = element(1);
        }
    }
    return d;
}

StructureDocPtr StructureDoc::decode(const QByteArray& utf8)
{
    return fromJson(parseJson(utf8));
}

bool StructureDoc::operator==(const StructureDoc& o) const
{
    // Mechanism and draft are compared by content, so separately loaded documents can be equal.
    // Points use QPointF's tolerant comparison, while the errors and view values must match
    // exactly; two infinite errors are equal. The list is kept by hand: a field added to the
    // struct must be added here, or changes to it go unnoticed.
    return trajectory == o.trajectory && shape == o.shape && fittedTrajectory == o.fittedTrajectory
        && sourcePointId == o.sourcePointId && *mechanism == *o.mechanism && *draft == *o.draft
        && inputMode == o.inputMode && reasonMode == o.reasonMode && trajectoryAttach == o.trajectoryAttach
        && templateId == o.templateId && confidence == o.confidence && rmsError == o.rmsError
        && maxError == o.maxError && aiModel == o.aiModel && aiReason == o.aiReason && issues == o.issues
        && generatedAt == o.generatedAt && zoom == o.zoom && panX == o.panX && panY == o.panY;
}

QString structureMeasureText(double value, int decimals)
{
    return std::isfinite(value) ? formatFixed(value, decimals) : QStringLiteral("—");
}

QString structureTemplateLabel(const QString& templateId)
{
    // Ids match exactly, including case: "fourbar" does not find "fourBar".
    static const QList<QPair<QString, QString>> labels = {
        { QStringLiteral("fourBar"), QStringLiteral("四杆机构（连杆点轨迹）") },
        { QStringLiteral("sliderCrank"), QStringLiteral("曲柄滑块（滑块轨迹）") },
        { QStringLiteral("doubleCrank"), QStringLiteral("双曲柄 / 平行四边形") },
        { QStringLiteral("camFollower"), QStringLiteral("凸轮 + 从动件") },
        { QStringLiteral("cylinder"), QStringLiteral("气缸 / 电动推杆") },
        { QStringLiteral("damperAssist"), QStringLiteral("四杆 + 阻尼器") },
        { QStringLiteral("gearTrain"), QStringLiteral("齿轮传动组") },
        { QStringLiteral("custom"), QStringLiteral("AI 自定义机构") },
    };
    for (const auto& [id, label] : labels)
        if (id == templateId)
            return label;
    return QStringLiteral("未识别");
}

} // namespace kvq
