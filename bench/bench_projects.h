#pragma once

#include "model/project.h"
#include "modules/elec/domain/elec_models.h"
#include "modules/linkage/domain/linkage_solver.h"

namespace kvq::bench {

// A large sequence project: `actions` named, coloured actions spread over `lanes` lanes, and
// `dependencies` of all four types with lags, each leading backwards so there is no cycle.
Project largeSequenceProject(int actions, int lanes, int dependencies);

// `loops` four-bar loops side by side on a shared ground line: ground pivots G0..Gn, 100 apart;
// loop i has the crank Gi-Ai (40), coupler Ai-Bi (120), rocker Bi-G(i+1) (80) and the ground bar
// Gi-G(i+1). Every crank end is forced, as the motors of one time step would. 100 loops give the
// 400-bar chain.
struct LinkageChain {
    LinkageDocPtr doc;
    LinkPositions forced;
};
LinkageChain fourBarChain(int loops);

// A plant of `devices` ledger devices spread over `cabinets` cabinets, each cabinet with its
// parts list and device texts, every device with inferred IO counts.
ElecDoc elecLargePlant(int devices, int cabinets);

} // namespace kvq::bench
