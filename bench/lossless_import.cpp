// Speed and memory of the lossless import, on streams made by the test
// encoder. Speed is reported as decoded megasamples per second
// (Msamples_per_s). The heap benchmarks report the peak of the bytes
// allocated and not yet freed during one import (peak_heap_bytes): for a
// decode that keeps two rows, it must not grow with the image's height.
//
// The program also has plain modes (see plainMode) that write each case's
// stream to a file and import a file, for the reference decoder's side-by-side
// timing (scripts/bench-lossless-reference) and for instruction counting
// (scripts/callgrind-lossless).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "bench/heap_peak.h"
#include "support/lossless_encoder.h"
#include "zirconv.h"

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
        long long base = origin == 0   ? 0
                         : origin == 1 ? static_cast<long long>(pos_)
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

// What a case's picture looks like.
enum class Content {
    // A photograph or a scan: broad shading, finer ripples and a little
    // noise, so that most differences are small (at 8 bits about 4 coded
    // bits per sample; above 8 bits the noise grows with the precision, as in
    // a typical scan).
    Natural,
    // Sensor noise over shading, like CT or MR data at 16 bits: differences
    // of several hundred to a few thousand, about 12.7 coded bits per sample.
    Noisy,
    // 12-bit CT-like: a dark background, a bright disc with soft organ-like
    // shading and the modest noise of a reconstructed slice.
    CtLike,
};

struct ImageCase {
    int width;
    int height;
    int precision;
    int components;
    int psv;
    int restartRows;
    Content content = Content::Natural;
    int hFirst = 1;  // horizontal sampling of the first component (2: 4:2:2)
};

// Deterministic noise source for the pictures.
class Noise {
public:
    // Roughly normal, mean 0, standard deviation 1 (sum of four uniforms).
    double normal() {
        double sum = 0;
        for (int i = 0; i < 4; ++i) sum += uniform();
        return (sum - 2.0) * 1.7320508;
    }
    // Small integer wobble -4..3.
    int wobble() { return static_cast<int>(next() >> 29) - 4; }

private:
    uint32_t next() { return state_ = state_ * 1664525u + 1013904223u; }
    double uniform() { return next() / 4294967296.0; }
    uint32_t state_ = 12345;
};

double levelAt(const ImageCase &c, const std::vector<double> &across,
               const std::vector<double> &down, const std::vector<double> &ripple, int x, int y,
               size_t k) {
    if (c.content == Content::CtLike) {
        double dx = (x - c.width / 2.0) / (0.42 * c.width),
               dy = (y - c.height / 2.0) / (0.42 * c.height);
        double r2 = dx * dx + dy * dy;
        if (r2 > 1) return 0.02;
        return 0.25 + 0.08 * across[x] * down[y] + 0.03 * ripple[x + 2 * y] + 0.1 * (1 - r2);
    }
    return 0.5 + 0.3 * across[x] * down[y] + 0.12 * ripple[x + 2 * y] -
           0.05 * static_cast<double>(k);
}

LosslessImage syntheticImage(const ImageCase &c) {
    LosslessImage image =
        LosslessImage::blank(c.width, c.height, c.precision, c.components, c.hFirst);
    const double top = image.maxSample();
    const int noiseScale = c.precision > 8 ? 1 << ((c.precision - 8) / 2) : 1;
    std::vector<double> across(c.width), down(c.height), ripple(c.width + 2 * c.height);
    for (int x = 0; x < c.width; ++x) across[x] = std::sin(x / 97.0);
    for (int y = 0; y < c.height; ++y) down[y] = std::cos(y / 131.0);
    for (size_t i = 0; i < ripple.size(); ++i) ripple[i] = std::sin(i / 23.0);
    Noise noise;
    for (size_t k = 0; k < image.components.size(); ++k) {
        zirconv_test::LosslessPlane &plane = image.components[k];
        for (int y = 0; y < plane.height; ++y) {
            for (int x = 0; x < plane.width; ++x) {
                // Planes narrower than the image sample it at their own pitch.
                int imageX = static_cast<int>(static_cast<long>(x) * c.width / plane.width);
                double value = levelAt(c, across, down, ripple, imageX, y, k) * top;
                switch (c.content) {
                    case Content::Natural:
                        value += noise.wobble() * noiseScale;
                        break;
                    case Content::Noisy:
                        value += 1150.0 * noise.normal();
                        break;
                    case Content::CtLike:
                        value += 14.0 * noise.normal();
                        break;
                }
                long rounded = std::lround(value);
                plane.at(x, y) =
                    static_cast<uint16_t>(std::clamp<long>(rounded, 0, image.maxSample()));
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
    std::vector<int> key{c.width, c.height,      c.precision,    c.components,
                         c.psv,   c.restartRows, int(c.content), c.hFirst};
    auto found = cache.find(key);
    if (found == cache.end()) found = cache.emplace(key, encode(c)).first;
    return found->second;
}

// Decoded samples of one image: every component at its own sampling.
double samplesOf(const ImageCase &c) {
    double columns = c.width;
    if (c.components > 1)
        columns = (c.width + c.hFirst - 1) / c.hFirst * (c.hFirst + c.components - 1);
    return columns * c.height;
}

int bytesPerColumn(const ImageCase &c) {
    return c.components == 3 ? 3 : 1;
}

bool importOnce(const std::vector<uint8_t> &stream, const ImageCase &c,
                std::vector<uint8_t> &pixels) {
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
    state.counters["Msamples_per_s"] =
        benchmark::Counter(samplesOf(c) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["stream_bytes"] = double(stream.size());
}

// Peak heap of one import of a gray image of the given height.
void BM_LosslessImportPeakHeap(benchmark::State &state) {
    ImageCase c{1024, static_cast<int>(state.range(0)), 8, 1, 1, 0};
    const std::vector<uint8_t> &stream = streamFor(c);
    std::vector<uint8_t> pixels(static_cast<size_t>(c.width) * c.height);
    long long peak = 0;
    for (auto _ : state) {
        bool ok = false;
        long long once = zirconv_bench::heapPeakOf([&] { ok = importOnce(stream, c, pixels); });
        if (!ok) {
            state.SkipWithError("import failed");
            break;
        }
        peak = std::max(peak, once);
    }
    state.counters["peak_heap_bytes"] = double(peak);
    state.counters["row_bytes"] = double(c.width);
}

struct NamedCase {
    const char *name;
    ImageCase c;
};

// The kinds of image the import is measured on. scripts/callgrind-lossless
// and scripts/bench-lossless-reference take their files from here.
const NamedCase kCases[] = {
    {"gray8_psv1_4096x4096", {4096, 4096, 8, 1, 1, 0}},
    {"gray8_psv7_4096x4096", {4096, 4096, 8, 1, 7, 0}},
    {"gray16_psv1_4096x4096", {4096, 4096, 16, 1, 1, 0}},
    {"gray16_noisy_psv1_4096x4096", {4096, 4096, 16, 1, 1, 0, Content::Noisy}},
    {"gray12_ct_psv1_2048x2048", {2048, 2048, 12, 1, 1, 0, Content::CtLike}},
    {"rgb8_psv6_2048x2048", {2048, 2048, 8, 3, 6, 0}},
    {"rgb16_psv6_2048x2048", {2048, 2048, 16, 3, 6, 0}},
    {"ycbcr8_422_psv1_2048x2048", {2048, 2048, 8, 3, 1, 0, Content::Natural, 2}},
    {"gray8_psv1_restart_every_row_4096x2048", {4096, 2048, 8, 1, 1, 1}},
};

const NamedCase *caseNamed(const std::string &name) {
    for (const NamedCase &n : kCases) {
        if (name == n.name) return &n;
    }
    return nullptr;
}

void registerBenchmarks() {
    for (const NamedCase &n : kCases) {
        benchmark::RegisterBenchmark((std::string("LosslessImport/") + n.name).c_str(),
                                     BM_LosslessImport, n.c)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("LosslessImportPeakHeap/gray8_1024_wide",
                                 BM_LosslessImportPeakHeap)
        ->Arg(1024)
        ->Arg(16384)
        ->Iterations(3)
        ->Unit(benchmark::kMillisecond);
}

std::vector<uint8_t> readWholeFile(const char *path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

double wallSeconds() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

bool decode16Once(const std::vector<uint8_t> &stream) {
    ZirConvLosslessInfo info{};
    info.size = sizeof info;
    if (ZirConv_LosslessJPEG_ReadInfo_FromMemory(stream.data(), stream.size(), &info, nullptr) !=
        ZIRCONV_OK) {
        std::fprintf(stderr, "info call failed\n");
        return false;
    }
    std::vector<uint16_t> samples(static_cast<size_t>(info.fullTotalBytes / 2));
    if (ZirConv_LosslessJPEG_Decode16_FromMemory(stream.data(), stream.size(), samples.data(),
                                                 samples.size() * 2, info.fullBytesPerRow, nullptr,
                                                 nullptr) != ZIRCONV_OK) {
        std::fprintf(stderr, "full-precision decode failed\n");
        return false;
    }
    return true;
}

// The plain modes, for tools that run the import outside Google Benchmark:
// the stream is written by one run and imported by others, so that the
// reference decoder can read the same file and an instruction count covers
// only the import.
//   --list                    the case names, with their decoded samples
//   --write CASE FILE         writes the case's stream
//   --import-once CASE FILE   imports FILE once (for callgrind, cachegrind)
//   --decode16-once CASE FILE decodes FILE once at full precision, from
//                             memory, into a buffer sized by the info call
//   --time CASE FILE N        imports FILE N times from memory; prints the
//                             median time and Msamples/s, timed like the
//                             reference decoder's -bench (wall clock)
int plainMode(int argc, char **argv) {
    const std::string mode = argv[1];
    if (mode == "--list") {
        for (const NamedCase &n : kCases) std::printf("%s %.0f\n", n.name, samplesOf(n.c));
        return 0;
    }
    const bool timed = mode == "--time";
    if (argc != (timed ? 5 : 4) || caseNamed(argv[2]) == nullptr) {
        std::fprintf(stderr, "usage: %s %s CASE FILE%s (CASE from --list)\n", argv[0], mode.c_str(),
                     timed ? " N" : "");
        return 2;
    }
    const ImageCase &c = caseNamed(argv[2])->c;
    if (mode == "--write") {
        const std::vector<uint8_t> &stream = streamFor(c);
        std::ofstream(argv[3], std::ios::binary)
            .write(reinterpret_cast<const char *>(stream.data()),
                   static_cast<std::streamsize>(stream.size()));
        return 0;
    }
    std::vector<uint8_t> stream = readWholeFile(argv[3]);
    if (mode == "--decode16-once") return decode16Once(stream) ? 0 : 1;
    std::vector<uint8_t> pixels(static_cast<size_t>(c.width) * bytesPerColumn(c) * c.height);
    const int runs = timed ? std::max(1, std::atoi(argv[4])) : 1;
    std::vector<double> seconds;
    for (int run = 0; run < runs; ++run) {
        double start = wallSeconds();
        if (!importOnce(stream, c, pixels)) {
            std::fprintf(stderr, "import failed\n");
            return 1;
        }
        seconds.push_back(wallSeconds() - start);
    }
    std::sort(seconds.begin(), seconds.end());
    double median = seconds[seconds.size() / 2];
    std::printf("%s: median %.4f s, %.1f Msamples/s\n", argv[2], median,
                samplesOf(c) / median / 1e6);
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc >= 2 &&
        (std::string(argv[1]) == "--list" || std::string(argv[1]) == "--write" ||
         std::string(argv[1]) == "--import-once" || std::string(argv[1]) == "--decode16-once" ||
         std::string(argv[1]) == "--time")) {
        return plainMode(argc, argv);
    }
    registerBenchmarks();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
