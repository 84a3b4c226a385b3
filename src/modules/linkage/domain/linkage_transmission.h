#pragma once

#include "modules/linkage/domain/linkage_doc.h"

#include <QString>
#include <optional>
#include <utility>

namespace kvq {

// The parameters of a bevel gear pair as its dialog returns them.
struct LinkBevelPairSpec {
    int teeth1 = 20; // 3..500
    int teeth2 = 30; // 3..500
    double module = 3; // 0.2..100
    double pressureAngle = 20; // degrees, 10..30
    double profileShift1 = 0; // -2..2
    double profileShift2 = 0;
    double faceWidth = 18; // 1..500
    double shaftAngle = 90; // Σ, degrees, 10..170
    double spiralAngle = 0; // degrees, 0..45
    double axisAngle = 0; // degrees, taken modulo 360
    bool leftHand = false;

    // Pitch cone angles (δ1, δ2) in degrees, δ1 + δ2 = Σ.
    std::pair<double, double> coneAngles() const;
};

// The coupling a newly placed wheel gets with its neighbour; never internal.
LinkMeshKind linkageMeshKindFor(const LinkGear& a, const LinkGear& b);

// Couples two wheels with a phase that agrees with their present angles, or updates the coupling
// that already joins them. The very same document when a wheel is missing or the ids are equal.
LinkageDocPtr linkageWithMesh(const LinkageDocPtr& doc, const QString& gearA, const QString& gearB,
    std::optional<LinkMeshKind> kind = std::nullopt);

// The phase of a coupling from a to b that keeps both wheels at their present angles.
double linkageMeshPhase(const LinkGear& a, const LinkGear& b, LinkMeshKind kind);

// The centre distance at which two wheels mesh, in document units.
double linkageGearMeshDistance(const LinkGear& a, const LinkGear& b);

// Sets (or with none, clears) a cam's follower and solves. The same document when the cam is missing.
LinkageDocPtr linkageWithCamFollower(
    const LinkageDocPtr& doc, const QString& camId, const std::optional<QString>& followerId = std::nullopt);

// Sets a bar to a length of at least 2 by moving its free end (or both ends about their middle)
// and solves. The same document when the bar or an end is missing.
LinkageDocPtr linkageWithBarLength(
    const LinkageDocPtr& doc, const QString& barId, double length, std::optional<bool> locked = std::nullopt);

} // namespace kvq
