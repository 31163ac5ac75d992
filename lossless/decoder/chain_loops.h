// The split decode's tight loops: two chains of look-ups side by side (or
// chain A alone), the walk of one chain beside another's boundaries, and
// three chains side by side. Each keeps its chains in registers, refills
// them without a test after each run, and stops before any sample the
// look-up does not decode on its own, leaving it to the caller's careful
// path. Each comes for any x86-64 processor and, where the processor has
// them, with the BMI2 shifts, which take their amount from any register.
#pragma once

#include <cstdint>

#include "lossless/decoder/chain.h"

namespace zirconv::lossless {

// Runs of both chains, one after the other, while A is before `stopA`, B
// before `stopB` (up to a few runs short of them), both within their output
// (each run starts before `endA` and `endB`), and every sample decodes
// through the look-up alone. Stops before a sample that needs more, leaving
// it to the caller. Everything lives in registers here: no call, no failure.
//
// With `Pairs`, each look-up goes first to the two-sample table, which gives
// one or two samples (so a run gives up to 2 * kRunSamples), and to the
// difference look-up only where that gives none.
//
// With `Phased`, each sample takes the tables of its place in its group from
// `places`, the first of A's at phase `phaseA`, of B's at `phaseB`; else
// every sample takes `lookup` and `offsets`. A chain's phase is kept beside
// its bits and never waits for them: it adds no step to the chain. With
// `PhasedB` false (and `Phased`), B alone takes `lookup` and `offsets`. With
// `WholeGroups`, a run is a whole group (as many places as a run has
// samples, as in RGB with a table per component), and a chain's phase after
// a run is what it was before.
using BothChains = void (*)(const uint8_t *, const uint8_t *, const uint32_t *, const int32_t *,
                            const uint64_t *, const PlaceTables *, int, int, Chain &, Chain &,
                            int16_t *&, int16_t *&, uint64_t, uint64_t, const int16_t *,
                            const int16_t *);

// The loop for this processor: of pair look-ups, of a table per place (with
// `places` above 1), or of one table; of both chains or A alone (whose B
// arguments are not used). With `placeFreeB`, A takes a table per place and
// B one table for all (see TwoChainDecode::mergedB_).
BothChains bothChainsForThisProcessor(bool pairs, int places = 1, bool placeFreeB = false);
BothChains chainAloneForThisProcessor(bool pairs, int places = 1);

// The walk's two chains side by side, a sample of each a step: B's
// boundaries into boundsB[nb + 1...], A's into boundsA[na + 1...] and A's
// differences into outA[na...], while B has fewer than `mostB` boundaries
// and every sample decodes through the look-up alone; A takes its sample of
// a step only while it has fewer than `mostA` and its next byte lies before
// `endA` (past the last boundary B can have, and inside the data a round
// may read). Stops before a sample that needs more, with WalkStop::B or
// WalkStop::A for the chain that met it (in a step, B's sample comes
// first). B reads with `lookupB` where that is not null, else each sample
// with its place's table, as A does. Both chains hold at least kRunBits
// bits before and after. Everything lives in registers here.
enum class WalkStop { Limits, A, B };

struct WalkState {
    Chain *a, *b;
    int placeA, placeB;
    int64_t na, nb;
    uint64_t endA;  // see above

    // Whether A may take another sample beside B's, as the walk says.
    bool aGoesOn(int64_t mostA) const { return na < mostA && a->next < endA; }
};
using WalkBoth = WalkStop (*)(const uint8_t *, const PlaceTables &, const uint32_t *, WalkState &,
                              int16_t *, uint64_t *, uint64_t *, int64_t, int64_t);

// The walk's loop for this processor.
WalkBoth walkForThisProcessor();

// Three chains in one loop, as bothChainsBody takes two (one table, one
// sample a look-up): runs of A, B and C one after the other while A is
// before `stopA`, B before `stopB` and C before `stopC` (up to a few runs
// short of them), each run starting before its chain's end of output, and
// every sample decodes through the look-up alone. Each sample's look-up
// waits for the one before it, and two such chains still leave the
// processor idle part of the time: a loop of this shape over synthetic codes
// took 1.08 ns a sample in two chains and 0.86 ns in three.
using ThreeChains = void (*)(const uint8_t *, const uint32_t *, const int32_t *,
                             const PlaceTables *, int, int, int, Chain &, Chain &, Chain &,
                             int16_t *&, int16_t *&, int16_t *&, uint64_t, uint64_t, uint64_t,
                             const int16_t *, const int16_t *, const int16_t *);

// The loop of three chains for this processor: of one table, or (`phased`)
// of a table per place whose runs are whole groups, each chain's samples
// from its phase on (A's, B's and C's after `places`).
ThreeChains threeChainsForThisProcessor(bool phased);

}  // namespace zirconv::lossless
