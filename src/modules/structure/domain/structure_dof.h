#pragma once

#include "modules/linkage/domain/linkage_doc.h"

#include <QString>

namespace kvq {

// The planar mobility of a mechanism by counting its element lists: F = 3(n - 1) - 2j - h,
// compared with the enabled drives. Positions are never looked at.
struct StructureDofReport {
    int links = 0; // n, the frame included when it counts
    int lowerPairs = 0; // j
    int higherPairs = 0; // h
    int dof = 0; // F
    int drives = 0;
    int remaining = 0; // F - drives
    int sliders = 0;
    int cams = 0;
    int dampers = 0;
    QString note;

    QString summary() const; // "F=1，驱动 1，剩余 0（确定运动）"
    QString formula() const; // "F = 3×(4-1) - 2×4 - 0 = 1"
};

StructureDofReport structureDegreesOfFreedom(const LinkageDoc& doc);

// The bars whose end a or b is the point; a bar naming it at both ends counts once.
int _barsAt(const LinkageDoc& doc, const QString& pointId);

} // namespace kvq
