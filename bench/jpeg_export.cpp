// Export overhead: ZirConv_JPEG_Export_ToStream into a host's in-memory stream
// against plain libjpeg compressing the same bottom-up B,G,R pixels straight
// from the buffer rows into memory, with the same quality and defaults.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "jpeg_bench_image.h"
#include "paired_timing.h"
#include "zirconv.h"

namespace {

using namespace zirconv_bench;

// Other processes can only slow a run down, so the fastest repetition is the
// best estimate of what the code itself costs.
double minimum(const std::vector<double> &v) {
    return *std::min_element(v.begin(), v.end());
}

constexpr int32_t kStride = kWidth * 3;

const std::vector<uint8_t> &bottomUpPicture() {
    static const std::vector<uint8_t> pixels = toBottomUpBgr(makeRgbPicture());
    return pixels;
}

// Both ways write into memory that is already there, so that neither run
// pays for growing its output (page faults, copies): what is left to compare
// is the library's own work.
constexpr size_t kOutputCapacity = 8u << 20;

// Plain libjpeg: rows straight from the buffer, output into memory.
size_t encodeWithLibjpeg(const std::vector<uint8_t> &pixels) {
    static std::vector<unsigned char> output(kOutputCapacity);
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char *out = output.data();
    unsigned long outSize = output.size();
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
    if (out != output.data()) std::abort();  // libjpeg had to grow it
    return outSize;
}

// A host's in-memory stream: appends into memory it already has, as
// jpeg_mem_dest does when it is handed a big enough buffer.
class AppendStream : public ByteStream {
public:
    explicit AppendStream(size_t capacity) : memory_(capacity) {}
    void rewind() { size_ = 0; }
    size_t size() const { return size_; }
    const uint8_t *data() const { return memory_.data(); }

    int32_t Read(void *, uint32_t) override { return -1; }
    int32_t Seek(int32_t offset, int32_t origin) override {
        return origin == 1 && offset == 0 ? static_cast<int32_t>(size_) : -1;
    }
    int32_t Write(const void *buffer, uint32_t count) override {
        if (count > memory_.size() - size_) return 0;
        std::memcpy(memory_.data() + size_, buffer, count);
        size_ += count;
        return 1;
    }
    int32_t Close() override { return 0; }
    int32_t IsOpen() override { return 1; }
    int32_t GetLength() override { return static_cast<int32_t>(size_); }

private:
    std::vector<uint8_t> memory_;
    size_t size_ = 0;
};

size_t encodeWithZirConv(const std::vector<uint8_t> &pixels) {
    static AppendStream stream(kOutputCapacity);
    stream.rewind();
    if (ZirConv_JPEG_Export_ToStream(&stream, pixels.data(), kWidth, kHeight, kStride, kQuality,
                                     nullptr, nullptr, 0) != 1) {
        std::abort();
    }
    benchmark::DoNotOptimize(stream.data());
    return stream.size();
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
    if (encodeWithLibjpeg(pixels) != encodeWithZirConv(pixels))
        state.SkipWithError("different output sizes");
    measurePairedOverhead(
        state, [&] { encodeWithLibjpeg(pixels); }, [&] { encodeWithZirConv(pixels); });
}

}  // namespace

BENCHMARK(BM_Overhead)->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(BM_Libjpeg_MemoryDestination)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", minimum);
BENCHMARK(BM_ZirConv_Export_ToStream)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", minimum);

BENCHMARK_MAIN();
