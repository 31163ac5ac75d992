/*
 * Turns the raw arguments of an encode call into a checked `EncodeJob`, and separately scans the
 * samples for values too large for the precision. `makeEncodeJob` checks the image arguments, then
 * the options, and fills the job only once all those checks have passed. `checkSampleRange` relies
 * on the result: it reads rows through the pointer, stride and sample width accepted there, so it
 * has to run on a filled job. Both signal failure by throwing, with a message that names the
 * offending value.
 */
#include "lossless/encoder/job.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/caller_structs.h"
#include "common/failure.h"
#include "common/thread_team.h"

namespace zirconv::lossless {

namespace {

constexpr int32_t kLargestDimension = 65535;  // frame header fields are 16 bits
constexpr uint32_t kLongestComment = 65533;   // COM length field counts itself

// The members of 1.2 (scanPerComponent, those reporting the automatic
// choice, threads) are read and written only when the caller has them: a
// struct whose size stops before `threads` asks for the caller's thread.
constexpr size_t kReportingOptionsSize =
    ZIRCONV_END_OF(ZirConvLosslessEncodeOptions, chosenPredictor);
constexpr size_t kThreadsOptionsSize = ZIRCONV_END_OF(ZirConvLosslessEncodeOptions, threads);

[[noreturn]] void refuse(const std::string &text) {
    throw Failure(ZIRCONV_BAD_ARGUMENT, text);
}

// The largest sample of one row, widened.
template <typename Sample>
uint32_t rowMaximum(const uint8_t *row, int32_t count) {
    const Sample *s = reinterpret_cast<const Sample *>(row);
    Sample all = 0;
    // An OR of all samples has a bit above the precision exactly when one of
    // them has; it vectorises where a maximum with early exit does not.
    for (int32_t i = 0; i < count; ++i) all = static_cast<Sample>(all | s[i]);
    // This can be larger than any sample: 4 and 3 give 7. Only a comparison with a limit of the
    // form 2^n - 1 is meaningful.
    return all;
}

// Rows are tested whole first; the slower search by sample runs only in a row known to hold an
// offender, so it ends in the throw. Bytes between the row's end and the stride are not looked at.
template <typename Sample>
void findOutOfRange(const EncodeJob &job) {
    const uint32_t limit = (1u << job.precision) - 1;
    const int32_t count = job.samplesPerRow();
    for (int32_t y = 0; y < job.height; ++y) {
        const uint8_t *row = job.samples + static_cast<size_t>(y) * job.stride;
        if (rowMaximum<Sample>(row, count) <= limit) continue;
        const Sample *s = reinterpret_cast<const Sample *>(row);
        for (int32_t i = 0; i < count; ++i) {
            if (s[i] <= limit) continue;
            // Samples are interleaved: with 3 components, index 7 is component 1 of column 2, both
            // counted from 0.
            throw Failure(ZIRCONV_SAMPLE_OUT_OF_RANGE,
                          "sample " + std::to_string(s[i]) + " of component " +
                              std::to_string(i % job.components) + " at row " + std::to_string(y) +
                              ", column " + std::to_string(i / job.components) + " is above " +
                              std::to_string(limit) + ", the largest of precision " +
                              std::to_string(job.precision));
        }
    }
}

}  // namespace

// A refused argument leaves `job` untouched. `sampleStep` is not set here and keeps the value the
// job came with.
void makeEncodeJob(const void *samples, int32_t bytesPerSample, int32_t width, int32_t height,
                   int32_t components, int32_t precision, int32_t stride,
                   const ZirConvLosslessEncodeOptions *options, EncodeJob &job) {
    if (samples == nullptr) refuse("no samples (null pointer)");
    if (bytesPerSample != 1 && bytesPerSample != 2) {
        refuse("bytes per sample must be 1 or 2, not " + std::to_string(bytesPerSample));
    }
    if (width < 1 || width > kLargestDimension || height < 1 || height > kLargestDimension) {
        refuse("width and height must be 1 to 65535, not " + std::to_string(width) + " x " +
               std::to_string(height));
    }
    if (components < 1 || components > 4) {
        refuse("components must be 1 to 4, not " + std::to_string(components));
    }
    // The upper bound is computed from `bytesPerSample`, so that has to be checked first.
    if (precision < 2 || precision > 8 * bytesPerSample) {
        refuse("precision must be 2 to " + std::to_string(8 * bytesPerSample) + " for " +
               std::to_string(bytesPerSample) + "-byte samples, not " + std::to_string(precision));
    }
    const int64_t rowBytes = int64_t{width} * components * bytesPerSample;
    // A row is at least one byte, so this also refuses zero and negative strides, and the later
    // cast to `size_t` keeps the value.
    if (stride < rowBytes) {
        refuse("stride " + std::to_string(stride) + " is smaller than a row of " +
               std::to_string(rowBytes) + " bytes");
    }
    // The OR has its low bit set when either the address or the stride is odd. With both even,
    // every row starts at an even address, as reading it through a `uint16_t` pointer needs.
    if (bytesPerSample == 2 &&
        ((reinterpret_cast<uintptr_t>(samples) | static_cast<uintptr_t>(stride)) & 1) != 0) {
        refuse("16-bit samples need an even address and an even stride");
    }

    ZirConvLosslessEncodeOptions chosen;
    // With null options these zeros are the settings: predictor 1, no point transform, no restart
    // markers, no comment.
    std::memset(&chosen, 0, sizeof chosen);
    ZirConvLosslessEncodeOptions *report = nullptr;
    if (options != nullptr) {
        // Callers built against an earlier header pass a shorter struct: the
        // members it has are read, the later ones stay 0 (and are never
        // written).
        requireStruct(options);
        chosen = readCallerStruct(*options);
        // A size that ends inside `threads` does not have it.
        if (options->size < kThreadsOptionsSize) chosen.threads = 0;
        if (options->size >= kReportingOptionsSize) {
            // Points at the caller's own struct, since `chosen` is a local copy that is gone on
            // return.
            report = const_cast<ZirConvLosslessEncodeOptions *>(options);
        }
    }
    const bool automatic = chosen.predictor == ZIRCONV_PREDICTOR_AUTO;
    int32_t predictor = chosen.predictor == 0 || automatic ? 1 : chosen.predictor;
    if (predictor < 1 || predictor > 7) {
        refuse("predictor must be 1 to 7 (or 0 for 1, or ZIRCONV_PREDICTOR_AUTO), not " +
               std::to_string(chosen.predictor));
    }
    // At least one bit must remain after the shift: the starting prediction is 1 << (precision -
    // pointTransform - 1), which for precision 8 and transform 7 is 1 << 0.
    if (chosen.pointTransform < 0 || chosen.pointTransform >= precision) {
        refuse("point transform must be 0 to " + std::to_string(precision - 1) + ", not " +
               std::to_string(chosen.pointTransform));
    }
    // The limit applies to pixels, not rows: at width 1000, 65 rows pass (65000) and 66 do not.
    // The product is taken in 64 bits because `restartRows` has no upper bound of its own yet.
    if (chosen.restartRows < 0 || int64_t{chosen.restartRows} * width > kLargestDimension) {
        refuse("restart interval of " + std::to_string(chosen.restartRows) + " rows of " +
               std::to_string(width) + " pixels does not fit 1 to 65535 pixels");
    }
    if (chosen.threads < 0) {
        refuse("threads must be 0 or more, not " + std::to_string(chosen.threads));
    }
    if (chosen.commentLength > kLongestComment) {
        refuse("comment of " + std::to_string(chosen.commentLength) +
               " bytes is longer than 65533");
    }
    if (chosen.commentLength != 0 && chosen.comment == nullptr) {
        refuse("comment length without a comment (null pointer)");
    }

    // The samples and the comment are borrowed, not copied, so both must outlive the job.
    job.samples = static_cast<const uint8_t *>(samples);
    job.bytesPerSample = bytesPerSample;
    job.width = width;
    job.height = height;
    job.components = components;
    job.precision = precision;
    job.stride = static_cast<size_t>(stride);
    job.predictor = predictor;
    job.automaticPredictor = automatic;
    job.scanPerComponent = automatic && chosen.scanPerComponent != 0 && components > 1;
    // With a predictor fixed by the caller the report stays null, and the options are not written
    // to.
    job.report = automatic ? report : nullptr;
    job.reportSize = job.report != nullptr ? options->size : 0;
    job.pointTransform = chosen.pointTransform;
    job.restartRows = chosen.restartRows;
    job.fixedTable = chosen.fixedTable != 0;
    job.comment = static_cast<const uint8_t *>(chosen.comment);
    job.commentLength = chosen.commentLength;
    job.progress = chosen.progress;
    job.threads = static_cast<int32_t>(threadsToUse(chosen.threads));
}

void checkSampleRange(const EncodeJob &job) {
    // When the precision fills the sample type, no value can be too large: 8 bits in a `uint8_t`
    // allow 0 to 255. The scan is skipped.
    if (job.precision == 8 * job.bytesPerSample) return;
    if (job.bytesPerSample == 1) {
        findOutOfRange<uint8_t>(job);
    } else {
        findOutOfRange<uint16_t>(job);
    }
}

}  // namespace zirconv::lossless
