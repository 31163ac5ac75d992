#include "lossless/decoder/chain_loops.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "lossless/decoder/hot_inline.h"
#include "lossless/decoder/processor_features.h"
#include "lossless/decoder/sample_pairs.h"

namespace zirconv::lossless {

namespace {

// A sample of a run of one table's look-ups, its offset from `offsets`:
// false, with nothing taken, where the look-up does not decode it on its
// own. The shift that takes the look-up's index is `peekShift`, which the
// loops keep in a register.
ZIRCONV_HOT bool sampleOfRun(const uint32_t *lookup, const int32_t *offsets, int peekShift,
                             uint64_t &buffer, uint32_t &count, int16_t *&out) {
    const uint64_t index = buffer >> peekShift;
    const uint32_t entry = lookup[index];
    if (__builtin_expect(lookupTotalBits(entry) == 0, 0)) return false;
    const uint32_t codeAndExtra = static_cast<uint32_t>(buffer >> ((0u - entry) & 63));
    buffer <<= entry & 63;
    count -= entry;
    *out++ = static_cast<int16_t>(static_cast<int32_t>(codeAndExtra) + offsets[index]);
    return true;
}

// A sample of a run of a table per place, from its place's look-up `lookup`,
// which holds its offset: as sampleOfRun.
ZIRCONV_HOT bool placedSampleOfRun(const uint32_t *lookup, int peekShift, uint64_t &buffer,
                                   uint32_t &count, int16_t *&out) {
    const uint32_t entry = lookup[buffer >> peekShift];
    if (__builtin_expect(lookupTotalBits(entry) == 0, 0)) return false;
    const uint32_t codeAndExtra = static_cast<uint32_t>(buffer >> ((0u - entry) & 63));
    buffer <<= entry & 63;
    count -= entry;
    *out++ = static_cast<int16_t>(static_cast<int32_t>(codeAndExtra) + lookupOffset(entry));
    return true;
}

// The sample a run stopped at, when its code is in the look-up's index but
// its code and extra bits exceed what three samples of a refill allow (in
// noisy 16-bit data, a rare category with a long code): taken after a
// refill, as the careful path would take it, rather than leaving the loop
// for it. False, with nothing taken, for any other.
ZIRCONV_HOT bool longSampleOf(const uint8_t *origin, const uint32_t *lookup, int peekShift,
                              uint64_t &buffer, uint32_t &count, uint64_t &next, int16_t *&out) {
    // The look-up made again here: kept from the run, its index would take
    // an instruction of every sample of the run.
    asm("" : "+r"(buffer));
    const uint32_t entry = lookup[buffer >> peekShift];
    const uint32_t length = lookupCodeLength(entry);
    const uint32_t category = lookupSymbol(entry);
    if (length == 0 || category > 16) return false;
    topUpBits(origin, buffer, count, next);
    buffer <<= length;
    count -= length;
    *out++ = static_cast<int16_t>(takeDifference(buffer, count, category));
    return true;
}

// The same in a loop of one table (`lookup`) or, with `Phased`, of a table
// per place, the sample's at `phase`, which then moves on by one.
template <bool Phased>
ZIRCONV_HOT bool longSampleAt(const uint8_t *origin, const uint32_t *lookup,
                              const PlaceTables *places, int peekShift, uint64_t &buffer,
                              uint32_t &count, uint64_t &next, int16_t *&out,
                              [[maybe_unused]] int &phase) {
    if constexpr (Phased) {
        if (!longSampleOf(origin, places->lookup[phase], peekShift, buffer, count, next, out)) {
            return false;
        }
        phase = places->wrap[phase + 1];
        return true;
    }
    return longSampleOf(origin, lookup, peekShift, buffer, count, next, out);
}
// The loop BothChains stands for (see chain_loops.h).
template <bool Pairs, bool WithB = true, bool Phased = false, bool PhasedB = Phased,
          bool WholeGroups = false>
ZIRCONV_HOT void bothChainsBody(const uint8_t *originA, const uint8_t *originB,
                                const uint32_t *lookup, const int32_t *offsets,
                                const uint64_t *pairs, const PlaceTables *places,
                                [[maybe_unused]] int phaseA, [[maybe_unused]] int phaseB,
                                Chain &chainA, Chain &chainB, int16_t *&toA, int16_t *&toB,
                                uint64_t stopA, uint64_t stopB, const int16_t *endA,
                                const int16_t *endB) {
    static_assert(!(Pairs && Phased), "pairs are looked up in one table");
    // Each chain's bits held sit in the low byte of its count, as in Chain:
    // a sample takes its entry whole from the count, whose low byte is then
    // right whatever the entry's higher bits are.
    uint64_t bufferA = chainA.buffer, bufferB = chainB.buffer;
    uint32_t countA = chainA.count, countB = chainB.count;
    uint64_t nextA = chainA.next, nextB = chainB.next;
    int16_t *outA = toA, *outB = toB;
    int peekShift = 64 - kDifferenceLookupBits;
    asm("" : "+r"(peekShift));
    // A run of kRunSamples; false, with nothing taken from the run's sample
    // the look-up does not decode on its own, at such a sample.
    auto runOf = [lookup, offsets, pairs, places, &peekShift](
                     auto phased, uint64_t &buffer, uint32_t &count, int16_t *&out,
                     [[maybe_unused]] int &phase) ZIRCONV_HOT_LAMBDA {
#pragma GCC unroll 3
        for (int k = 0; k < kRunSamples; ++k) {
            if constexpr (decltype(phased)::value) {
                if (!placedSampleOfRun(places->lookup[phase + k], peekShift, buffer, count, out)) {
                    phase = places->wrap[phase + k];
                    return false;
                }
                continue;
            }
            if constexpr (Pairs) {
                const uint64_t pair = pairs[buffer >> peekShift];
                if (__builtin_expect(pairSamples(pair) != 0, 1)) {
                    buffer <<= pairBits(pair);
                    count -= static_cast<uint32_t>(pair);
                    out[0] = static_cast<int16_t>(pairFirst(pair));
                    out[1] = static_cast<int16_t>(pairSecond(pair));
                    out += pairSamples(pair);
                    continue;
                }
            }
            if (!sampleOfRun(lookup, offsets, peekShift, buffer, count, out)) return false;
        }
        if constexpr (decltype(phased)::value && !WholeGroups) {
            phase = places->wrap[phase + kRunSamples];
        }
        return true;
    };
    // The sample a run stopped at, where it is only too long for a run
    // (longSampleOf).
    auto longSample = [lookup, places, &peekShift](
                          auto phased, const uint8_t *origin, uint64_t &buffer, uint32_t &count,
                          uint64_t &next, int16_t *&out, int &phase) ZIRCONV_HOT_LAMBDA {
        return longSampleAt<decltype(phased)::value>(origin, lookup, places, peekShift, buffer,
                                                     count, next, out, phase);
    };
    // A chain whose next byte lies before stop / 8 stands before `stop`;
    // the output's room is counted in runs, each giving at most `most`
    // samples, as long as no run stopped short. An iteration takes a chain's
    // next byte on by at most `farthest` (two refills), so the runs that
    // surely end before both stops are counted ahead, and each iteration
    // checks a count alone. Near a stop the loop may end a few runs early,
    // which the caller's careful path takes.
    constexpr int64_t most = Pairs ? 2 * kRunSamples : kRunSamples;
    constexpr uint64_t farthest = 16;
    // Before the first run the usual refill, which leaves a full buffer
    // alone; after each run one without a test.
    topUpBits(originA, bufferA, countA, nextA);
    if constexpr (WithB) topUpBits(originB, bufferB, countB, nextB);
    const uint64_t stopByteA = stopA / 8, stopByteB = stopB / 8;
    bool whole = true;
    while (whole) {
        const int64_t room = WithB ? std::min(endA - outA, endB - outB) : endA - outA;
        if (room <= 0 || nextA >= stopByteA || (WithB && nextB >= stopByteB)) break;
        const uint64_t before =
            WithB ? std::min(stopByteA - nextA, stopByteB - nextB) : stopByteA - nextA;
        const int64_t safe = static_cast<int64_t>(std::max<uint64_t>(1, before / farthest));
        for (int64_t runs = std::min((room + most - 1) / most, safe); runs > 0; --runs) {
            // A run cut short by a long sample goes on at the next run.
            constexpr std::bool_constant<Phased> phasedA;
            constexpr std::bool_constant<PhasedB> phasedB;
            if ((!runOf(phasedA, bufferA, countA, outA, phaseA) &&
                 !longSample(phasedA, originA, bufferA, countA, nextA, outA, phaseA)) ||
                (WithB && !runOf(phasedB, bufferB, countB, outB, phaseB) &&
                 !longSample(phasedB, originB, bufferB, countB, nextB, outB, phaseB))) {
                whole = false;
                break;
            }
            refillAfterTaking(originA, bufferA, countA, nextA);
            if constexpr (WithB) refillAfterTaking(originB, bufferB, countB, nextB);
        }
    }
    chainA.buffer = bufferA;
    chainA.count = countA;
    chainA.next = nextA;
    toA = outA;
    if constexpr (WithB) {
        chainB.buffer = bufferB;
        chainB.count = countB;
        chainB.next = nextB;
        toB = outB;
    }
}

// The loop for any x86-64 processor and, where the processor has them, with
// the BMI2 shifts, which take their amount from any register. Without B, the
// same loop for chain A alone (B's arguments are not used).
template <bool Pairs, bool WithB = true, bool Phased = false, bool PhasedB = Phased,
          bool WholeGroups = false>
[[gnu::noinline]] void bothChainsAnyProcessor(const uint8_t *originA, const uint8_t *originB,
                                              const uint32_t *lookup, const int32_t *offsets,
                                              const uint64_t *pairs, const PlaceTables *places,
                                              int phaseA, int phaseB, Chain &chainA, Chain &chainB,
                                              int16_t *&toA, int16_t *&toB, uint64_t stopA,
                                              uint64_t stopB, const int16_t *endA,
                                              const int16_t *endB) {
    bothChainsBody<Pairs, WithB, Phased, PhasedB, WholeGroups>(
        originA, originB, lookup, offsets, pairs, places, phaseA, phaseB, chainA, chainB, toA, toB,
        stopA, stopB, endA, endB);
}

#if defined(__x86_64__) && defined(__GNUC__)
template <bool Pairs, bool WithB = true, bool Phased = false, bool PhasedB = Phased,
          bool WholeGroups = false>
[[gnu::noinline, gnu::target("bmi2")]] void bothChainsBmi2(
    const uint8_t *originA, const uint8_t *originB, const uint32_t *lookup, const int32_t *offsets,
    const uint64_t *pairs, const PlaceTables *places, int phaseA, int phaseB, Chain &chainA,
    Chain &chainB, int16_t *&toA, int16_t *&toB, uint64_t stopA, uint64_t stopB,
    const int16_t *endA, const int16_t *endB) {
    bothChainsBody<Pairs, WithB, Phased, PhasedB, WholeGroups>(
        originA, originB, lookup, offsets, pairs, places, phaseA, phaseB, chainA, chainB, toA, toB,
        stopA, stopB, endA, endB);
}
#endif

// The loop of a table per place whose runs are whole groups where they are
// (`whole`), or not.
template <template <bool, bool, bool, bool, bool> class Loop, bool WithB, bool PhasedB>
BothChains placedLoop(bool whole) {
    return whole ? Loop<false, WithB, true, PhasedB, true>::function
                 : Loop<false, WithB, true, PhasedB, false>::function;
}

template <bool Pairs, bool WithB, bool Phased, bool PhasedB, bool WholeGroups>
struct AnyProcessorLoop {
    static constexpr BothChains function =
        bothChainsAnyProcessor<Pairs, WithB, Phased, PhasedB, WholeGroups>;
};

#if defined(__x86_64__) && defined(__GNUC__)
template <bool Pairs, bool WithB, bool Phased, bool PhasedB, bool WholeGroups>
struct Bmi2Loop {
    static constexpr BothChains function =
        bothChainsBmi2<Pairs, WithB, Phased, PhasedB, WholeGroups>;
};
#endif

// The loop for this processor: of pair look-ups, of a table per place (with
// `places` above 1), or of one table; of both chains or A alone. With
// `placeFreeB`, A takes a table per place and B one table for all (see
// TwoChainDecode::mergedB_).
template <bool WithB, template <bool, bool, bool, bool, bool> class Loop>
BothChains chainsOf(bool pairs, int places, bool placeFreeB) {
    const bool whole = places == kRunSamples;
    if (pairs) return Loop<true, WithB, false, false, false>::function;
    if (placeFreeB) return placedLoop<Loop, WithB, false>(whole);
    if (places > 1) return placedLoop<Loop, WithB, true>(whole);
    return Loop<false, WithB, false, false, false>::function;
}

template <bool WithB>
BothChains chainsForThisProcessor(bool pairs, int places, bool placeFreeB) {
#if defined(__x86_64__) && defined(__GNUC__)
    if (processorHasBmi2()) return chainsOf<WithB, Bmi2Loop>(pairs, places, placeFreeB);
#endif
    return chainsOf<WithB, AnyProcessorLoop>(pairs, places, placeFreeB);
}

// The loop WalkBoth stands for (see chain_loops.h).
ZIRCONV_HOT WalkStop walkBody(const uint8_t *origin, const PlaceTables &places,
                              const uint32_t *lookupB, WalkState &state, int16_t *outA,
                              uint64_t *boundsA, uint64_t *boundsB, int64_t mostA, int64_t mostB) {
    uint64_t bufferA = state.a->buffer, bufferB = state.b->buffer;
    uint32_t countA = state.a->count, countB = state.b->count;
    uint64_t nextA = state.a->next, nextB = state.b->next;
    int placeA = state.placeA, placeB = state.placeB;
    int64_t na = state.na, nb = state.nb;
    const uint64_t endA = state.endA;
    int peekShift = 64 - kDifferenceLookupBits;
    asm("" : "+r"(peekShift));
    // A sample's code and extra bits taken, and the chain topped up.
    auto take = [origin](uint32_t entry, uint64_t &buffer, uint32_t &count,
                         uint64_t &next) ZIRCONV_HOT_LAMBDA {
        const uint32_t codeAndExtra = static_cast<uint32_t>(buffer >> ((0u - entry) & 63));
        buffer <<= entry & 63;
        count -= entry;
        refillAfterTaking(origin, buffer, count, next);
        return static_cast<int32_t>(codeAndExtra) + lookupOffset(entry);
    };
    WalkStop stop = WalkStop::Limits;
    while (nb < mostB) {
        const uint32_t *tableB = lookupB != nullptr ? lookupB : places.lookup[placeB];
        const uint32_t entryB = tableB[bufferB >> peekShift];
        if (__builtin_expect(lookupTotalBits(entryB) == 0, 0)) {
            stop = WalkStop::B;
            break;
        }
        take(entryB, bufferB, countB, nextB);
        placeB = places.wrap[placeB + 1];
        boundsB[++nb] = nextB * 8 - static_cast<uint8_t>(countB);
        if (na >= mostA || nextA >= endA) continue;
        const uint32_t entryA = places.lookup[placeA][bufferA >> peekShift];
        if (__builtin_expect(lookupTotalBits(entryA) == 0, 0)) {
            stop = WalkStop::A;
            break;
        }
        outA[na] = static_cast<int16_t>(take(entryA, bufferA, countA, nextA));
        placeA = places.wrap[placeA + 1];
        boundsA[++na] = nextA * 8 - static_cast<uint8_t>(countA);
    }
    state.a->buffer = bufferA;
    state.a->count = countA;
    state.a->next = nextA;
    state.b->buffer = bufferB;
    state.b->count = countB;
    state.b->next = nextB;
    state.placeA = placeA;
    state.placeB = placeB;
    state.na = na;
    state.nb = nb;
    return stop;
}
[[gnu::noinline]] WalkStop walkAnyProcessor(const uint8_t *origin, const PlaceTables &places,
                                            const uint32_t *lookupB, WalkState &state,
                                            int16_t *outA, uint64_t *boundsA, uint64_t *boundsB,
                                            int64_t mostA, int64_t mostB) {
    return walkBody(origin, places, lookupB, state, outA, boundsA, boundsB, mostA, mostB);
}

#if defined(__x86_64__) && defined(__GNUC__)
[[gnu::noinline, gnu::target("bmi2")]] WalkStop walkBmi2(
    const uint8_t *origin, const PlaceTables &places, const uint32_t *lookupB, WalkState &state,
    int16_t *outA, uint64_t *boundsA, uint64_t *boundsB, int64_t mostA, int64_t mostB) {
    return walkBody(origin, places, lookupB, state, outA, boundsA, boundsB, mostA, mostB);
}
#endif
// The loop ThreeChains stands for (see chain_loops.h).
template <bool Phased>
ZIRCONV_HOT void threeChainsBody(const uint8_t *origin, const uint32_t *lookup,
                                 const int32_t *offsets, const PlaceTables *places,
                                 [[maybe_unused]] int phaseA, [[maybe_unused]] int phaseB,
                                 [[maybe_unused]] int phaseC, Chain &chainA, Chain &chainB,
                                 Chain &chainC, int16_t *&toA, int16_t *&toB, int16_t *&toC,
                                 uint64_t stopA, uint64_t stopB, uint64_t stopC,
                                 const int16_t *endA, const int16_t *endB, const int16_t *endC) {
    uint64_t bufferA = chainA.buffer, bufferB = chainB.buffer, bufferC = chainC.buffer;
    uint32_t countA = chainA.count, countB = chainB.count, countC = chainC.count;
    uint64_t nextA = chainA.next, nextB = chainB.next, nextC = chainC.next;
    int16_t *outA = toA, *outB = toB, *outC = toC;
    int peekShift = 64 - kDifferenceLookupBits;
    asm("" : "+r"(peekShift));
    auto runOf = [lookup, offsets, places, &peekShift](
                     uint64_t &buffer, uint32_t &count, int16_t *&out,
                     [[maybe_unused]] int &phase) ZIRCONV_HOT_LAMBDA {
#pragma GCC unroll 3
        for (int k = 0; k < kRunSamples; ++k) {
            if constexpr (Phased) {
                if (!placedSampleOfRun(places->lookup[phase + k], peekShift, buffer, count, out)) {
                    phase = places->wrap[phase + k];
                    return false;
                }
            } else if (!sampleOfRun(lookup, offsets, peekShift, buffer, count, out)) {
                return false;
            }
        }
        return true;
    };
    auto longSample = [origin, lookup, places, &peekShift](uint64_t &buffer, uint32_t &count,
                                                           uint64_t &next, int16_t *&out,
                                                           int &phase) ZIRCONV_HOT_LAMBDA {
        return longSampleAt<Phased>(origin, lookup, places, peekShift, buffer, count, next, out,
                                    phase);
    };
    // As in bothChainsBody: the usual refill before the first run, one
    // without a test after each.
    topUpBits(origin, bufferA, countA, nextA);
    topUpBits(origin, bufferB, countB, nextB);
    topUpBits(origin, bufferC, countC, nextC);
    const uint64_t stopByteA = stopA / 8, stopByteB = stopB / 8, stopByteC = stopC / 8;
    constexpr uint64_t farthest = 16;
    bool whole = true;
    while (whole) {
        const int64_t room = std::min({endA - outA, endB - outB, endC - outC});
        if (room <= 0 || nextA >= stopByteA || nextB >= stopByteB || nextC >= stopByteC) break;
        const uint64_t before = std::min({stopByteA - nextA, stopByteB - nextB, stopByteC - nextC});
        const int64_t safe = static_cast<int64_t>(std::max<uint64_t>(1, before / farthest));
        for (int64_t runs = std::min((room + kRunSamples - 1) / kRunSamples, safe); runs > 0;
             --runs) {
            // A run cut short by a long sample goes on at the next run.
            if ((!runOf(bufferA, countA, outA, phaseA) &&
                 !longSample(bufferA, countA, nextA, outA, phaseA)) ||
                (!runOf(bufferB, countB, outB, phaseB) &&
                 !longSample(bufferB, countB, nextB, outB, phaseB)) ||
                (!runOf(bufferC, countC, outC, phaseC) &&
                 !longSample(bufferC, countC, nextC, outC, phaseC))) {
                whole = false;
                break;
            }
            refillAfterTaking(origin, bufferA, countA, nextA);
            refillAfterTaking(origin, bufferB, countB, nextB);
            refillAfterTaking(origin, bufferC, countC, nextC);
        }
    }
    chainA.buffer = bufferA;
    chainA.count = countA;
    chainA.next = nextA;
    chainB.buffer = bufferB;
    chainB.count = countB;
    chainB.next = nextB;
    chainC.buffer = bufferC;
    chainC.count = countC;
    chainC.next = nextC;
    toA = outA;
    toB = outB;
    toC = outC;
}
template <bool Phased>
[[gnu::noinline]] void threeChainsAnyProcessor(const uint8_t *origin, const uint32_t *lookup,
                                               const int32_t *offsets, const PlaceTables *places,
                                               int phaseA, int phaseB, int phaseC, Chain &a,
                                               Chain &b, Chain &c, int16_t *&toA, int16_t *&toB,
                                               int16_t *&toC, uint64_t stopA, uint64_t stopB,
                                               uint64_t stopC, const int16_t *endA,
                                               const int16_t *endB, const int16_t *endC) {
    threeChainsBody<Phased>(origin, lookup, offsets, places, phaseA, phaseB, phaseC, a, b, c, toA,
                            toB, toC, stopA, stopB, stopC, endA, endB, endC);
}

#if defined(__x86_64__) && defined(__GNUC__)
template <bool Phased>
[[gnu::noinline, gnu::target("bmi2")]] void threeChainsBmi2(
    const uint8_t *origin, const uint32_t *lookup, const int32_t *offsets,
    const PlaceTables *places, int phaseA, int phaseB, int phaseC, Chain &a, Chain &b, Chain &c,
    int16_t *&toA, int16_t *&toB, int16_t *&toC, uint64_t stopA, uint64_t stopB, uint64_t stopC,
    const int16_t *endA, const int16_t *endB, const int16_t *endC) {
    threeChainsBody<Phased>(origin, lookup, offsets, places, phaseA, phaseB, phaseC, a, b, c, toA,
                            toB, toC, stopA, stopB, stopC, endA, endB, endC);
}
#endif

}  // namespace

BothChains bothChainsForThisProcessor(bool pairs, int places, bool placeFreeB) {
    return chainsForThisProcessor<true>(pairs, places, placeFreeB);
}
BothChains chainAloneForThisProcessor(bool pairs, int places) {
    return chainsForThisProcessor<false>(pairs, places, false);
}
WalkBoth walkForThisProcessor() {
#if defined(__x86_64__) && defined(__GNUC__)
    if (processorHasBmi2()) return walkBmi2;
#endif
    return walkAnyProcessor;
}
ThreeChains threeChainsForThisProcessor(bool phased) {
#if defined(__x86_64__) && defined(__GNUC__)
    if (processorHasBmi2()) return phased ? threeChainsBmi2<true> : threeChainsBmi2<false>;
#endif
    return phased ? threeChainsAnyProcessor<true> : threeChainsAnyProcessor<false>;
}

}  // namespace zirconv::lossless
