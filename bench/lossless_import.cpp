// Speed and memory of the lossless import, on streams made by the test
// encoder. Speed is reported as decoded megasamples per second
// (Msamples_per_s). The heap benchmarks report the peak of the bytes
// allocated and not yet freed during one import (peak_heap_bytes): for a
// decode that keeps two rows, it must not grow with the image's height.
//
// The program also has two plain modes for instruction counting under
// callgrind (scripts/callgrind-lossless):
//   bench_lossless_import --write-gray8-psv1 FILE WIDTH HEIGHT
//   bench_lossless_import --import-once FILE WIDTH HEIGHT
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "support/lossless_encoder.h"
#include "zirconv.h"

// --- Heap accounting ----------------------------------------------------------
// The allocation functions of the C library are replaced for this program
// (operator new draws on malloc, so C++ allocations count too) and forward
// to the C library's own entry points. While `gTracking` is set they keep
// the bytes in use and their peak.

extern "C" {
void *__libc_malloc(size_t size);
void *__libc_calloc(size_t count, size_t size);
void *__libc_realloc(void *block, size_t size);
void *__libc_memalign(size_t alignment, size_t size);
void __libc_free(void *block);
}

namespace {

std::atomic<bool> gTracking{false};
std::atomic<long long> gLiveBytes{0};
std::atomic<long long> gPeakBytes{0};

void noteAllocated(void *block) {
    if (!block || !gTracking.load(std::memory_order_relaxed)) return;
    long long now = gLiveBytes += static_cast<long long>(malloc_usable_size(block));
    long long peak = gPeakBytes.load();
    while (now > peak && !gPeakBytes.compare_exchange_weak(peak, now)) {
    }
}

void noteFreeing(void *block) {
    if (!block || !gTracking.load(std::memory_order_relaxed)) return;
    gLiveBytes -= static_cast<long long>(malloc_usable_size(block));
}

}  // namespace

extern "C" {
void *malloc(size_t size) {
    void *block = __libc_malloc(size);
    noteAllocated(block);
    return block;
}
void *calloc(size_t count, size_t size) {
    void *block = __libc_calloc(count, size);
    noteAllocated(block);
    return block;
}
void *realloc(void *block, size_t size) {
    noteFreeing(block);
    void *moved = __libc_realloc(block, size);
    noteAllocated(moved ? moved : (size ? block : nullptr));
    return moved;
}
void free(void *block) {
    noteFreeing(block);
    __libc_free(block);
}
void *memalign(size_t alignment, size_t size) {
    void *block = __libc_memalign(alignment, size);
    noteAllocated(block);
    return block;
}
void *aligned_alloc(size_t alignment, size_t size) { return memalign(alignment, size); }
int posix_memalign(void **out, size_t alignment, size_t size) {
    void *block = memalign(alignment, size);
    if (!block) return ENOMEM;
    *out = block;
    return 0;
}
}

namespace {

using zirconv_test::EncodeOptions;
using zirconv_test::LosslessImage;

// A host stream over bytes that the benchmark owns, so no copy is timed.
class BorrowedStream : public ByteStream {
public:
    explicit BorrowedStream(const std::vector<uint8_t> &bytes) : bytes_(bytes) {}
    int32_t Read(void *buffer, uint32_t count) override {
        size_t n = std::min<size_t>(count, bytes_.size() - pos_);
        std::memcpy(buffer, bytes_.data() + pos_, n);
        pos_ += n;
        return static_cast<int32_t>(n);
    }
    int32_t Seek(int32_t offset, int32_t origin) override {
        long long base = origin == 0 ? 0 : origin == 1 ? static_cast<long long>(pos_)
                                                        : static_cast<long long>(bytes_.size());
        long long target = base + offset;
        if (target < 0 || target > static_cast<long long>(bytes_.size())) return -1;
        pos_ = static_cast<size_t>(target);
        return static_cast<int32_t>(pos_);
    }
    int32_t Write(const void *, uint32_t) override { return 0; }
    int32_t Close() override { return 0; }
    int32_t IsOpen() override { return 1; }
    int32_t GetLength() override { return static_cast<int32_t>(bytes_.size()); }

private:
    const std::vector<uint8_t> &bytes_;
    size_t pos_ = 0;
};

struct ImageCase {
    int width;
    int height;
    int precision;
    int components;
    int psv;
    int restartRows;
};

// A synthetic picture with the statistics of a photograph or a scan: broad
// shading, finer ripples and a little noise, so that most differences are
// small (at 8 bits about 4 coded bits per sample; at 16 bits the noise is
// scaled up 16 times, as in a typical 16-bit scan).
LosslessImage syntheticImage(const ImageCase &c) {
    LosslessImage image = LosslessImage::blank(c.width, c.height, c.precision, c.components);
    const double top = image.maxSample();
    const int noiseScale = c.precision > 8 ? 1 << ((c.precision - 8) / 2) : 1;
    std::vector<double> across(c.width), down(c.height), ripple(c.width + 2 * c.height);
    for (int x = 0; x < c.width; ++x) across[x] = std::sin(x / 97.0);
    for (int y = 0; y < c.height; ++y) down[y] = std::cos(y / 131.0);
    for (size_t i = 0; i < ripple.size(); ++i) ripple[i] = std::sin(i / 23.0);
    uint32_t noise = 12345;
    for (size_t k = 0; k < image.components.size(); ++k) {
        zirconv_test::LosslessPlane &plane = image.components[k];
        for (int y = 0; y < plane.height; ++y) {
            for (int x = 0; x < plane.width; ++x) {
                noise = noise * 1664525u + 1013904223u;
                double level = 0.5 + 0.3 * across[x] * down[y] + 0.12 * ripple[x + 2 * y] - 0.05 * k;
                int wobble = (static_cast<int>(noise >> 29) - 4) * noiseScale;
                long value = std::lround(level * top) + wobble;
                plane.at(x, y) = static_cast<uint16_t>(std::clamp<long>(value, 0, image.maxSample()));
            }
        }
    }
    return image;
}

std::vector<uint8_t> encode(const ImageCase &c) {
    EncodeOptions options;
    options.psv = c.psv;
    options.restartRows = c.restartRows;
    return zirconv_test::encodeLossless(syntheticImage(c), options);
}

// Streams are built once per case and kept for the program's run.
const std::vector<uint8_t> &streamFor(const ImageCase &c) {
    static std::map<std::vector<int>, std::vector<uint8_t>> cache;
    std::vector<int> key{c.width, c.height, c.precision, c.components, c.psv, c.restartRows};
    auto found = cache.find(key);
    if (found == cache.end()) found = cache.emplace(key, encode(c)).first;
    return found->second;
}

int bytesPerColumn(const ImageCase &c) { return c.components == 3 ? 3 : 1; }

bool importOnce(const std::vector<uint8_t> &stream, const ImageCase &c, std::vector<uint8_t> &pixels) {
    BorrowedStream source(stream);
    int stride = c.width * bytesPerColumn(c);
    return ZirConv_LosslessJPEG_Import_FromStream(&source, pixels.data(), c.width, c.height, stride,
                                                  nullptr) == 1;
}

void BM_LosslessImport(benchmark::State &state, ImageCase c) {
    const std::vector<uint8_t> &stream = streamFor(c);
    std::vector<uint8_t> pixels(static_cast<size_t>(c.width) * bytesPerColumn(c) * c.height);
    for (auto _ : state) {
        if (!importOnce(stream, c, pixels)) {
            state.SkipWithError("import failed");
            break;
        }
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
    }
    double samples = double(c.width) * c.height * c.components;
    state.counters["Msamples_per_s"] =
        benchmark::Counter(samples / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["stream_bytes"] = double(stream.size());
}

// Peak heap of one import of a gray image of the given height.
void BM_LosslessImportPeakHeap(benchmark::State &state) {
    ImageCase c{1024, static_cast<int>(state.range(0)), 8, 1, 1, 0};
    const std::vector<uint8_t> &stream = streamFor(c);
    std::vector<uint8_t> pixels(static_cast<size_t>(c.width) * c.height);
    long long peak = 0;
    for (auto _ : state) {
        gLiveBytes = 0;
        gPeakBytes = 0;
        gTracking = true;
        bool ok = importOnce(stream, c, pixels);
        gTracking = false;
        if (!ok) {
            state.SkipWithError("import failed");
            break;
        }
        peak = std::max(peak, gPeakBytes.load());
    }
    state.counters["peak_heap_bytes"] = double(peak);
    state.counters["row_bytes"] = double(c.width);
}

void registerBenchmarks() {
    struct Named {
        const char *name;
        ImageCase c;
    };
    const Named cases[] = {
        {"gray8_psv1_4096x4096", {4096, 4096, 8, 1, 1, 0}},
        {"gray8_psv7_4096x4096", {4096, 4096, 8, 1, 7, 0}},
        {"gray16_psv1_4096x4096", {4096, 4096, 16, 1, 1, 0}},
        {"rgb8_psv6_2048x2048", {2048, 2048, 8, 3, 6, 0}},
        {"gray8_psv1_restart_every_row_4096x4096", {4096, 4096, 8, 1, 1, 1}},
    };
    for (const Named &n : cases) {
        benchmark::RegisterBenchmark((std::string("LosslessImport/") + n.name).c_str(),
                                     BM_LosslessImport, n.c)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("LosslessImportPeakHeap/gray8_1024_wide", BM_LosslessImportPeakHeap)
        ->Arg(1024)
        ->Arg(16384)
        ->Iterations(3)
        ->Unit(benchmark::kMillisecond);
}

std::vector<uint8_t> readWholeFile(const char *path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The plain modes for instruction counting: the stream is written by one
// run and imported by another, so that only the import runs under the tool.
int plainMode(int argc, char **argv) {
    std::string mode = argv[1];
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s %s FILE WIDTH HEIGHT\n", argv[0], mode.c_str());
        return 2;
    }
    ImageCase c{std::atoi(argv[3]), std::atoi(argv[4]), 8, 1, 1, 0};
    if (mode == "--write-gray8-psv1") {
        std::vector<uint8_t> stream = encode(c);
        std::ofstream(argv[2], std::ios::binary)
            .write(reinterpret_cast<const char *>(stream.data()), static_cast<std::streamsize>(stream.size()));
        return 0;
    }
    std::vector<uint8_t> stream = readWholeFile(argv[2]);
    std::vector<uint8_t> pixels(static_cast<size_t>(c.width) * c.height);
    if (!importOnce(stream, c, pixels)) {
        std::fprintf(stderr, "import failed\n");
        return 1;
    }
    std::printf("imported %d x %d samples\n", c.width, c.height);
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc >= 2 && (std::string(argv[1]) == "--write-gray8-psv1" ||
                      std::string(argv[1]) == "--import-once")) {
        return plainMode(argc, argv);
    }
    registerBenchmarks();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
