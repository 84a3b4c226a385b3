#pragma once

#include <benchmark/benchmark.h>

namespace kvq::bench {

// A figure that one slow or one lucky iteration cannot decide: half a second of warm-up, then
// five runs of at least half a second each, reported as mean, median and spread.
inline void steadyFigures(benchmark::internal::Benchmark* b)
{
    b->MinWarmUpTime(0.5)->MinTime(0.5)->Repetitions(5)->ReportAggregatesOnly();
}

// 500, 1,000, 2,000 and 4,000 devices: a report or an edit that stays linear doubles its time at
// each step.
inline void elecGrowingPlants(benchmark::internal::Benchmark* b)
{
    for (const int devices : { 500, 1000, 2000, 4000 })
        b->Arg(devices);
}

} // namespace kvq::bench
