// Overhead of one way of doing a job over another, measured in alternation so
// that both see the same load from other processes on a shared machine, in
// thread CPU time so that time spent waiting for a core does not count.
#pragma once

#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <vector>

namespace zirconv_bench {

inline double threadCpuSeconds() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Runs `reference` and `candidate` once each per iteration, in turns of
// order, and reports the candidate's overhead in percent: from the fastest
// run of each and from the median of the per-pair ratios.
template <typename Reference, typename Candidate>
void measurePairedOverhead(benchmark::State &state, Reference reference, Candidate candidate) {
    std::vector<double> referenceTimes, candidateTimes, ratios;
    bool referenceFirst = true;
    for (auto _ : state) {
        double r = 0, c = 0;
        for (int turn = 0; turn < 2; ++turn) {
            const bool runReference = (turn == 0) == referenceFirst;
            const double start = threadCpuSeconds();
            if (runReference) {
                reference();
            } else {
                candidate();
            }
            (runReference ? r : c) = threadCpuSeconds() - start;
        }
        referenceFirst = !referenceFirst;
        referenceTimes.push_back(r);
        candidateTimes.push_back(c);
        ratios.push_back(c / r);
    }
    const double fastestReference = *std::min_element(referenceTimes.begin(), referenceTimes.end());
    const double fastestCandidate = *std::min_element(candidateTimes.begin(), candidateTimes.end());
    state.counters["reference_ms_min"] = fastestReference * 1e3;
    state.counters["zirconv_ms_min"] = fastestCandidate * 1e3;
    state.counters["overhead_pct_min"] = (fastestCandidate / fastestReference - 1) * 100;
    state.counters["overhead_pct_median_pair"] = (median(ratios) - 1) * 100;
}

}  // namespace zirconv_bench
