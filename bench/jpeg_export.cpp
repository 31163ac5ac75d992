// Export overhead: ZirConv_JPEG_Export_ToStream into a host's in-memory stream
// against plain libjpeg compressing the same bottom-up B,G,R pixels straight
// from the buffer rows into memory, with the same quality and defaults.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "jpeg_bench_image.h"
#include "paired_timing.h"
#include "support/memory_stream.h"
#include "zirconv.h"

namespace {

using namespace zirconv_bench;

// Other processes can only slow a run down, so the fastest repetition is the
// best estimate of what the code itself costs.
double minimum(const std::vector<double> &v) { return *std::min_element(v.begin(), v.end()); }

constexpr int32_t kStride = kWidth * 3;

const std::vector<uint8_t> &bottomUpPicture() {
    static const std::vector<uint8_t> pixels = toBottomUpBgr(makeRgbPicture());
    return pixels;
}

// Plain libjpeg: rows straight from the buffer, output into memory.
size_t encodeWithLibjpeg(const std::vector<uint8_t> &pixels) {
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char *out = nullptr;
    unsigned long outSize = 0;
    jpeg_mem_dest(&c, &out, &outSize);
    c.image_width = kWidth;
    c.image_height = kHeight;
    c.input_components = 3;
    c.in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, kQuality, TRUE);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        size_t bufferRow = kHeight - 1 - c.next_scanline;
        JSAMPROW row = const_cast<uint8_t *>(&pixels[bufferRow * kStride]);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    benchmark::DoNotOptimize(out);
    std::free(out);
    return outSize;
}

size_t encodeWithZirConv(const std::vector<uint8_t> &pixels) {
    zirconv_test::MemoryStream stream;
    if (ZirConv_JPEG_Export_ToStream(&stream, pixels.data(), kWidth, kHeight, kStride, kQuality, nullptr,
                                     nullptr, 0) != 1) {
        std::abort();
    }
    benchmark::DoNotOptimize(stream.data.data());
    return stream.data.size();
}

void BM_Libjpeg_MemoryDestination(benchmark::State &state) {
    const std::vector<uint8_t> &pixels = bottomUpPicture();
    size_t produced = 0;
    for (auto _ : state) produced = encodeWithLibjpeg(pixels);
    state.counters["bytes"] = static_cast<double>(produced);
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void BM_ZirConv_Export_ToStream(benchmark::State &state) {
    const std::vector<uint8_t> &pixels = bottomUpPicture();
    size_t produced = 0;
    for (auto _ : state) produced = encodeWithZirConv(pixels);
    state.counters["bytes"] = static_cast<double>(produced);
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

// Both ways in alternation; the counters give the library's overhead.
void BM_Overhead(benchmark::State &state) {
    const std::vector<uint8_t> &pixels = bottomUpPicture();
    if (encodeWithLibjpeg(pixels) != encodeWithZirConv(pixels)) state.SkipWithError("different output sizes");
    measurePairedOverhead(
        state, [&] { encodeWithLibjpeg(pixels); }, [&] { encodeWithZirConv(pixels); });
}

}  // namespace

BENCHMARK(BM_Overhead)->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(BM_Libjpeg_MemoryDestination)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", minimum);
BENCHMARK(BM_ZirConv_Export_ToStream)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", minimum);

BENCHMARK_MAIN();
