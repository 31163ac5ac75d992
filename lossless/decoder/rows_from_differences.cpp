#include "lossless/decoder/rows_from_differences.h"

#include <algorithm>
#include <type_traits>
#include <utility>

#include "lossless/decoder/above_sum.h"
#include "lossless/decoder/hot_inline.h"
#include "lossless/decoder/row_shapes.h"
#include "lossless/decoder/running_sum.h"
#include "lossless/predictors.h"

namespace zirconv::lossless {

namespace {

// The base (half the samples' range) of samples of 14 bits.
constexpr int32_t kWidestUnkeptBase = 1 << 13;

// A sample predicted from its left neighbour `left`, the sample above `b`
// and the one above-left `c` (predictors 4 to 7), not kept to 16 bits: with
// predictors 4 and 6, `u` is its difference plus the sample above (see
// addAbove), taken as a signed 16-bit value; with 5 and 7, `d` is its
// difference.
template <int Rule>
ZIRCONV_HOT int32_t unkeptFromTheLeft(int32_t left, int32_t b, int32_t c, int32_t u, int32_t d) {
    if constexpr (Rule == 4) {
        return left + (static_cast<int16_t>(u) - c);
    } else if constexpr (Rule == 6) {
        return static_cast<int16_t>(u) + ((left - c) >> 1);
    } else if constexpr (Rule == 5) {
        return left + (((b - c) >> 1) + d);
    } else {
        static_assert(Rule == 7, "predictors 4 to 7");
        return ((left + b) >> 1) + d;
    }
}

// A row of one component from column 1 on, from the left, predictors 4 to
// 7; with predictors 4 and 6, current[] holds each difference plus the
// sample above (addAbove), taken as a signed 16-bit value. Without `Wrap`,
// samples are not kept to 16 bits as they go, which takes a step off the
// chain from each sample to the next; what comes back then has a bit above
// the low 16 where any sample left 0..65535, and the row must be taken
// again with `Wrap`. Intact samples of 14 bits at most never do: they fit
// their precision, and the difference plus the sample above, the sample less
// Ra - Rc (predictor 4) or half of it (6), lies between -2^14 and 2^15, a
// signed 16-bit value. Only damaged or made-up data makes the second pass.
template <int Rule, bool Wrap>
ZIRCONV_HOT uint32_t rowFromTheLeft(const int16_t *differences, int32_t width, uint16_t *current,
                                    const uint16_t *previous) {
    uint32_t spill = 0;
    int32_t left = current[0];
    int32_t x = 1;
    if constexpr (!Wrap && (Rule == 6 || Rule == 7)) {
        // Two samples a step: the second's prediction written out from the
        // sample before the first, so that the chain from one step to the
        // next takes five operations for two samples rather than six.
        for (; x + 1 < width; x += 2) {
            int32_t first, second;
            if constexpr (Rule == 6) {
                const int32_t u1 = static_cast<int16_t>(current[x]);
                const int32_t u2 = static_cast<int16_t>(current[x + 1]);
                const int32_t half = (left - previous[x - 1]) >> 1;
                first = u1 + half;
                second = u2 + ((half + (u1 - previous[x])) >> 1);
            } else {
                const int32_t d1 = differences[x], d2 = differences[x + 1];
                const int32_t half = (left + previous[x]) >> 1;
                first = half + d1;
                second = ((half + (d1 + previous[x + 1])) >> 1) + d2;
            }
            spill |= static_cast<uint32_t>(first) | static_cast<uint32_t>(second);
            current[x] = static_cast<uint16_t>(first);
            current[x + 1] = static_cast<uint16_t>(second);
            left = second;
        }
    }
    for (; x < width; ++x) {
        int32_t value =
            unkeptFromTheLeft<Rule>(left, previous[x], previous[x - 1], current[x], differences[x]);
        if constexpr (Wrap) {
            value = static_cast<uint16_t>(value);
        } else {
            spill |= static_cast<uint32_t>(value);
        }
        left = value;
        current[x] = static_cast<uint16_t>(value);
    }
    return spill;
}

// A row below `previous` from column 1 on, its column 0 taken from above.
// With predictors 4 and 6 the sample above is taken for the whole row first
// (addAbove), leaving Ra and Rc to the loop from the left; samples of 14
// bits at most (half their range, the base, 8192 at most) are not kept to
// 16 bits as they go, and a row that leaves 0..65535 is taken again kept to
// them.
template <int Rule>
void columnsAfterTheFirst(const int16_t *d, int32_t width, int32_t base, uint16_t *row,
                          const uint16_t *above) {
    if constexpr (Rule == 1) {
        runningSum(d + 1, width - 1, row[0], row + 1);
    } else if constexpr (Rule == 2) {
        addAbove(d + 1, above + 1, row + 1, width - 1);
    } else if constexpr (Rule >= 4) {
        if constexpr (Rule == 4 || Rule == 6) addAbove(d + 1, above + 1, row + 1, width - 1);
        if (base <= kWidestUnkeptBase &&
            rowFromTheLeft<Rule, false>(d, width, row, above) >> 16 == 0) {
            return;
        }
        if constexpr (Rule == 4 || Rule == 6) addAbove(d + 1, above + 1, row + 1, width - 1);
        rowFromTheLeft<Rule, true>(d, width, row, above);
    } else {
        int32_t left = row[0];
        for (int32_t x = 1; x < width; ++x) {
            left = reconstruct(predict<Rule>(left, above[x], above[x - 1]), d[x]);
            row[x] = static_cast<uint16_t>(left);
        }
    }
}

// One row from its differences: the first of the scan from the base and from
// the left, every other by the predictor, column 0 from above.
template <int Rule>
void reconstructRow(const int16_t *differences, int32_t width, int32_t base, uint16_t *current,
                    const uint16_t *previous) {
    if (previous == nullptr) {
        runningSum(differences, width, base, current);
        return;
    }
    current[0] = static_cast<uint16_t>(reconstruct(previous[0], differences[0]));
    columnsAfterTheFirst<Rule>(differences, width, base, current, previous);
}

// Rows of one component predicted from the left and above through Ra
// (predictors 6 and 7) two at a time: the second taken from the first as the
// first goes, its sample x beside the first's x + 1. Each row's chain from a
// sample to its right-hand neighbour is as long as before, but the two run
// side by side. Column 0 both rows take from above; then the first row's
// column 1 alone, and each step a sample of each row. Samples are not kept
// to 16 bits as they go, as in rowFromTheLeft without `Wrap`; false where
// any left 0..65535 (damaged or made-up data), and then the rows must be
// taken again one by one.
template <int Rule>
bool twoRowsFromTheLeft(const int16_t *d0, const int16_t *d1, int32_t width, uint16_t *row0,
                        uint16_t *row1, const uint16_t *previous) {
    row0[0] = static_cast<uint16_t>(reconstruct(previous[0], d0[0]));
    row1[0] = static_cast<uint16_t>(reconstruct(row0[0], d1[0]));
    if (width == 1) return true;
    uint32_t spill = 0;
    int32_t left0 = row0[0];
    int32_t left1 = row1[0];
    int32_t above2 = left0;  // the first row's sample two columns back
    left0 = unkeptFromTheLeft<Rule>(left0, previous[1], previous[0], d0[1] + previous[1], d0[1]);
    row0[1] = static_cast<uint16_t>(left0);
    spill |= static_cast<uint32_t>(left0);
    for (int32_t x = 2; x < width; ++x) {
        const int32_t above1 = left0;
        left0 = unkeptFromTheLeft<Rule>(left0, previous[x], previous[x - 1], d0[x] + previous[x],
                                        d0[x]);
        left1 = unkeptFromTheLeft<Rule>(left1, above1, above2, d1[x - 1] + above1, d1[x - 1]);
        row0[x] = static_cast<uint16_t>(left0);
        row1[x - 1] = static_cast<uint16_t>(left1);
        spill |= static_cast<uint32_t>(left0) | static_cast<uint32_t>(left1);
        above2 = above1;
    }
    left1 = unkeptFromTheLeft<Rule>(left1, left0, above2, d1[width - 1] + left0, d1[width - 1]);
    row1[width - 1] = static_cast<uint16_t>(left1);
    spill |= static_cast<uint32_t>(left1);
    return spill >> 16 == 0;
}

// Two rows of one component, the second below the first, from their
// differences: side by side where the samples are of 14 bits at most (half
// their range, the base, 8192 at most), else one after the other.
template <int Rule>
void reconstructTwoRows(const int16_t *d0, const int16_t *d1, int32_t width, int32_t base,
                        uint16_t *row0, uint16_t *row1, const uint16_t *previous) {
    if (base <= kWidestUnkeptBase &&
        twoRowsFromTheLeft<Rule>(d0, d1, width, row0, row1, previous)) {
        return;
    }
    reconstructRow<Rule>(d0, width, base, row0, previous);
    reconstructRow<Rule>(d1, width, base, row1, row0);
}

// A row of groups laid out as `Shape` says, from its differences, as the
// row loop of that layout reconstructs it: a lead row (no row above) from
// the base in its first group and from the left after it. Each place's
// left neighbour stays in a register from group to group.
template <int Rule, class Shape, bool Lead>
ZIRCONV_HOT void reconstructGroups(const int16_t *differences, int32_t samples, int32_t base,
                                   uint16_t *current, const uint16_t *previous) {
    constexpr int G = Shape::kPlaces;
    constexpr auto places = std::make_integer_sequence<int, G>{};
    int32_t left[G];
    forEachPlace(
        [&](auto place) ZIRCONV_HOT_LAMBDA {
            constexpr int k = decltype(place)::value;
            int32_t predicted;
            if constexpr (!Shape::firstGroupFromLeft(k)) {
                predicted = Lead ? base : previous[k];
            } else if constexpr (Lead) {
                predicted = left[Shape::leftOf(k)];
            } else {
                predicted = predict<Rule>(left[Shape::leftOf(k)], previous[k],
                                          previous[k - Shape::aboveLeftBack(k)]);
            }
            left[k] = reconstruct(predicted, differences[k]);
            current[k] = static_cast<uint16_t>(left[k]);
        },
        places);
    for (int32_t i = G; i < samples; i += G) {
        forEachPlace(
            [&](auto place) ZIRCONV_HOT_LAMBDA {
                constexpr int k = decltype(place)::value;
                int32_t predicted;
                if constexpr (Lead) {
                    predicted = left[Shape::leftOf(k)];
                } else {
                    const uint16_t *above = previous + i;
                    predicted = predict<Rule>(left[Shape::leftOf(k)], above[k],
                                              above[k - Shape::aboveLeftBack(k)]);
                }
                left[k] = reconstruct(predicted, differences[i + k]);
                current[i + k] = static_cast<uint16_t>(left[k]);
            },
            places);
    }
}

// An interleaved row of G components below another, predictors 4 to 7, as
// rowFromTheLeft takes a row of one component: each component's chain from
// its sample one column before, G samples back; with predictors 4 and 6,
// current[] holds each difference plus the sample above (addAbove); the
// samples not kept to 16 bits, and the row to be taken again where any left
// 0..65535 (a bit above the low 16 in what comes back).
template <int Rule, int G>
ZIRCONV_HOT uint32_t columnsFromTheLeft(const int16_t *differences, int32_t samples,
                                        uint16_t *current, const uint16_t *previous) {
    uint32_t spill = 0;
    int32_t left[G];
    for (int k = 0; k < G; ++k) {
        // The first column from above.
        if constexpr (Rule == 4 || Rule == 6) {
            left[k] = current[k];
        } else {
            left[k] = reconstruct(previous[k], differences[k]);
            current[k] = static_cast<uint16_t>(left[k]);
        }
    }
    for (int32_t x = G; x < samples; x += G) {
        forEachPlace(
            [&](auto place) ZIRCONV_HOT_LAMBDA {
                constexpr int k = decltype(place)::value;
                const int32_t value =
                    unkeptFromTheLeft<Rule>(left[k], previous[x + k], previous[x + k - G],
                                            current[x + k], differences[x + k]);
                spill |= static_cast<uint32_t>(value);
                left[k] = value;
                current[x + k] = static_cast<uint16_t>(value);
            },
            std::make_integer_sequence<int, G>{});
    }
    return spill;
}

template <class Shape>
constexpr bool kInterleaved = std::is_same_v<Shape, InterleavedShape<Shape::kPlaces>>;

template <int Rule, class Shape>
void reconstructGroupedRow(const int16_t *differences, int32_t samples, int32_t base,
                           uint16_t *current, const uint16_t *previous) {
    // Interleaved rows predicted from the left throughout (the first group
    // from above, or the first row's from the base): each component's
    // running sum, in vectors.
    if constexpr (Rule == 1 && kInterleaved<Shape>) {
        int32_t starts[Shape::kPlaces];
        for (int k = 0; k < Shape::kPlaces; ++k) {
            starts[k] = previous == nullptr ? base : previous[k];
        }
        interleavedRunningSum(differences, samples, Shape::kPlaces, starts, current);
        return;
    }
    // And a 4:2:2 row of three components: its Y samples one running sum,
    // Cb and Cr each their own.
    if constexpr (Rule == 1 && std::is_same_v<Shape, TwoSampleShape<3>>) {
        const int32_t starts[3] = {previous == nullptr ? base : previous[0],
                                   previous == nullptr ? base : previous[2],
                                   previous == nullptr ? base : previous[3]};
        pairRowRunningSum(differences, samples, starts, current);
        return;
    }
    if (previous == nullptr) {
        reconstructGroups<Rule, Shape, true>(differences, samples, base, current, previous);
        return;
    }
    // Interleaved rows predicted from the left and above: the sample above
    // taken for the whole row first with predictors 4 and 6, and samples of
    // 14 bits at most not kept to 16 bits as they go (see rowFromTheLeft).
    if constexpr (Rule >= 4 && kInterleaved<Shape>) {
        if (base <= kWidestUnkeptBase) {
            if constexpr (Rule == 4 || Rule == 6) addAbove(differences, previous, current, samples);
            if (columnsFromTheLeft<Rule, Shape::kPlaces>(differences, samples, current, previous) >>
                    16 ==
                0) {
                return;
            }
        }
    }
    reconstructGroups<Rule, Shape, false>(differences, samples, base, current, previous);
}

// Rows of groups shaped as Shape<components> says.
template <int Rule, template <int> class Shape>
RowReconstructor groupedReconstructorOf(int32_t components) {
    switch (components) {
        case 2:
            return reconstructGroupedRow<Rule, Shape<2>>;
        case 3:
            return reconstructGroupedRow<Rule, Shape<3>>;
        default:  // 4: a scan has 1 to 4 components
            return reconstructGroupedRow<Rule, Shape<4>>;
    }
}

template <int Rule>
RowReconstructor reconstructorOfRule(RowLayout layout, int32_t components) {
    switch (layout) {
        case RowLayout::Interleaved:
            return groupedReconstructorOf<Rule, InterleavedShape>(components);
        case RowLayout::TwoSample:
            return groupedReconstructorOf<Rule, TwoSampleShape>(components);
        case RowLayout::Single:
            break;
    }
    return reconstructRow<Rule>;
}

}  // namespace

RowReconstructor reconstructorFor(const DecoderContext &ctx) {
    const RowLayout layout = ctx.layout;
    const int32_t components = ctx.info.scanComponentCount;
    switch (ctx.info.PSV) {
        case 0:
            return reconstructorOfRule<0>(layout, components);
        case 1:
            return reconstructorOfRule<1>(layout, components);
        case 2:
            return reconstructorOfRule<2>(layout, components);
        case 3:
            return reconstructorOfRule<3>(layout, components);
        case 4:
            return reconstructorOfRule<4>(layout, components);
        case 5:
            return reconstructorOfRule<5>(layout, components);
        case 6:
            return reconstructorOfRule<6>(layout, components);
        default:  // 7: twoChainsSuit takes the defined predictors only
            return reconstructorOfRule<7>(layout, components);
    }
}

TwoRowReconstructor twoRowReconstructorFor(const DecoderContext &ctx) {
    if (ctx.layout != RowLayout::Single) return nullptr;
    switch (ctx.info.PSV) {
        case 6:
            return reconstructTwoRows<6>;
        case 7:
            return reconstructTwoRows<7>;
        default:
            return nullptr;
    }
}

}  // namespace zirconv::lossless
