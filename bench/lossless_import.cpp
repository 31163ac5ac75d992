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
#include "bench/lossless_bench_image.h"
#include "bench/page_faults.h"
#include "bench/paired_timing.h"
#include "support/lossless_encoder.h"
#include "zirconv.h"

namespace {

using zirconv_bench::Content;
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

struct ImageCase {
    int width;
    int height;
    int precision;
    int components;
    int psv;
    int restartRows;
    Content content = Content::Natural;
    int hFirst = 1;  // horizontal sampling of the first component (2: 4:2:2)
    // One table shared by every component (as some encoders write colour
    // images), not a table of each component's own.
    bool oneTable = false;
};

LosslessImage syntheticImage(const ImageCase &c) {
    return zirconv_bench::losslessPicture(
        {c.width, c.height, c.precision, c.components, c.content, c.hFirst});
}

std::vector<uint8_t> encode(const ImageCase &c) {
    EncodeOptions options;
    options.psv = c.psv;
    options.restartRows = c.restartRows;
    options.shareOptimisedTable = c.oneTable;
    return zirconv_test::encodeLossless(syntheticImage(c), options);
}

// Streams are built once per case and kept for the program's run.
const std::vector<uint8_t> &streamFor(const ImageCase &c) {
    static std::map<std::vector<int>, std::vector<uint8_t>> cache;
    std::vector<int> key{c.width,       c.height,       c.precision, c.components,   c.psv,
                         c.restartRows, int(c.content), c.hFirst,    int(c.oneTable)};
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
    state.counters["coded_bits_per_sample"] = stream.size() * 8.0 / samplesOf(c);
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

// The kinds of image the import is measured on, from mostly flat (about 2
// coded bits per sample) to noise-heavy 16-bit (about 13); `--list` prints
// each one's coded bits per sample. scripts/callgrind-lossless and
// scripts/bench-lossless-reference take their files from here.
const NamedCase kCases[] = {
    // Smooth synthetic pictures (about 4 bits at 8 bits, 10 at 16 bits).
    {"gray8_psv1_4096x4096", {4096, 4096, 8, 1, 1, 0}},
    {"gray8_psv7_4096x4096", {4096, 4096, 8, 1, 7, 0}},
    {"gray16_psv1_4096x4096", {4096, 4096, 16, 1, 1, 0}},
    {"rgb8_psv6_2048x2048", {2048, 2048, 8, 3, 6, 0}},
    {"rgb16_psv6_2048x2048", {2048, 2048, 16, 3, 6, 0}},
    {"ycbcr8_422_psv1_2048x2048", {2048, 2048, 8, 3, 1, 0, Content::Natural, 2}},
    {"gray8_psv1_restart_every_row_4096x2048", {4096, 2048, 8, 1, 1, 1}},
    // Medical: mostly black radiographs, angiography, MR and CT slices.
    {"gray8_flat_psv1_2048x2048", {2048, 2048, 8, 1, 1, 0, Content::Flat}},
    {"gray12_flat_psv1_2048x2048", {2048, 2048, 12, 1, 1, 0, Content::Flat}},
    {"gray8_xa_psv1_2048x2048", {2048, 2048, 8, 1, 1, 0, Content::XaLike}},
    {"gray12_mr_psv1_2048x2048", {2048, 2048, 12, 1, 1, 0, Content::MrLike}},
    {"gray16_mr_psv1_2048x2048", {2048, 2048, 16, 1, 1, 0, Content::MrLike}},
    {"gray16_mr_restart16_psv1_2048x2048", {2048, 2048, 16, 1, 1, 16, Content::MrLike}},
    {"gray16_mr_restart_every_row_psv1_2048x2048", {2048, 2048, 16, 1, 1, 1, Content::MrLike}},
    {"gray12_ct_psv1_2048x2048", {2048, 2048, 12, 1, 1, 0, Content::CtLike}},
    // A large 16-bit frame of mid entropy, such as a digital radiograph.
    {"gray16_mr_psv1_4096x4096", {4096, 4096, 16, 1, 1, 0, Content::MrLike}},
    {"gray16_mr_restart8_psv1_4096x4096", {4096, 4096, 16, 1, 1, 8, Content::MrLike}},
    // The usual size of a CT or MR slice, where a call's set-up counts.
    {"gray12_ct_psv1_512x512", {512, 512, 12, 1, 1, 0, Content::CtLike}},
    {"gray16_mr_psv1_512x512", {512, 512, 16, 1, 1, 0, Content::MrLike}},
    // Photographs: grey, colour, 4:2:2, with restart intervals.
    {"gray8_photo_psv1_4096x4096", {4096, 4096, 8, 1, 1, 0, Content::Photo}},
    {"gray8_photo_restart8_psv1_4096x4096", {4096, 4096, 8, 1, 1, 8, Content::Photo}},
    {"gray8_photo_restart_every_row_psv1_4096x2048", {4096, 2048, 8, 1, 1, 1, Content::Photo}},
    {"gray8_landscape_psv1_4096x4096", {4096, 4096, 8, 1, 1, 0, Content::Landscape}},
    {"rgb8_photo_psv6_2048x2048", {2048, 2048, 8, 3, 6, 0, Content::Photo}},
    {"rgb8_photo_psv1_2048x2048", {2048, 2048, 8, 3, 1, 0, Content::Photo}},
    {"ycbcr8_photo_422_psv1_2048x2048", {2048, 2048, 8, 3, 1, 0, Content::Photo, 2}},
    // Colour as large as the threaded decode is measured on.
    {"rgb8_photo_psv6_4096x4096", {4096, 4096, 8, 3, 6, 0, Content::Photo}},
    {"rgb8_photo_restart8_psv6_4096x4096", {4096, 4096, 8, 3, 6, 8, Content::Photo}},
    {"ycbcr8_photo_422_psv1_4096x4096", {4096, 4096, 8, 3, 1, 0, Content::Photo, 2}},
    // Grey rows predicted from the row above and the left (predictor 6).
    {"gray8_photo_psv6_4096x4096", {4096, 4096, 8, 1, 6, 0, Content::Photo}},
    {"gray12_ct_psv6_2048x2048", {2048, 2048, 12, 1, 6, 0, Content::CtLike}},
    // Colour with one table for all components.
    {"rgb8_onetable_psv6_2048x2048", {2048, 2048, 8, 3, 6, 0, Content::Natural, 1, true}},
    {"rgb16_onetable_psv6_2048x2048", {2048, 2048, 16, 3, 6, 0, Content::Natural, 1, true}},
    {"rgb8_photo_onetable_psv6_2048x2048", {2048, 2048, 8, 3, 6, 0, Content::Photo, 1, true}},
    {"ycbcr8_photo_422_onetable_psv1_2048x2048", {2048, 2048, 8, 3, 1, 0, Content::Photo, 2, true}},
    // Noise-heavy: a high-gain photograph, 16-bit sensor noise.
    {"gray8_noisy_psv1_2048x2048", {2048, 2048, 8, 1, 1, 0, Content::NoisyPhoto}},
    {"gray16_noisy_psv1_4096x4096", {4096, 4096, 16, 1, 1, 0, Content::Noisy}},
};

const NamedCase *caseNamed(const std::string &name) {
    for (const NamedCase &n : kCases) {
        if (name == n.name) return &n;
    }
    return nullptr;
}

// The full-precision decode from memory with `threads` (1.2), into a buffer
// sized once by the info call.
bool decode16From(const std::vector<uint8_t> &stream, const ZirConvLosslessInfo &info,
                  std::vector<uint16_t> &samples, int threads) {
    ZirConvLosslessDecodeOptions options{};
    options.size = sizeof options;
    options.threads = threads;
    return ZirConv_LosslessJPEG_Decode16WithOptions_FromMemory(
               stream.data(), stream.size(), samples.data(), samples.size() * 2,
               info.fullBytesPerRow, &options, nullptr, nullptr) == ZIRCONV_OK;
}

double wallSeconds() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// A case's stream, its info, and room for its samples at full precision.
struct FullDecode {
    explicit FullDecode(ImageCase c) : stream(streamFor(c)) {
        info.size = sizeof info;
        ZirConv_LosslessJPEG_ReadInfo_FromMemory(stream.data(), stream.size(), &info, nullptr);
        samples.resize(static_cast<size_t>(info.fullTotalBytes / 2));
    }
    bool run(int threads) { return decode16From(stream, info, samples, threads); }

    const std::vector<uint8_t> &stream;
    ZirConvLosslessInfo info{};
    std::vector<uint16_t> samples;
};

void BM_LosslessDecode16Threads(benchmark::State &state, ImageCase c) {
    FullDecode decode(c);
    const int threads = static_cast<int>(state.range(0));
    for (auto _ : state) {
        if (!decode.run(threads)) {
            state.SkipWithError("decode failed");
            break;
        }
        benchmark::DoNotOptimize(decode.samples.data());
        benchmark::ClobberMemory();
    }
    state.counters["Msamples_per_s"] =
        benchmark::Counter(samplesOf(c) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["coded_bits_per_sample"] = decode.stream.size() * 8.0 / samplesOf(c);
}

// One and two threads in turns of order, so that both see the same load
// from other processes: the median of the pairs' ratios (one thread's time
// over two threads'), and the page faults of each per decode. In the first
// second or so of a process the helper thread often runs slow on a virtual
// machine here (the first case's first pairs): the first pair's ratio, and
// the median of the last ten, say how far.
void BM_LosslessDecode16ThreadSpeedup(benchmark::State &state, ImageCase c) {
    FullDecode decode(c);
    std::vector<double> one, two, ratios;
    double faults[2] = {0, 0};
    bool oneFirst = true;
    for (auto _ : state) {
        double times[2] = {0, 0};
        for (int turn = 0; turn < 2; ++turn) {
            const int threads = (turn == 0) == oneFirst ? 1 : 2;
            const long faultsBefore = zirconv_bench::pageFaultsSoFar();
            const double start = wallSeconds();
            if (!decode.run(threads)) {
                state.SkipWithError("decode failed");
                return;
            }
            times[threads - 1] = wallSeconds() - start;
            faults[threads - 1] += double(zirconv_bench::pageFaultsSoFar() - faultsBefore);
        }
        oneFirst = !oneFirst;
        one.push_back(times[0]);
        two.push_back(times[1]);
        ratios.push_back(times[0] / times[1]);
    }
    using zirconv_bench::median;
    const double decodes = double(one.size());
    state.counters["one_thread_ms_median"] = median(one) * 1e3;
    state.counters["two_threads_ms_median"] = median(two) * 1e3;
    state.counters["speedup_median_pair"] = median(ratios);
    state.counters["speedup_first_pair"] = ratios.front();
    const std::vector<double> lastTen(ratios.end() - std::min<size_t>(ratios.size(), 10),
                                      ratios.end());
    state.counters["speedup_median_last_10"] = median(lastTen);
    state.counters["page_faults_one_thread"] = faults[0] / decodes;
    state.counters["page_faults_two_threads"] = faults[1] / decodes;
    state.counters["coded_bits_per_sample"] = decode.stream.size() * 8.0 / samplesOf(c);
}

// The cases the threaded decode is measured on: large images of every
// entropy, of one component and of several, with and without restart
// markers.
const char *const kThreadCases[] = {
    "rgb8_photo_psv6_4096x4096",
    "rgb8_photo_restart8_psv6_4096x4096",
    "ycbcr8_photo_422_psv1_4096x4096",
    "gray8_photo_psv6_4096x4096",
    "gray12_ct_psv6_2048x2048",
    "gray8_photo_psv1_4096x4096",
    "gray8_psv7_4096x4096",
    "gray16_psv1_4096x4096",
    "gray16_noisy_psv1_4096x4096",
    "gray16_mr_psv1_4096x4096",
    "gray16_mr_restart8_psv1_4096x4096",
    "gray8_landscape_psv1_4096x4096",
    "gray12_mr_psv1_2048x2048",
    "gray8_photo_restart8_psv1_4096x4096",
    "gray16_mr_restart16_psv1_2048x2048",
};

void registerBenchmarks() {
    for (const NamedCase &n : kCases) {
        benchmark::RegisterBenchmark((std::string("LosslessImport/") + n.name).c_str(),
                                     BM_LosslessImport, n.c)
            ->Unit(benchmark::kMillisecond);
    }
    for (const char *name : kThreadCases) {
        benchmark::RegisterBenchmark((std::string("LosslessDecode16Threads/") + name).c_str(),
                                     BM_LosslessDecode16Threads, caseNamed(name)->c)
            ->ArgName("threads")
            ->Arg(1)
            ->Arg(2)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark((std::string("LosslessDecode16ThreadSpeedup/") + name).c_str(),
                                     BM_LosslessDecode16ThreadSpeedup, caseNamed(name)->c)
            ->Iterations(15)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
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
//   --names                   the case names, one a line
//   --list [CASE...]          the case names (all, or those named), each
//                             with its decoded samples and coded bits per
//                             sample (stream bytes * 8 / samples); the
//                             streams are made for it, which takes a while
//   --write CASE FILE         writes the case's stream
//   --import-once CASE FILE   imports FILE once (for callgrind, cachegrind)
//   --decode16-once CASE FILE decodes FILE once at full precision, from
//                             memory, into a buffer sized by the info call
//   --time CASE FILE N        imports FILE N times from memory; prints the
//                             median time and Msamples/s, timed like the
//                             reference decoder's -bench (wall clock), and
//                             the page faults a call after the first
//   --time-decode16 CASE FILE N [THREADS]  the same for the full-precision
//                             decode from memory, into a buffer sized once by
//                             the info call; with THREADS, through the call
//                             with options, allowed that many threads
int plainMode(int argc, char **argv) {
    const std::string mode = argv[1];
    if (mode == "--names") {
        for (const NamedCase &n : kCases) std::printf("%s\n", n.name);
        return 0;
    }
    if (mode == "--list") {
        for (const NamedCase &n : kCases) {
            if (argc > 2 && std::find(argv + 2, argv + argc, std::string(n.name)) == argv + argc)
                continue;
            const size_t bytes = encode(n.c).size();
            std::printf("%s %.0f %.2f\n", n.name, samplesOf(n.c), bytes * 8.0 / samplesOf(n.c));
            std::fflush(stdout);
        }
        return 0;
    }
    const bool full = mode == "--time-decode16";
    const bool timed = mode == "--time" || full;
    const bool threadsGiven = full && argc == 6;
    if ((argc != (timed ? 5 : 4) && !threadsGiven) || caseNamed(argv[2]) == nullptr) {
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
    ZirConvLosslessInfo info{};
    info.size = sizeof info;
    std::vector<uint16_t> samples;
    if (full) {
        if (ZirConv_LosslessJPEG_ReadInfo_FromMemory(stream.data(), stream.size(), &info,
                                                     nullptr) != ZIRCONV_OK) {
            std::fprintf(stderr, "info call failed\n");
            return 1;
        }
        samples.resize(static_cast<size_t>(info.fullTotalBytes / 2));
    }
    const int runs = timed ? std::max(1, std::atoi(argv[4])) : 1;
    std::vector<double> seconds;
    long faultsAfterFirst = 0;
    for (int run = 0; run < runs; ++run) {
        if (run == 1) faultsAfterFirst = zirconv_bench::pageFaultsSoFar();
        double start = wallSeconds();
        bool ok;
        if (threadsGiven) {
            ok = decode16From(stream, info, samples, std::atoi(argv[5]));
        } else if (full) {
            ok = ZirConv_LosslessJPEG_Decode16_FromMemory(
                     stream.data(), stream.size(), samples.data(), samples.size() * 2,
                     info.fullBytesPerRow, nullptr, nullptr) == ZIRCONV_OK;
        } else {
            ok = importOnce(stream, c, pixels);
        }
        if (!ok) {
            std::fprintf(stderr, "decode failed\n");
            return 1;
        }
        seconds.push_back(wallSeconds() - start);
    }
    std::sort(seconds.begin(), seconds.end());
    double median = seconds[seconds.size() / 2];
    // Faults a call after the first: a host that decodes frame after frame
    // pays them each time (the first call maps the memory either way).
    const double faults =
        runs > 1 ? double(zirconv_bench::pageFaultsSoFar() - faultsAfterFirst) / (runs - 1) : 0.0;
    std::printf("%s: median %.6f s, %.1f Msamples/s, %.1f page faults a call\n", argv[2], median,
                samplesOf(c) / median / 1e6, faults);
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc >= 2 &&
        (std::string(argv[1]) == "--names" || std::string(argv[1]) == "--list" ||
         std::string(argv[1]) == "--write" || std::string(argv[1]) == "--import-once" ||
         std::string(argv[1]) == "--decode16-once" || std::string(argv[1]) == "--time" ||
         std::string(argv[1]) == "--time-decode16")) {
        return plainMode(argc, argv);
    }
    registerBenchmarks();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
