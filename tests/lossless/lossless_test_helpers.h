// Helpers of the lossless decoder tests: a destination buffer with canaries
// around and between its rows, a progress recorder, and decoding from bytes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "lossless/decoder/decode_driver.h"
#include "lossless/decoder/decoder_context.h"
#include "lossless/decoder/lossless_records.h"
#include "support/memory_stream.h"
#include "zirconv.h"

namespace lossless_test {

constexpr uint8_t kCanary = 0xA5;

// `rows` rows of `rowBytes` bytes, `stride` apart, with `guard` canary bytes
// before the first row and after the last; every byte starts as the canary.
struct GuardedBuffer {
    GuardedBuffer(int32_t rowBytes, int32_t rows, int32_t padding = 7, int32_t guard = 64)
        : rowBytes(rowBytes),
          rows(rows),
          stride(rowBytes + padding),
          guard(guard),
          bytes(static_cast<size_t>(2 * guard) +
                    static_cast<size_t>(stride) * static_cast<size_t>(rows),
                kCanary) {}

    uint8_t *pixels() { return bytes.data() + guard; }
    const uint8_t *row(int32_t k) const {
        return bytes.data() + guard + static_cast<size_t>(k) * stride;
    }
    std::vector<uint8_t> rowBytesOf(int32_t k) const { return {row(k), row(k) + rowBytes}; }
    bool rowUntouched(int32_t k) const {
        for (int32_t i = 0; i < rowBytes; ++i) {
            if (row(k)[i] != kCanary) return false;
        }
        return true;
    }
    // Index of the first byte outside the rows' bytes that is no longer the
    // canary, or -1.
    long firstWriteOutsideRows() const {
        for (size_t i = 0; i < bytes.size(); ++i) {
            long offset = static_cast<long>(i) - guard;
            bool inRow = offset >= 0 && offset < static_cast<long>(stride) * rows &&
                         offset % stride < rowBytes;
            if (!inRow && bytes[i] != kCanary) return static_cast<long>(i);
        }
        return -1;
    }

    int32_t rowBytes, rows, stride, guard;
    std::vector<uint8_t> bytes;
};

// Progress reports of the calling thread (the callback has no user data).
std::vector<int32_t> &progressReports();
void recordProgress(int32_t percent);
// 0, then 100 * r / height for r = 1 .. height - 1.
std::vector<int32_t> expectedProgress(int32_t height);

// The lines of a manifest of the shared conformance data (lossless/NAME)
// after its header, each as its tab-separated columns.
std::vector<std::vector<std::string>> readManifest(const std::string &name);

// Decodes `jpeg` from a host stream into `buffer`.
zirconv::lossless::LosslessImportOutcome decodeBytes(const std::vector<uint8_t> &jpeg,
                                                     GuardedBuffer &buffer,
                                                     ProgressCallback progress = nullptr);

}  // namespace lossless_test

namespace lossless_test {

// A decoder context reading a host stream over `bytes`, for the tests of the
// decoder's internal steps.
struct ContextOver {
    explicit ContextOver(std::vector<uint8_t> bytes);
    zirconv_test::MemoryStream stream;
    std::unique_ptr<zirconv::lossless::DecoderContext> ctx;
    zirconv::lossless::DecoderContext &operator*() { return *ctx; }
    zirconv::lossless::DecoderContext *operator->() { return ctx.get(); }
};

// A table from its BITS counts (counts[L - 1] codes of length L) and
// HUFFVAL symbols, with its decoding arrays built.
zirconv::lossless::HuffmanTable builtTable(const std::vector<int> &counts,
                                           const std::vector<uint8_t> &symbols);

// Random valid BITS counts and symbols (0..16): at each length some of the
// free codes, fewer than `maxTake` and never all of them, so no table is
// over-full and none complete.
zirconv::lossless::HuffmanTable randomTable(std::mt19937 &random, uint32_t maxTake);

// The text errorHook was given while `step` ran, or "(no error)".
std::string hookTextOf(const std::function<void()> &step);

}  // namespace lossless_test
