#pragma once

#include "modules/architecture/domain/arch_models.h"
#include "modules/linkage/domain/cam_profile.h"
#include "modules/linkage/domain/link_motor_curve.h"
#include "modules/linkage/domain/linkage_enums.h"

#include <QPointF>
#include <QString>
#include <optional>

namespace kvq {

// The element records of a mechanism document. Positions and lengths are document units, turning
// angles radians, typed settings degrees (see each field). References hold the other element's id,
// "" for none. The defaults are those of a new record; what a file takes for a missing key is the
// reader's business. Each copyWith changes only the fields its Changes names: ids never, and the
// colour and label only where the editor is meant to change them.

// A joint, a frame point or a slider on its own rail.
struct LinkPoint {
    QString id;
    double x = 0;
    double y = 0;
    LinkPointKind kind = LinkPointKind::pivot;
    bool anchor = false; // fixed to the frame
    double slideAngle = 0; // rail direction, degrees
    double slideX = 0; // rail centre
    double slideY = 0;
    double slideLength = 320;
    bool trace = false; // record a motion trail
    double mass = 0; // kg; 0 = derived
    Argb color = 0xff4cc9f0;
    QString label;

    struct Changes {
        std::optional<double> x {}, y {};
        std::optional<LinkPointKind> kind {};
        std::optional<bool> anchor {};
        std::optional<double> slideAngle {}, slideX {}, slideY {}, slideLength {};
        std::optional<bool> trace {};
        std::optional<double> mass {};
    };
    LinkPoint copyWith(const Changes& c) const;

    // The rail runs from A, half its length behind the centre, to B, half ahead; a negative
    // length counts as 0.
    QPointF pos() const { return { x, y }; }
    QPointF slideOrigin() const { return { slideX, slideY }; }
    QPointF slideDir() const;
    QPointF slideA() const;
    QPointF slideB() const;

    bool operator==(const LinkPoint&) const = default;
};

struct LinkBar {
    QString id;
    QString a; // point ids
    QString b;
    double width = 9;
    Argb color = 0xff94a3b8;
    QString label;
    LinkBarJoint aJoint = LinkBarJoint::revolute;
    LinkBarJoint bJoint = LinkBarJoint::revolute;
    double rigidAngle = 0; // radians, kept by a rigid end against its base
    double mass = 0; // kg; 0 = length times the document's massPerLength
    double length = 0; // nominal; 0.001 or less is not set
    bool lengthLocked = true;

    struct Changes {
        std::optional<QString> a {}, b {};
        std::optional<LinkBarJoint> aJoint {}, bJoint {};
        std::optional<double> rigidAngle {}, mass {}, length {};
        std::optional<bool> lengthLocked {};
    };
    LinkBar copyWith(const Changes& c) const;

    bool operator==(const LinkBar&) const = default;
};

// A wheel turning about its centre point: gear, friction wheel, sprocket, pulley or bevel gear.
struct LinkGear {
    QString id;
    QString center; // point id
    double radius = 42; // pitch radius
    int teeth = 18;
    LinkGearKind kind = LinkGearKind::gear;
    double angle = 0; // radians
    Argb color = 0xffffd166;
    QString label;
    double profileShift = 0; // in modules
    double pressureAngle = 20; // degrees
    double faceWidth = 18;
    double coneAngle = 45; // degrees
    double shaftAngle = 90; // degrees
    double spiralAngle = 0; // degrees
    double axisAngle = 0; // degrees
    bool leftHand = false;
    double mass = 0;

    struct Changes {
        std::optional<QString> center {};
        std::optional<double> radius {};
        std::optional<int> teeth {};
        std::optional<LinkGearKind> kind {};
        std::optional<double> angle {};
        std::optional<QString> label {};
        std::optional<double> profileShift {}, pressureAngle {}, faceWidth {}, coneAngle {}, shaftAngle {},
            spiralAngle {}, axisAngle {};
        std::optional<bool> leftHand {};
        std::optional<double> mass {};
    };
    LinkGear copyWith(const Changes& c) const;

    bool operator==(const LinkGear&) const = default;
};

// Two wheels coupled by teeth, friction, chain or belt. Changed only by building a new record.
struct LinkMesh {
    QString id;
    QString a; // gear ids
    QString b;
    LinkMeshKind kind = LinkMeshKind::external;
    double phase = 0; // radians

    bool operator==(const LinkMesh&) const = default;
};

// A rotary driver of a bar, wheel, cam, eccentric or point, or a linear driver of a slider.
struct LinkMotor {
    QString id;
    QString target;
    LinkMotorKind kind = LinkMotorKind::rotary;
    double speed = 60; // degrees or document units per second
    double phase = 0; // degrees or document units along the rail
    bool enabled = true;
    bool clockwise = true;
    bool oscillate = false;
    double amplitude = 90;
    QString expression; // drive value in t seconds; wins over everything else when not blank
    std::optional<LinkMotorCurve> curve;

    struct Changes {
        std::optional<QString> target {};
        std::optional<LinkMotorKind> kind {};
        std::optional<double> speed {}, phase {};
        std::optional<bool> enabled {}, clockwise {}, oscillate {};
        std::optional<double> amplitude {};
        std::optional<QString> expression {};
        std::optional<LinkMotorCurve> curve {};
        bool clearCurve = false; // wins over a curve given in the same call
    };
    LinkMotor copyWith(const Changes& c) const;

    bool operator==(const LinkMotor&) const = default;
};

struct LinkCam {
    QString id;
    QString center; // point id
    double rx = 58; // half axes of the ellipse
    double ry = 42;
    int lobes = 0; // 0 = plain ellipse
    double lift = 0.18; // relative height of the lobes
    double angle = 0; // radians
    QString follower; // point id, "" for none
    Argb color = 0xfff472b6;
    QString label;
    std::optional<CamProfile> profile; // replaces the ellipse when present
    double mass = 0;

    // A profile is replaced by giving another one; it is removed only by building a new record.
    struct Changes {
        std::optional<QString> center {};
        std::optional<double> rx {}, ry {};
        std::optional<int> lobes {};
        std::optional<double> lift {}, angle {};
        std::optional<QString> follower {};
        std::optional<CamProfile> profile {};
        std::optional<double> mass {};
    };
    LinkCam copyWith(const Changes& c) const;

    bool operator==(const LinkCam&) const = default;
};

struct LinkEccentric {
    QString id;
    QString pivot; // point id
    double radius = 40;
    double eccentricity = 12;
    double angle = 0; // radians
    QString follower;
    Argb color = 0xff94a3b8;
    QString label;
    double mass = 0;

    struct Changes {
        std::optional<QString> pivot {};
        std::optional<double> radius {}, eccentricity {}, angle {};
        std::optional<QString> follower {};
        std::optional<double> mass {};
    };
    LinkEccentric copyWith(const Changes& c) const;

    bool operator==(const LinkEccentric&) const = default;
};

// A free reference line; no part of the mechanism. Changed only by building a new record.
struct LinkLine {
    QString id;
    QPointF a;
    QPointF b;
    Argb color = 0xff94a3b8;
    double width = 1.2;
    bool dashed = true;

    bool operator==(const LinkLine&) const = default;
};

struct LinkSpring {
    QString id;
    QString a; // point ids
    QString b;
    double restLength = 0; // 0.001 or less: the present distance of the ends
    double stiffness = 10; // N/mm
    double preload = 0; // N
    Argb color = 0xff34d399;
    QString label;

    struct Changes {
        std::optional<QString> a {}, b {};
        std::optional<double> restLength {}, stiffness {}, preload {};
    };
    LinkSpring copyWith(const Changes& c) const;

    bool operator==(const LinkSpring&) const = default;
};

// Stored and edited only: nothing computes a damping force from it.
struct LinkDamper {
    QString id;
    QString a;
    QString b;
    double coefficient = 0.5; // N·s/mm
    double exponent = 1;
    bool compressionOnly = false;
    Argb color = 0xffa78bfa;
    QString label;

    struct Changes {
        std::optional<QString> a {}, b {};
        std::optional<double> coefficient {}, exponent {};
        std::optional<bool> compressionOnly {};
    };
    LinkDamper copyWith(const Changes& c) const;

    bool operator==(const LinkDamper&) const = default;
};

struct LinkConstraint {
    QString id;
    LinkConstraintKind kind = LinkConstraintKind::parallel;
    QString a;
    QString b;
    double angle = 0; // radians, of b against a (rigid, fixedAngle)
    QPointF offset; // rigid: midpoint of b from midpoint of a, in a's frame
    bool enabled = true;

    struct Changes {
        std::optional<double> angle {};
        std::optional<bool> enabled {};
    };
    LinkConstraint copyWith(const Changes& c) const;

    bool operator==(const LinkConstraint&) const = default;
};

struct LinkDimension {
    QString id;
    LinkDimensionKind kind = LinkDimensionKind::aligned;
    QString a; // anchor: an element id or a rail end "rail:<point id>:A|B"
    QString b;
    double value = 0; // millimetres, or degrees for angle
    double lineOffset = 0;
    double textShift = 0;
    QPointF offset; // carried unchanged
    bool enabled = true;

    struct Changes {
        std::optional<double> value {}, lineOffset {}, textShift {};
        std::optional<bool> enabled {};
    };
    LinkDimension copyWith(const Changes& c) const;

    bool operator==(const LinkDimension&) const = default;
};

} // namespace kvq
