#pragma once

#include "modules/linkage/domain/linkage_records.h"
#include "text/json_io.h"

#include <QHash>
#include <QList>
#include <QRectF>
#include <QSet>
#include <QStringList>
#include <array>
#include <memory>
#include <mutex>
#include <optional>

namespace kvq {

// A set of ids that keeps the order of insertion (it is written in that order).
class LinkIdSet {
public:
    LinkIdSet() = default;
    // Repeated ids keep their first place.
    explicit LinkIdSet(const QStringList& ids);

    bool contains(const QString& id) const { return _set.contains(id); }
    const QStringList& values() const { return _order; }
    qsizetype size() const { return _order.size(); }
    bool isEmpty() const { return _order.isEmpty(); }
    LinkIdSet with(const QString& id) const;
    LinkIdSet without(const QSet<QString>& ids) const;

    bool operator==(const LinkIdSet& o) const { return _order == o._order; }

private:
    QStringList _order;
    QSet<QString> _set;
};

using LinkTrail = QList<QPointF>;

// Motion trails by point id, oldest position first, in the order the trails were started.
class LinkTrails {
public:
    const QStringList& pointIds() const { return _order; }
    bool contains(const QString& pointId) const { return _trails.contains(pointId); }
    LinkTrail value(const QString& pointId) const { return _trails.value(pointId); }
    qsizetype size() const { return _order.size(); }
    bool isEmpty() const { return _order.isEmpty(); }
    // A trail that exists keeps its place; a new one goes last.
    LinkTrails with(const QString& pointId, const LinkTrail& trail) const;
    // The same in place, for building trails before they go into a document.
    void insert(const QString& pointId, const LinkTrail& trail);
    LinkTrails without(const QSet<QString>& pointIds) const;

    bool operator==(const LinkTrails& o) const { return _order == o._order && _trails == o._trails; }

private:
    QStringList _order;
    QHash<QString, LinkTrail> _trails;
};

struct LinkageDoc;
using LinkageDocPtr = std::shared_ptr<const LinkageDoc>;

// Where the first element of each id lies in the lists of a document that no longer changes,
// found for each kind on its first lookup (from any thread). A document is sealed only where it
// is made to be shared as a LinkageDocPtr; a copy starts unsealed, its lists free to change, and
// its lookups scan them.
class LinkIdIndex {
public:
    enum Kind { point, bar, gear, cam, eccentric, line, spring, damper, dimension, kindCount };

    LinkIdIndex() = default;
    LinkIdIndex(const LinkIdIndex&) { }
    LinkIdIndex& operator=(const LinkIdIndex&)
    {
        _slots.reset();
        return *this;
    }
    // Documents compare by their content.
    bool operator==(const LinkIdIndex&) const { return true; }

    void seal() { _slots = std::make_unique<std::array<Slot, kindCount>>(); }
    // The place of the id's first element in the list of that kind, -1 for none; nothing while
    // the document is unsealed.
    template <class T> std::optional<qsizetype> find(Kind kind, const QList<T>& list, const QString& id) const
    {
        if (!_slots)
            return std::nullopt;
        Slot& slot = (*_slots)[kind];
        std::call_once(slot.once, [&] {
            // Backwards, so that the first element of an id is the one kept.
            for (qsizetype i = list.size() - 1; i >= 0; --i)
                slot.at.insert(list[i].id, i);
        });
        return slot.at.value(id, -1);
    }

private:
    struct Slot {
        std::once_flag once;
        QHash<QString, qsizetype> at;
    };
    std::unique_ptr<std::array<Slot, kindCount>> _slots;
};

// A whole planar mechanism with its simulation time, trails, view and physical settings. Held as
// LinkageDocPtr: every operation returns a new document, or the very same pointer where the callers
// tell "nothing changed" by identity. Lookups find the first element of that id: through the index
// in a document made by copyWith or fromJson, else by scanning the list.
struct LinkageDoc {
    QList<LinkPoint> points;
    QList<LinkBar> bars;
    QList<LinkGear> gears;
    QList<LinkMesh> meshes;
    QList<LinkMotor> motors;
    QList<LinkCam> cams;
    QList<LinkEccentric> eccentrics;
    QList<LinkLine> lines;
    QList<LinkSpring> springs;
    QList<LinkDamper> dampers;
    QList<LinkConstraint> constraints;
    QList<LinkDimension> dimensions;
    LinkIdSet hiddenIds;
    LinkTrails trails;
    double timeMs = 0;
    double zoom = 1; // screen pixels per document unit
    double panX = 0; // screen position of the origin, pixels
    double panY = 0;
    bool gridSnap = true;
    double gridSize = 10;
    bool showDimensions = true;
    bool showGrid = true;
    double mmPerUnit = 1;
    bool gravityOn = false;
    double gravity = 9810; // mm/s²
    double gravityAngle = 90; // degrees; 90 points down
    double massPerLength = 0.002; // kg per document unit, for bars of mass 0
    LinkIdIndex idIndex;

    // gridSize, mmPerUnit and massPerLength keep the value the document was built with.
    struct Changes {
        std::optional<QList<LinkPoint>> points {};
        std::optional<QList<LinkBar>> bars {};
        std::optional<QList<LinkGear>> gears {};
        std::optional<QList<LinkMesh>> meshes {};
        std::optional<QList<LinkMotor>> motors {};
        std::optional<QList<LinkCam>> cams {};
        std::optional<QList<LinkEccentric>> eccentrics {};
        std::optional<QList<LinkLine>> lines {};
        std::optional<QList<LinkSpring>> springs {};
        std::optional<QList<LinkDamper>> dampers {};
        std::optional<QList<LinkConstraint>> constraints {};
        std::optional<QList<LinkDimension>> dimensions {};
        std::optional<LinkIdSet> hiddenIds {};
        std::optional<LinkTrails> trails {};
        std::optional<double> timeMs {}, zoom {}, panX {}, panY {};
        std::optional<bool> gridSnap {}, showDimensions {}, showGrid {}, gravityOn {};
        std::optional<double> gravity {}, gravityAngle {};
    };
    LinkageDocPtr copyWith(const Changes& c) const;

    static LinkageDocPtr empty();

    // Lookups; nullptr for an id that no element of the list has, and for a null id.
    const LinkPoint* pointById(const QString& id) const;
    const LinkBar* barById(const QString& id) const;
    const LinkGear* gearById(const QString& id) const;
    const LinkCam* camById(const QString& id) const;
    const LinkEccentric* eccentricById(const QString& id) const;
    const LinkLine* lineById(const QString& id) const;
    const LinkSpring* springById(const QString& id) const;
    const LinkDamper* damperById(const QString& id) const;
    const LinkDimension* dimensionById(const QString& id) const;

    // Every element of that kind whose id equals the given one's is replaced; nothing is appended.
    LinkageDocPtr replacePoint(const LinkPoint& e) const;
    LinkageDocPtr replaceBar(const LinkBar& e) const;
    LinkageDocPtr replaceGear(const LinkGear& e) const;
    LinkageDocPtr replaceCam(const LinkCam& e) const;
    LinkageDocPtr replaceEccentric(const LinkEccentric& e) const;
    LinkageDocPtr replaceMotor(const LinkMotor& e) const;
    LinkageDocPtr replaceSpring(const LinkSpring& e) const;
    LinkageDocPtr replaceDamper(const LinkDamper& e) const;
    LinkageDocPtr replaceConstraint(const LinkConstraint& e) const;
    LinkageDocPtr replaceDimension(const LinkDimension& e) const;

    // Ids of all elements: points, bars, gears, meshes, motors, cams, eccentrics, lines, springs,
    // dampers, constraints, dimensions; each kind in list order.
    QStringList allIds() const;
    // A new element id for the prefix ("P", "B" ...). Besides the element ids it skips every id the
    // document still names (hidden ids, trails, dangling references, dimension anchors), so a removed
    // element's id is not handed to a new element while something still refers to it. `alsoTaken`
    // holds ids the caller has drawn for elements not yet in the document.
    QString newId(const QString& prefix, const QStringList& alsoTaken = {}) const;
    // Every id newId skips: the element ids and every id something still refers to (repeats kept).
    QStringList namedIds() const;
    // Points, bars, gears, cams, eccentrics, lines, springs, dampers, dimensions and motors.
    int elementCount() const;
    // No points, bars, gears, cams, eccentrics, lines, springs, dampers or dimensions.
    bool isEmpty() const;
    bool isHidden(const QString& id) const { return hiddenIds.contains(id); }
    // Bounding rectangle of the drawn content with the margins of each kind; a fixed view of
    // 640 × 440 around the origin when there is nothing.
    QRectF contentBounds() const;

    // Removes the elements and every element that refers to a removed one; cleans the hidden set
    // and the trails. Points are never removed as dependants.
    LinkageDocPtr removeIds(const QSet<QString>& ids) const;

    // Bar measurements; 0 for a missing bar or end point.
    double barGeometricLength(const QString& barId) const;
    double barAngle(const QString& barId) const; // radians, from a to b
    // The stored length when locked and set, else the geometric one.
    double barLength(const QString& barId) const;
    // The stored length when set, locked or not, else the geometric one.
    double barNominalLength(const QString& barId) const;
    // Every bar takes its present geometric length when that is above 0.001; the others keep theirs.
    LinkageDocPtr withCurrentBarLengths() const;

    // The document object of the mechanism format. toJson refuses a document holding a number that
    // is not finite (JsonError), as encode does.
    Json toJson() const;
    QByteArray encode() const;
    // Fails with JsonError on a wrong kind outside the tolerant places; the result has its unset bar
    // lengths filled from the geometry.
    static LinkageDocPtr fromJson(const Json& object);
    static LinkageDocPtr decode(const QByteArray& utf8);

    bool operator==(const LinkageDoc&) const = default;
};

// Fills every unset bar length (0.001 or less, or not a number) from the present geometry. The
// very same pointer when every bar has a length.
LinkageDocPtr withResolvedBarLengths(const LinkageDocPtr& doc);

} // namespace kvq
