#pragma once

#include "model/project.h"
#include "modules/architecture/domain/arch_models.h"
#include "modules/elec/domain/elec_models.h"
#include "modules/linkage/domain/linkage_solver.h"

namespace kvq::bench {

// A large sequence project: `actions` named, coloured actions spread over `lanes` lanes, and
// `dependencies` of all four types with lags, each leading backwards so there is no cycle.
Project largeSequenceProject(int actions, int lanes, int dependencies);
// The large sequence project of `actions` actions with everything it shows made its own by the
// tag: ids and names carry it, colours and start angles move with it, and it has one to four lanes
// more than 40, so that the view fitted to it differs from the one fitted to the project of the
// tag before, and nothing drawn for one is kept for the next.
Project taggedSequenceProject(int actions, int tag);

// `loops` four-bar loops side by side on a shared ground line: ground pivots G0..Gn, 100 apart;
// loop i has the crank Gi-Ai (40), coupler Ai-Bi (120), rocker Bi-G(i+1) (80) and the ground bar
// Gi-G(i+1). Every crank end is forced, as the motors of one time step would. 100 loops give the
// 400-bar chain.
struct LinkageChain {
    LinkageDocPtr doc;
    LinkPositions forced;
};
LinkageChain fourBarChain(int loops);
// The chain with every crank driven by a motor of its own.
LinkageDocPtr motorisedChain(int loops);

// An architecture page of `shapes` shapes on a grid over the A0 sheet, every type in turn (library
// symbols, a few dangling symbol ids, lines, polylines, curves and texts among them; every third
// with a Chinese text), and `connectors` connectors: most run between two shapes and are routed,
// every tenth has a waypoint, every fifteenth a loose end; every third carries a label and every
// fourth is dashed. Half the shapes lie on a second layer. The ids are fixed, so the page is
// the same on every run.
ArchDocPtr archPage(int shapes, int connectors);
// A copy of the document with a connector list of its own: none of its routes is cached yet.
ArchDocPtr unroutedCopy(const ArchDocPtr& doc);
// A plant of `devices` ledger devices spread over `cabinets` cabinets, each cabinet with its
// parts list and device texts, every device with inferred IO counts.
ElecDoc elecLargePlant(int devices, int cabinets);

} // namespace kvq::bench
