/*
 * Produces the differences of one row per call. The row's samples are gathered if they are spread
 * out, shifted into current_, and compared with their left neighbours and with above_, the row of
 * the call before. That shared state is why rows must come in order except where an interval
 * starts. The returned pointer is to a buffer that the next call overwrites.
 */
#include "lossless/encoder/differences.h"

#include <cstring>

#include "lossless/predictors.h"

namespace zirconv::lossless {

namespace {

// -32767..32768: congruent to the difference modulo 2^16.
[[gnu::always_inline]] inline int32_t wrapDifference(int32_t d) {
    // Only multiples of 65536 are added or taken away: 40000 becomes 72767, masked to 7231, then
    // -25536. The offset 32767 makes -32768 come out as 32768, never the reverse.
    return ((d + 32767) & 0xFFFF) - 32767;
}

// Written as plain loops over whole rows so that the compiler vectorises
// them: nothing depends on a difference computed in the same row.
template <typename Sample, int PSV>
void rowDifferences(const uint8_t *source, int32_t shift, int32_t *current, const int32_t *above,
                    int32_t *differences, int32_t count, int32_t components, bool startsInterval,
                    int32_t initial) {
    const Sample *samples = reinterpret_cast<const Sample *>(source);
    for (int32_t i = 0; i < count; ++i) current[i] = samples[i] >> shift;
    const int32_t c = components;
    if (startsInterval) {
        for (int32_t i = 0; i < c; ++i) differences[i] = wrapDifference(current[i] - initial);
        for (int32_t i = c; i < count; ++i) {
            // The entry c places back belongs to the same component: with 3 components, entry 4
            // predicts from entry 1.
            differences[i] = wrapDifference(current[i] - current[i - c]);
        }
        return;
    }
    for (int32_t i = 0; i < c; ++i) differences[i] = wrapDifference(current[i] - above[i]);
    for (int32_t i = c; i < count; ++i) {
        int32_t prediction = predict<PSV>(current[i - c], above[i], above[i - c]);
        differences[i] = wrapDifference(current[i] - prediction);
    }
}

// The predictor is picked once per job, so the row loops carry no switch; any value outside 2 to 7
// gets predictor 1.
template <typename Sample>
auto rowFunctionFor(int32_t predictor) {
    switch (predictor) {
        case 2:
            return &rowDifferences<Sample, 2>;
        case 3:
            return &rowDifferences<Sample, 3>;
        case 4:
            return &rowDifferences<Sample, 4>;
        case 5:
            return &rowDifferences<Sample, 5>;
        case 6:
            return &rowDifferences<Sample, 6>;
        case 7:
            return &rowDifferences<Sample, 7>;
        default:
            return &rowDifferences<Sample, 1>;
    }
}

}  // namespace

// Keeps a reference to the job, which must outlive this object. The initial prediction is half the
// shifted range: 16-bit samples with a point transform of 2 start from 8192.
DifferenceRows::DifferenceRows(const EncodeJob &job)
    : job_(job),
      function_(job.bytesPerSample == 1 ? rowFunctionFor<uint8_t>(job.predictor)
                                        : rowFunctionFor<uint16_t>(job.predictor)),
      initial_(int32_t{1} << (job.precision - job.pointTransform - 1)),
      current_(static_cast<size_t>(job.samplesPerRow())),
      above_(static_cast<size_t>(job.samplesPerRow())),
      differences_(static_cast<size_t>(job.samplesPerRow())),
      gathered_(
          job.sampleStep == 1 ? 0 : static_cast<size_t>(job.samplesPerRow()) * job.bytesPerSample) {
}

const int32_t *DifferenceRows::row(int32_t y, bool startsInterval) {
    // The last row's samples become the row above without a copy; the older row left in current_
    // is overwritten below.
    current_.swap(above_);
    const uint8_t *source = job_.samples + static_cast<size_t>(y) * job_.stride;
    if (job_.sampleStep != 1) {
        // One component of interleaved samples, picked out into a row of its own.
        const size_t step = static_cast<size_t>(job_.sampleStep) * job_.bytesPerSample;
        const size_t bytes = static_cast<size_t>(job_.bytesPerSample);
        for (size_t i = 0; i < gathered_.size() / bytes; ++i) {
            std::memcpy(&gathered_[i * bytes], source + i * step, bytes);
        }
        source = gathered_.data();
    }
    function_(source, job_.pointTransform, current_.data(), above_.data(), differences_.data(),
              job_.samplesPerRow(), job_.components, startsInterval, initial_);
    return differences_.data();
}

}  // namespace zirconv::lossless
