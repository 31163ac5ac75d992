// Speed of the lossless export, memory to memory, with the Huffman tables
// built for the image (two passes) and with the fixed table (one pass), with
// a given predictor and with the automatic one (chosen_psv: its choice).
// Speed is reported as encoded megasamples per second (Msamples_per_s), the
// file size as bits per sample. The heap benchmark reports the peak of the
// bytes allocated and not yet freed during one encode to a stream
// (peak_heap_bytes): it must not grow with the image's height.
//
// The threaded encodes (LosslessExportThreads) code grey pictures of middle
// entropy, and an RGB photograph, from lossless_bench_image.h with one and
// two threads; the paired one (LosslessExportThreadSpeedup) runs both in
// turns, in wall time, and reports the median of the per-pair ratios of one
// thread's time to two's (speedup_median_pair), so that the load of a shared
// machine falls on both, and the same ratio of the process's CPU time
// (cpu_ratio_median_pair: below 1 by what the threads add in work). (A
// restart interval of 8 rows: 16 rows of 4096 pixels would not fit the
// 16-bit interval.)
//
// For a side-by-side run with another encoder the program writes its test
// image as a PGM file (16-bit samples big-endian, as PGM has them):
//   bench_lossless_export --write-pgm FILE WIDTH HEIGHT PRECISION
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/heap_peak.h"
#include "bench/lossless_bench_image.h"
#include "bench/page_faults.h"
#include "zirconv.h"

namespace {

// What the samples look like (see kindSamples).
enum class Kind { Photo, Smooth, Noisy, Medical };

struct ImageCase {
    int width;
    int height;
    int precision;
    int components;
    int psv;  // 1..7, or ZIRCONV_PREDICTOR_AUTO
    int restartRows;
    bool fixedTable;
    Kind kind = Kind::Photo;
    bool scanPerComponent = false;  // with the automatic predictor
};

// A picture with the statistics of a photograph or a scan: broad shading,
// finer ripples and a little noise, so that most differences are small (at
// 16 bits the noise is scaled up 16 times, as in a typical 16-bit scan).
std::vector<uint16_t> syntheticSamples(const ImageCase &c) {
    const double top = (1u << c.precision) - 1;
    const int noiseScale = c.precision > 8 ? 1 << ((c.precision - 8) / 2) : 1;
    std::vector<uint16_t> samples(static_cast<size_t>(c.width) * c.height * c.components);
    uint32_t noise = 12345;
    size_t i = 0;
    for (int y = 0; y < c.height; ++y) {
        for (int x = 0; x < c.width; ++x) {
            for (int k = 0; k < c.components; ++k) {
                noise = noise * 1664525u + 1013904223u;
                double level = 0.5 + 0.3 * std::sin(x / 97.0) * std::cos(y / 131.0) +
                               0.12 * std::sin((x + 2 * y) / 23.0) - 0.05 * k;
                long value =
                    std::lround(level * top) + (static_cast<int>(noise >> 29) - 4) * noiseScale;
                samples[i++] =
                    static_cast<uint16_t>(std::clamp<long>(value, 0, static_cast<long>(top)));
            }
        }
    }
    return samples;
}

// Images of other kinds for the automatic predictor, whose best predictor
// differs: smooth (gradients and a soft diagonal edge, a little dither),
// noisy (a photo under strong noise) and medical (a cross-section: a disc of
// soft tissue with a denser ring and an organ, air around it, noise of a few
// levels inside).
std::vector<uint16_t> kindSamples(const ImageCase &c) {
    if (c.kind == Kind::Photo) return syntheticSamples(c);
    const double top = (1u << c.precision) - 1;
    std::vector<uint16_t> samples(static_cast<size_t>(c.width) * c.height * c.components);
    uint32_t noise = 987654321u;
    auto nextNoise = [&noise]() {
        noise = noise * 1664525u + 1013904223u;
        return static_cast<int>(noise >> 24) - 128;  // -128..127
    };
    size_t i = 0;
    for (int y = 0; y < c.height; ++y) {
        for (int x = 0; x < c.width; ++x) {
            const double u = double(x) / c.width, v = double(y) / c.height;
            for (int k = 0; k < c.components; ++k) {
                double level = 0;
                if (c.kind == Kind::Smooth) {
                    level = 0.2 + 0.5 * u * v + 0.2 * (x + y > c.width ? 1 : 0) * (1 - v) +
                            0.05 * k + nextNoise() / 128.0 / top;
                } else if (c.kind == Kind::Noisy) {
                    level = 0.5 + 0.3 * std::sin(x / 97.0) * std::cos(y / 131.0) +
                            nextNoise() / 128.0 * 0.08;
                } else {
                    const double dx = u - 0.5, dy = v - 0.5, r = std::sqrt(dx * dx + dy * dy);
                    const double organ = std::hypot(dx - 0.1, dy + 0.05) < 0.08 ? 0.05 : 0.0;
                    level = r > 0.42   ? 0.0
                            : r > 0.38 ? 0.55
                                       : 0.25 + organ + 0.02 * std::sin(40 * u);
                    if (r <= 0.42) level += nextNoise() / 128.0 * 0.004;
                }
                samples[i++] = static_cast<uint16_t>(
                    std::clamp<long>(std::lround(level * top), 0, static_cast<long>(top)));
            }
        }
    }
    return samples;
}

void BM_LosslessExport(benchmark::State &state, ImageCase c) {
    const std::vector<uint16_t> wide = kindSamples(c);
    const int bytesPerSample = c.precision > 8 ? 2 : 1;
    std::vector<uint8_t> narrow(wide.begin(), wide.end());
    const void *samples =
        bytesPerSample == 2 ? static_cast<const void *>(wide.data()) : narrow.data();
    const int stride = c.width * c.components * bytesPerSample;

    ZirConvLosslessEncodeOptions options = {};
    options.size = sizeof options;
    options.predictor = c.psv;
    options.restartRows = c.restartRows;
    options.fixedTable = c.fixedTable ? 1 : 0;
    options.scanPerComponent = c.scanPerComponent ? 1 : 0;
    std::vector<uint8_t> file(wide.size() * 3 + 4096);
    size_t written = 0;
    options.chosenPredictor = 0;
    for (auto _ : state) {
        ZirConvStatus status = ZirConv_LosslessJPEG_Encode_ToMemory(
            file.data(), file.size(), &written, samples, bytesPerSample, c.width, c.height,
            c.components, c.precision, stride, &options, nullptr);
        if (status != ZIRCONV_OK) {
            state.SkipWithError(ZirConv_StatusText(status));
            break;
        }
        benchmark::DoNotOptimize(file.data());
        benchmark::ClobberMemory();
    }
    const double count = double(wide.size());
    state.counters["Msamples_per_s"] =
        benchmark::Counter(count / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["bits_per_sample"] = double(written) * 8 / count;
    state.counters["file_bytes"] = double(written);
    if (c.psv == ZIRCONV_PREDICTOR_AUTO) {
        state.counters["chosen_psv"] = options.chosenPredictor;
        state.counters["chosen_scans"] = options.chosenScans;
    }
}

// A host stream that takes every byte and keeps none.
class DiscardingStream : public ByteStream {
public:
    int32_t Read(void *, uint32_t) override { return -1; }
    int32_t Seek(int32_t, int32_t) override { return -1; }
    int32_t Write(const void *, uint32_t count) override {
        bytes += count;
        return 1;
    }
    int32_t Close() override { return 0; }
    int32_t IsOpen() override { return 1; }
    int32_t GetLength() override { return -1; }
    size_t bytes = 0;
};

// Peak heap of one encode of a 16-bit gray image of the given height to a
// stream, with the tables built for the image.
void BM_LosslessExportPeakHeap(benchmark::State &state) {
    ImageCase c{1024, static_cast<int>(state.range(0)), 16, 1, 1, 0, false};
    const std::vector<uint16_t> samples = syntheticSamples(c);
    long long peak = 0;
    for (auto _ : state) {
        DiscardingStream stream;
        ZirConvStatus status = ZIRCONV_OK;
        peak = std::max(peak, zirconv_bench::heapPeakOf([&] {
                            status = ZirConv_LosslessJPEG_Encode_ToStream(
                                &stream, samples.data(), 2, c.width, c.height, 1, 16, c.width * 2,
                                nullptr, nullptr);
                        }));
        if (status != ZIRCONV_OK) {
            state.SkipWithError(ZirConv_StatusText(status));
            break;
        }
    }
    state.counters["peak_heap_bytes"] = double(peak);
    state.counters["row_bytes"] = double(c.width * 2);
}

// A picture of the threaded cases, as one buffer of 8- or 16-bit samples,
// a pixel's components side by side.
struct Picture {
    int width, height, precision, components, bytesPerSample;
    std::vector<uint8_t> narrow;
    std::vector<uint16_t> wide;
    const void *samples() const {
        return bytesPerSample == 2 ? static_cast<const void *>(wide.data()) : narrow.data();
    }
};

Picture interleavedPicture(int size, int precision, int components,
                           zirconv_bench::Content content) {
    const zirconv_test::LosslessImage image =
        zirconv_bench::losslessPicture({size, size, precision, components, content, 1});
    Picture p{size, size, precision, components, precision > 8 ? 2 : 1, {}, {}};
    p.wide.resize(size_t{static_cast<size_t>(size)} * size * components);
    for (size_t i = 0; i < size_t{static_cast<size_t>(size)} * size; ++i) {
        for (int k = 0; k < components; ++k) {
            p.wide[i * components + k] = image.components[static_cast<size_t>(k)].samples[i];
        }
    }
    if (p.bytesPerSample == 1) p.narrow.assign(p.wide.begin(), p.wide.end());
    return p;
}

struct ThreadCase {
    int precision;
    zirconv_bench::Content content;
    int restartRows;
    int components;
};

// One encode of the picture to memory; the file's size.
size_t encodePicture(const Picture &p, int restartRows, int threads, std::vector<uint8_t> &file) {
    ZirConvLosslessEncodeOptions options = {};
    options.size = sizeof options;
    options.predictor = 1;
    options.restartRows = restartRows;
    options.threads = threads;
    size_t written = 0;
    const ZirConvStatus status = ZirConv_LosslessJPEG_Encode_ToMemory(
        file.data(), file.size(), &written, p.samples(), p.bytesPerSample, p.width, p.height,
        p.components, p.precision, p.width * p.components * p.bytesPerSample, &options, nullptr);
    return status == ZIRCONV_OK ? written : 0;
}

constexpr int kThreadedSize = 4096;

void BM_LosslessExportThreads(benchmark::State &state, ThreadCase c, int threads) {
    const Picture picture = interleavedPicture(kThreadedSize, c.precision, c.components, c.content);
    std::vector<uint8_t> file(picture.wide.size() * 3 + 4096);
    size_t written = 0;
    for (auto _ : state) {
        written = encodePicture(picture, c.restartRows, threads, file);
        if (written == 0) {
            state.SkipWithError("the encode failed");
            break;
        }
        benchmark::DoNotOptimize(file.data());
        benchmark::ClobberMemory();
    }
    const double count = double(picture.wide.size());
    state.counters["Msamples_per_s"] =
        benchmark::Counter(count / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["bits_per_sample"] = double(written) * 8 / count;
}

double processCpuSeconds() {
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double wallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// One and two threads in turns of order; the median of the pairs' ratios.
void BM_LosslessExportThreadSpeedup(benchmark::State &state, ThreadCase c) {
    const Picture picture = interleavedPicture(kThreadedSize, c.precision, c.components, c.content);
    std::vector<uint8_t> file(picture.wide.size() * 3 + 4096);
    std::vector<double> one, two, ratios, cpuRatios;
    double faults[2] = {0, 0};
    bool oneFirst = true;
    for (auto _ : state) {
        double times[2] = {0, 0}, cpu[2] = {0, 0};
        for (int turn = 0; turn < 2; ++turn) {
            const int threads = (turn == 0) == oneFirst ? 1 : 2;
            const double start = wallSeconds(), cpuStart = processCpuSeconds();
            const long faultsBefore = zirconv_bench::pageFaultsSoFar();
            if (encodePicture(picture, c.restartRows, threads, file) == 0) {
                state.SkipWithError("the encode failed");
                return;
            }
            times[threads - 1] = wallSeconds() - start;
            cpu[threads - 1] = processCpuSeconds() - cpuStart;
            faults[threads - 1] += double(zirconv_bench::pageFaultsSoFar() - faultsBefore);
        }
        oneFirst = !oneFirst;
        one.push_back(times[0]);
        two.push_back(times[1]);
        ratios.push_back(times[0] / times[1]);
        cpuRatios.push_back(cpu[0] / cpu[1]);
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    state.counters["one_thread_ms_median"] = median(one) * 1e3;
    state.counters["two_threads_ms_median"] = median(two) * 1e3;
    state.counters["speedup_median_pair"] = median(ratios);
    // Pages the system mapped during the encodes, per encode: pages a
    // host encoding image after image pays for on every call.
    const double encodes = double(one.size());
    state.counters["page_faults_one_thread"] = encodes > 0 ? faults[0] / encodes : 0.0;
    state.counters["page_faults_two_threads"] = encodes > 0 ? faults[1] / encodes : 0.0;
    state.counters["cpu_ratio_median_pair"] = median(cpuRatios);
}

void registerThreadBenchmarks() {
    using zirconv_bench::Content;
    struct Named {
        const char *name;
        ThreadCase c;
    };
    const Named cases[] = {
        {"gray8_photo", {8, Content::Photo, 0, 1}},
        {"gray8_photo_restart8", {8, Content::Photo, 8, 1}},
        {"gray16_mr", {16, Content::MrLike, 0, 1}},
        {"gray16_mr_restart8", {16, Content::MrLike, 8, 1}},
        {"gray8_noisyphoto", {8, Content::NoisyPhoto, 0, 1}},
        {"rgb8_photo", {8, Content::Photo, 0, 3}},
    };
    const std::string size = "_4096x4096";
    for (const Named &n : cases) {
        for (int threads : {1, 2}) {
            benchmark::RegisterBenchmark(("LosslessExportThreads/" + std::string(n.name) + size +
                                          "/threads:" + std::to_string(threads))
                                             .c_str(),
                                         BM_LosslessExportThreads, n.c, threads)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        }
        benchmark::RegisterBenchmark(
            ("LosslessExportThreadSpeedup/" + std::string(n.name) + size).c_str(),
            BM_LosslessExportThreadSpeedup, n.c)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(15);
    }
}

void registerBenchmarks() {
    constexpr int kAuto = ZIRCONV_PREDICTOR_AUTO;
    struct Named {
        const char *name;
        ImageCase c;
    };
    const Named cases[] = {
        {"gray8_psv1_optimal_4096x4096", {4096, 4096, 8, 1, 1, 0, false}},
        {"gray16_psv1_optimal_4096x4096", {4096, 4096, 16, 1, 1, 0, false}},
        {"gray8_psv1_fixed_4096x4096", {4096, 4096, 8, 1, 1, 0, true}},
        {"gray16_psv1_fixed_4096x4096", {4096, 4096, 16, 1, 1, 0, true}},
        {"gray12_psv7_optimal_4096x4096", {4096, 4096, 12, 1, 7, 0, false}},
        {"rgb8_psv6_optimal_2048x2048", {2048, 2048, 8, 3, 6, 0, false}},
        {"gray8_psv1_restart_every_row_4096x4096", {4096, 4096, 8, 1, 1, 1, false}},
        // The automatic predictor beside a fixed one on the same images.
        {"gray16_auto_optimal_4096x4096", {4096, 4096, 16, 1, kAuto, 0, false}},
        {"gray8_auto_optimal_4096x4096", {4096, 4096, 8, 1, kAuto, 0, false}},
        {"gray8_auto_fixed_4096x4096", {4096, 4096, 8, 1, kAuto, 0, true}},
        {"gray12_psv1_optimal_4096x4096", {4096, 4096, 12, 1, 1, 0, false}},
        {"gray12_auto_optimal_4096x4096", {4096, 4096, 12, 1, kAuto, 0, false}},
        {"rgb8_auto_optimal_2048x2048", {2048, 2048, 8, 3, kAuto, 0, false}},
        {"gray8_auto_restart_every_row_4096x4096", {4096, 4096, 8, 1, kAuto, 1, false}},
        {"smooth16_psv1_optimal_2048x2048", {2048, 2048, 16, 1, 1, 0, false, Kind::Smooth}},
        {"smooth16_auto_optimal_2048x2048", {2048, 2048, 16, 1, kAuto, 0, false, Kind::Smooth}},
        {"noisy8_psv1_optimal_2048x2048", {2048, 2048, 8, 1, 1, 0, false, Kind::Noisy}},
        {"noisy8_auto_optimal_2048x2048", {2048, 2048, 8, 1, kAuto, 0, false, Kind::Noisy}},
        {"medical12_psv1_optimal_2048x2048", {2048, 2048, 12, 1, 1, 0, false, Kind::Medical}},
        {"medical12_auto_optimal_2048x2048", {2048, 2048, 12, 1, kAuto, 0, false, Kind::Medical}},
        {"medical16_psv1_optimal_2048x2048", {2048, 2048, 16, 1, 1, 0, false, Kind::Medical}},
        {"medical16_auto_optimal_2048x2048", {2048, 2048, 16, 1, kAuto, 0, false, Kind::Medical}},
        {"rgb8_psv1_optimal_2048x2048", {2048, 2048, 8, 3, 1, 0, false}},
        {"smoothrgb8_psv1_optimal_2048x2048", {2048, 2048, 8, 3, 1, 0, false, Kind::Smooth}},
        {"smoothrgb8_auto_optimal_2048x2048", {2048, 2048, 8, 3, kAuto, 0, false, Kind::Smooth}},
        // One scan per component allowed: written only where it is smaller.
        {"rgb8_auto_scans_optimal_2048x2048",
         {2048, 2048, 8, 3, kAuto, 0, false, Kind::Photo, true}},
        {"smoothrgb8_auto_scans_optimal_2048x2048",
         {2048, 2048, 8, 3, kAuto, 0, false, Kind::Smooth, true}},
    };
    for (const Named &n : cases) {
        benchmark::RegisterBenchmark((std::string("LosslessExport/") + n.name).c_str(),
                                     BM_LosslessExport, n.c)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("LosslessExportPeakHeap/gray16_1024_wide",
                                 BM_LosslessExportPeakHeap)
        ->Arg(1024)
        ->Arg(16384)
        ->Iterations(3)
        ->Unit(benchmark::kMillisecond);
    registerThreadBenchmarks();
}

int writePgm(int argc, char **argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: %s --write-pgm FILE WIDTH HEIGHT PRECISION\n", argv[0]);
        return 2;
    }
    ImageCase c{std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]), 1, 1, 0, false};
    std::vector<uint16_t> samples = syntheticSamples(c);
    std::FILE *out = std::fopen(argv[2], "wb");
    if (out == nullptr) return 1;
    std::fprintf(out, "P5\n%d %d\n%u\n", c.width, c.height, (1u << c.precision) - 1);
    for (uint16_t s : samples) {
        if (c.precision > 8) std::fputc(s >> 8, out);
        std::fputc(s & 0xFF, out);
    }
    return std::fclose(out) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc >= 2 && std::string(argv[1]) == "--write-pgm") return writePgm(argc, argv);
    registerBenchmarks();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
