#include "lossless/encoder/predictor_histograms.h"

#include <cstring>
#include <utility>

#include "common/thread_team.h"
#include "lossless/encoder/band_progress.h"
#include "lossless/encoder/category_codes.h"
#include "lossless/encoder/row_bands.h"
#include "lossless/predictors.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zirconv::lossless {

namespace {

// Each sample's seven categories are counted with four increments: the
// predictors go in pairs, (1, 2), (3, 4), (5, 6) and 7 alone, each pair's
// two categories making one bin of a 17 x 17 table per component. The
// tables' margins are the seven histograms.
constexpr int kCategories = kEncoderCategoryCount;
constexpr int kPairBins = kCategories * kCategories;
constexpr int kPairTables = 4;
// Samples whose bins are worked out before they are counted, a piece of a
// row at a time so that the bins stay in the first-level cache.
constexpr int32_t kPiece = 1024;
// 32-bit bins go into the 64-bit totals before they could overflow.
constexpr uint64_t kSamplesBetweenFlushes = uint64_t{1} << 31;

// -32767..32768: congruent to the difference modulo 2^16, as the coder has it.
inline int32_t wrapped(int32_t d) {
    return ((d + 32767) & 0xFFFF) - 32767;
}

template <int PSV>
inline uint32_t categoryWith(int32_t x, int32_t a, int32_t b, int32_t c) {
    return categoryOf(wrapped(x - predict<PSV>(a, b, c)));
}

// The four bins of one sample, without the component's offset.
inline void pairBins(int32_t x, int32_t a, int32_t b, int32_t c, uint16_t *bins0, uint16_t *bins1,
                     uint16_t *bins2, uint16_t *bins3) {
    *bins0 = static_cast<uint16_t>(categoryWith<1>(x, a, b, c) * kCategories +
                                   categoryWith<2>(x, a, b, c));
    *bins1 = static_cast<uint16_t>(categoryWith<3>(x, a, b, c) * kCategories +
                                   categoryWith<4>(x, a, b, c));
    *bins2 = static_cast<uint16_t>(categoryWith<5>(x, a, b, c) * kCategories +
                                   categoryWith<6>(x, a, b, c));
    *bins3 = static_cast<uint16_t>(categoryWith<7>(x, a, b, c) * kCategories);
}

#if defined(__SSE2__)
// Categories of eight differences held modulo 2^16. The magnitude is
// max(d, -d) read unsigned (-32768 stands for 32768); its bit length is the
// exponent of its float value, less 126, and 0 for 0.
inline __m128i categoriesOf(__m128i d) {
    const __m128i zero = _mm_setzero_si128();
    __m128i magnitude = _mm_max_epi16(d, _mm_sub_epi16(zero, d));
    __m128i low = _mm_castps_si128(_mm_cvtepi32_ps(_mm_unpacklo_epi16(magnitude, zero)));
    __m128i high = _mm_castps_si128(_mm_cvtepi32_ps(_mm_unpackhi_epi16(magnitude, zero)));
    __m128i exponent = _mm_packs_epi32(_mm_srli_epi32(low, 23), _mm_srli_epi32(high, 23));
    return _mm_max_epi16(_mm_sub_epi16(exponent, _mm_set1_epi16(126)), zero);
}

inline __m128i load(const uint16_t *p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
}

inline void store(uint16_t *p, __m128i v) {
    _mm_storeu_si128(reinterpret_cast<__m128i *>(p), v);
}

// Bins of eight samples from `i` on. The predictions are worked out modulo
// 2^16, which is all the differences need: the halved differences of
// predictors 5 and 6 come from the rounding-up average of b and ~c, which is
// floor((b - c) / 2) + 32768 exactly; predictor 7's floor((a + b) / 2) is
// the rounding-up average less the parity of a + b.
inline void pairBins8(const uint16_t *current, const uint16_t *above, int32_t i, int32_t c,
                      uint16_t *bins0, uint16_t *bins1, uint16_t *bins2, uint16_t *bins3) {
    const __m128i x = load(current + i), a = load(current + i - c);
    const __m128i b = load(above + i), ul = load(above + i - c);
    const __m128i ones = _mm_set1_epi16(-1), half = _mm_set1_epi16(-32768);
    const __m128i notUl = _mm_xor_si128(ul, ones);
    const __m128i halfBC = _mm_sub_epi16(_mm_avg_epu16(b, notUl), half);
    const __m128i halfAC = _mm_sub_epi16(_mm_avg_epu16(a, notUl), half);
    const __m128i p4 = _mm_sub_epi16(_mm_add_epi16(a, b), ul);
    const __m128i p5 = _mm_add_epi16(a, halfBC);
    const __m128i p6 = _mm_add_epi16(b, halfAC);
    const __m128i p7 =
        _mm_sub_epi16(_mm_avg_epu16(a, b), _mm_and_si128(_mm_xor_si128(a, b), _mm_set1_epi16(1)));
    const __m128i row = _mm_set1_epi16(kCategories);
    store(bins0, _mm_add_epi16(_mm_mullo_epi16(categoriesOf(_mm_sub_epi16(x, a)), row),
                               categoriesOf(_mm_sub_epi16(x, b))));
    store(bins1, _mm_add_epi16(_mm_mullo_epi16(categoriesOf(_mm_sub_epi16(x, ul)), row),
                               categoriesOf(_mm_sub_epi16(x, p4))));
    store(bins2, _mm_add_epi16(_mm_mullo_epi16(categoriesOf(_mm_sub_epi16(x, p5)), row),
                               categoriesOf(_mm_sub_epi16(x, p6))));
    store(bins3, _mm_mullo_epi16(categoriesOf(_mm_sub_epi16(x, p7)), row));
}
#endif

template <typename Sample>
void loadRow(const uint8_t *source, int32_t shift, uint16_t *row, int32_t count) {
    const Sample *samples = reinterpret_cast<const Sample *>(source);
    for (int32_t i = 0; i < count; ++i) row[i] = static_cast<uint16_t>(samples[i] >> shift);
}

class Census {
public:
    explicit Census(const EncodeJob &job)
        : job_(job),
          count_(job.samplesPerRow()),
          components_(job.components),
          binsPerTable_(static_cast<size_t>(job.components) * kPairBins),
          current_(static_cast<size_t>(count_)),
          above_(static_cast<size_t>(count_)),
          offsets_(static_cast<size_t>(count_)),
          pieceBins_(static_cast<size_t>(kPairTables) * kPiece),
          bins_(2 * kPairTables * binsPerTable_),
          totals_(kPairTables * binsPerTable_),
          common_(static_cast<size_t>(job.components) * kCategories) {
        for (int32_t i = 0; i < count_; ++i) {
            offsets_[i] = static_cast<uint16_t>((i % components_) * kPairBins);
        }
    }

    // Makes row `y` the next to count, with row y - 1 above it: for a band
    // of rows that starts inside the image.
    void startAt(int32_t y) {
        if (y > 0) load(y - 1);
    }

    void countRow(int32_t y, bool startsInterval) {
        load(y);
        if (startsInterval) {
            countIntervalStart();
            return;
        }
        if (pending_ + static_cast<uint64_t>(count_) >= kSamplesBetweenFlushes) flush();
        pending_ += static_cast<uint64_t>(count_);
        const uint16_t *x = current_.data();
        for (int32_t i = 0; i < components_; ++i) {
            ++common_[static_cast<size_t>(i) * kCategories + categoryOf(wrapped(x[i] - above_[i]))];
        }
        for (int32_t start = components_; start < count_; start += kPiece) {
            int32_t end = start + kPiece < count_ ? start + kPiece : count_;
            countPiece(start, end);
        }
    }

    void finish(PredictorHistograms &histograms) {
        flush();
        for (int32_t k = 0; k < components_; ++k) {
            for (int p = 1; p <= kPredictorCount; ++p) {
                uint64_t *h = histograms.of(p, k);
                for (int s = 0; s < kCategories; ++s) h[s] = common_[k * kCategories + s];
            }
            for (int t = 0; t < kPairTables; ++t) {
                const uint64_t *table = &totals_[t * binsPerTable_ + k * kPairBins];
                uint64_t *first = histograms.of(2 * t + 1, k);
                uint64_t *second = t + 1 < kPairTables ? histograms.of(2 * t + 2, k) : nullptr;
                for (int s = 0; s < kCategories; ++s) {
                    for (int r = 0; r < kCategories; ++r) {
                        uint64_t n = table[s * kCategories + r];
                        first[s] += n;
                        if (second != nullptr) second[r] += n;
                    }
                }
            }
        }
    }

private:
    void load(int32_t y) {
        current_.swap(above_);
        const uint8_t *source = job_.samples + static_cast<size_t>(y) * job_.stride;
        if (job_.bytesPerSample == 1) {
            loadRow<uint8_t>(source, job_.pointTransform, current_.data(), count_);
        } else {
            loadRow<uint16_t>(source, job_.pointTransform, current_.data(), count_);
        }
    }

    // The first row of an interval is predicted from the left whatever the
    // predictor, its first pixel from the midpoint.
    void countIntervalStart() {
        const uint16_t *x = current_.data();
        const int32_t initial = int32_t{1} << (job_.precision - job_.pointTransform - 1);
        for (int32_t i = 0; i < count_; ++i) {
            int32_t prediction = i < components_ ? initial : x[i - components_];
            int32_t k = i % components_;
            ++common_[static_cast<size_t>(k) * kCategories +
                      categoryOf(wrapped(x[i] - prediction))];
        }
    }

    void countPiece(int32_t start, int32_t end) {
        const int32_t n = end - start;
        uint16_t *b0 = pieceBins_.data(), *b1 = b0 + kPiece, *b2 = b1 + kPiece, *b3 = b2 + kPiece;
        const uint16_t *x = current_.data(), *above = above_.data();
        const int32_t c = components_;
        int32_t i = start;
#if defined(__SSE2__)
        for (; i + 8 <= end; i += 8) {
            const int32_t j = i - start;
            pairBins8(x, above, i, c, b0 + j, b1 + j, b2 + j, b3 + j);
        }
#endif
        for (; i < end; ++i) {
            const int32_t j = i - start;
            pairBins(x[i], x[i - c], above[i], above[i - c], b0 + j, b1 + j, b2 + j, b3 + j);
        }
        if (c != 1) {
            const uint16_t *offset = offsets_.data() + start;
            for (int32_t j = 0; j < n; ++j) {
                b0[j] = static_cast<uint16_t>(b0[j] + offset[j]);
                b1[j] = static_cast<uint16_t>(b1[j] + offset[j]);
                b2[j] = static_cast<uint16_t>(b2[j] + offset[j]);
                b3[j] = static_cast<uint16_t>(b3[j] + offset[j]);
            }
        }
        // Two copies of the tables, even and odd samples, so that neighbours
        // falling in the same bin (common in smooth images) do not wait on
        // each other's increment.
        uint32_t *even0 = bins_.data(), *even1 = even0 + binsPerTable_;
        uint32_t *even2 = even1 + binsPerTable_, *even3 = even2 + binsPerTable_;
        uint32_t *odd0 = even3 + binsPerTable_, *odd1 = odd0 + binsPerTable_;
        uint32_t *odd2 = odd1 + binsPerTable_, *odd3 = odd2 + binsPerTable_;
        int32_t j = 0;
        for (; j + 2 <= n; j += 2) {
            ++even0[b0[j]];
            ++even1[b1[j]];
            ++even2[b2[j]];
            ++even3[b3[j]];
            ++odd0[b0[j + 1]];
            ++odd1[b1[j + 1]];
            ++odd2[b2[j + 1]];
            ++odd3[b3[j + 1]];
        }
        if (j < n) {
            ++even0[b0[j]];
            ++even1[b1[j]];
            ++even2[b2[j]];
            ++even3[b3[j]];
        }
    }

    void flush() {
        const size_t tableBins = kPairTables * binsPerTable_;
        for (size_t i = 0; i < tableBins; ++i) {
            totals_[i] += uint64_t{bins_[i]} + bins_[tableBins + i];
        }
        std::memset(bins_.data(), 0, bins_.size() * sizeof(uint32_t));
        pending_ = 0;
    }

    const EncodeJob &job_;
    const int32_t count_;
    const int32_t components_;
    const size_t binsPerTable_;
    std::vector<uint16_t> current_, above_;
    std::vector<uint16_t> offsets_;    // per row position: its component's first bin
    std::vector<uint16_t> pieceBins_;  // kPairTables rows of kPiece bins
    std::vector<uint32_t> bins_;       // [even, odd][table][component][bin]
    std::vector<uint64_t> totals_;     // [table][component][bin]
    std::vector<uint64_t> common_;     // [component][category]: alike for all
    uint64_t pending_ = 0;             // samples in bins_ since the last flush
};

}  // namespace

PredictorHistograms countEveryPredictor(const EncodeJob &job, ProgressReport &progress) {
    const std::vector<RowBand> bands = countingBands(job);
    std::vector<PredictorHistograms> counted(bands.size(), PredictorHistograms(job.components));
    ThreadTeam::run(bands.size(), [&](size_t part) {
        const RowBand &band = bands[part];
        BandProgress steps(part == 0 ? &progress : nullptr, static_cast<uint64_t>(job.height),
                           static_cast<uint64_t>(band.rows()));
        Census census(job);
        census.startAt(band.first);
        for (int32_t y = band.first; y < band.end; ++y) {
            census.countRow(y, startsInterval(job, y));
            steps.row();
        }
        census.finish(counted[part]);
    });
    for (size_t part = 1; part < counted.size(); ++part) counted[0].add(counted[part]);
    return std::move(counted[0]);
}

}  // namespace zirconv::lossless
