// One encode as the entry points hand it to the encoder: the caller's image
// and options, checked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "zirconv.h"

namespace zirconv::lossless {

struct EncodeJob {
    const uint8_t *samples = nullptr;
    int32_t bytesPerSample = 1;  // 1: uint8_t, 2: native uint16_t
    int32_t width = 0;
    int32_t height = 0;
    int32_t components = 0;
    int32_t precision = 0;
    size_t stride = 0;  // bytes from one row to the next
    // Samples from one pixel to the next in a row: 1, or the source's
    // component count when one component of it is coded alone.
    int32_t sampleStep = 1;
    int32_t predictor = 1;  // 1..7
    // The caller asked for the predictor that gives the smallest file
    // (`predictor` then is only a placeholder until the choice is made).
    bool automaticPredictor = false;
    int32_t pointTransform = 0;  // 0..precision - 1
    int32_t restartRows = 0;     // 0: no restart markers
    bool fixedTable = false;
    const uint8_t *comment = nullptr;
    uint32_t commentLength = 0;
    ProgressCallback progress = nullptr;
    // With the automatic predictor, one scan per component may be written.
    bool scanPerComponent = false;
    // Where the automatic choice is reported: the caller's options, when
    // their size covers at least the first member that reports it; else
    // null. reportSize: the caller's size, which members are written.
    ZirConvLosslessEncodeOptions *report = nullptr;
    uint32_t reportSize = 0;
    // Threads the encode may use, the caller's included: 1 to 64.
    int32_t threads = 1;

    int32_t samplesPerRow() const { return width * components; }
};

// Fills `job` from an entry point's arguments; throws a Failure
// (ZIRCONV_BAD_ARGUMENT, with the reason) when one of them is out of range.
void makeEncodeJob(const void *samples, int32_t bytesPerSample, int32_t width, int32_t height,
                   int32_t components, int32_t precision, int32_t stride,
                   const ZirConvLosslessEncodeOptions *options, EncodeJob &job);

// Throws a Failure (ZIRCONV_SAMPLE_OUT_OF_RANGE, naming the first such
// sample) when a sample is above 2^precision - 1.
void checkSampleRange(const EncodeJob &job);

}  // namespace zirconv::lossless
