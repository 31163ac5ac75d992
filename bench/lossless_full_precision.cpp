// The full-precision decode beside the legacy 8-bit import, on the same
// streams: 8-, 12- and 16-bit, grey and colour. Both decode every sample the
// same way; the full-precision path writes two bytes per sample (and every
// component) where the legacy one writes one, so it should keep up with it.
// Reported as decoded megasamples per second (Msamples_per_s), beside the
// stream's coded bits per sample (coded_bits_per_sample).
//
// Two sets of pictures: a ramp under uniform noise at every precision
// (bits:B/components:C), and the pictures of bench/lossless_bench_image.h
// from mostly flat to noise-heavy (named by kind, e.g. gray8_photo).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/lossless_bench_image.h"
#include "support/lossless_encoder.h"
#include "support/memory_stream.h"
#include "zirconv.h"

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 1024;

// A smooth picture with a little noise, as medical and photographic images
// have: differences of a few units to a few dozen.
std::vector<uint8_t> makeStream(int precision, int components) {
    auto image = zirconv_test::LosslessImage::blank(kWidth, kHeight, precision, components);
    std::mt19937 rng(static_cast<uint32_t>(precision * 10 + components));
    const int top = (1 << precision) - 1;
    for (size_t c = 0; c < image.components.size(); ++c) {
        auto &plane = image.components[c];
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                int value = ((x * 3 + y * 2 + static_cast<int>(c) * 500) * (top + 1) / 8192) +
                            static_cast<int>(rng() % 16);
                plane.at(x, y) = static_cast<uint16_t>(value % (top + 1));
            }
        }
    }
    zirconv_test::EncodeOptions options;
    options.psv = 1;
    return zirconv_test::encodeLossless(image, options);
}

const std::vector<uint8_t> &streamFor(int precision, int components) {
    static std::vector<uint8_t> cache[17][4];
    std::vector<uint8_t> &stream = cache[precision][components];
    if (stream.empty()) stream = makeStream(precision, components);
    return stream;
}

using zirconv_bench::Content;

// A picture of bench/lossless_bench_image.h at this program's size.
struct ContentCase {
    const char *name;
    int precision;
    int components;
    Content content;
};

const ContentCase kContentCases[] = {
    {"gray8_flat", 8, 1, Content::Flat},     {"gray8_photo", 8, 1, Content::Photo},
    {"rgb8_photo", 8, 3, Content::Photo},    {"gray8_noisy", 8, 1, Content::NoisyPhoto},
    {"gray12_flat", 12, 1, Content::Flat},   {"gray12_mr", 12, 1, Content::MrLike},
    {"gray12_ct", 12, 1, Content::CtLike},   {"rgb12_mr", 12, 3, Content::MrLike},
    {"gray16_mr", 16, 1, Content::MrLike},   {"rgb16_mr", 16, 3, Content::MrLike},
    {"gray16_noisy", 16, 1, Content::Noisy},
};

const std::vector<uint8_t> &streamFor(const ContentCase &c) {
    static std::map<std::string, std::vector<uint8_t>> cache;
    std::vector<uint8_t> &stream = cache[c.name];
    if (stream.empty()) {
        zirconv_test::EncodeOptions options;
        options.psv = 1;
        stream = zirconv_test::encodeLossless(
            zirconv_bench::losslessPicture(
                {kWidth, kHeight, c.precision, c.components, c.content, 1}),
            options);
    }
    return stream;
}

void reportSpeed(benchmark::State &state, int components, size_t streamBytes) {
    double samples =
        double(kWidth) * kHeight * components * static_cast<double>(state.iterations());
    state.counters["Msamples_per_s"] =
        benchmark::Counter(samples / 1e6, benchmark::Counter::kIsRate);
    state.counters["coded_bits_per_sample"] =
        streamBytes * 8.0 / (double(kWidth) * kHeight * components);
}

void full16(benchmark::State &state, const std::vector<uint8_t> &jpeg, int components) {
    const int32_t stride = kWidth * components * 2;
    std::vector<uint16_t> samples(static_cast<size_t>(kWidth) * kHeight * components);
    for (auto _ : state) {
        ZirConvStatus status = ZirConv_LosslessJPEG_Decode16_FromMemory(
            jpeg.data(), jpeg.size(), samples.data(), samples.size() * 2, stride, nullptr, nullptr);
        if (status != ZIRCONV_OK) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(samples.data());
    }
    reportSpeed(state, components, jpeg.size());
}

void legacy8(benchmark::State &state, const std::vector<uint8_t> &jpeg, int components) {
    const int32_t stride = kWidth * (components == 3 ? 3 : 1);
    std::vector<uint8_t> pixels(static_cast<size_t>(stride) * kHeight);
    for (auto _ : state) {
        zirconv_test::MemoryStream stream(jpeg);
        if (ZirConv_LosslessJPEG_Import_FromStream(&stream, pixels.data(), 0, 0, stride, nullptr) !=
            1) {
            state.SkipWithError("import failed");
        }
        benchmark::DoNotOptimize(pixels.data());
    }
    reportSpeed(state, components, jpeg.size());
}

void BM_Full16(benchmark::State &state) {
    const int precision = static_cast<int>(state.range(0));
    const int components = static_cast<int>(state.range(1));
    full16(state, streamFor(precision, components), components);
}

void BM_Legacy8(benchmark::State &state) {
    const int precision = static_cast<int>(state.range(0));
    const int components = static_cast<int>(state.range(1));
    legacy8(state, streamFor(precision, components), components);
}

void cases(benchmark::internal::Benchmark *b) {
    b->ArgNames({"bits", "components"});
    for (int bits : {8, 12, 16}) {
        for (int components : {1, 3}) b->Args({bits, components});
    }
    b->Unit(benchmark::kMillisecond);
}

void registerContentCases() {
    for (const ContentCase &c : kContentCases) {
        benchmark::RegisterBenchmark(
            (std::string("BM_Legacy8/") + c.name).c_str(),
            [&c](benchmark::State &state) { legacy8(state, streamFor(c), c.components); })
            ->Unit(benchmark::kMillisecond);
    }
    for (const ContentCase &c : kContentCases) {
        benchmark::RegisterBenchmark(
            (std::string("BM_Full16/") + c.name).c_str(),
            [&c](benchmark::State &state) { full16(state, streamFor(c), c.components); })
            ->Unit(benchmark::kMillisecond);
    }
}

}  // namespace

BENCHMARK(BM_Legacy8)->Apply(cases);
BENCHMARK(BM_Full16)->Apply(cases);

int main(int argc, char **argv) {
    registerContentCases();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
