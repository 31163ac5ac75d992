// Import overhead: the library's handle entry points against plain libjpeg
// reading the same file through its own stdio source and producing the same
// buffer contents straight into the buffer rows.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "jpeg_bench_image.h"
#include "paired_timing.h"
#include "zirconv.h"

namespace {

using namespace zirconv_bench;

// Other processes can only slow a run down, so the fastest repetition is the
// best estimate of what the code itself costs.
double minimum(const std::vector<double> &v) {
    // The vector must hold at least one value, since min_element returns the end iterator for an
    // empty one.
    return *std::min_element(v.begin(), v.end());
}

// Owns a temporary JPEG on disk: the constructor creates and fills it, the destructor removes it,
// so the path is valid only while the object lives.
struct PictureFile {
    std::string path;
    PictureFile() {
        // mkstemp replaces the X characters in place, so this has to be a writable array, and the
        // path can be copied from it only after the call.
        char name[] = "/tmp/zirconv-bench-XXXXXX";
        int fd = mkstemp(name);
        if (fd < 0) std::abort();
        std::vector<uint8_t> jpeg = encodePicture(makeRgbPicture());
        // A short write counts as failure too, because a truncated JPEG would still open and would
        // then distort what both decoders are measured on.
        if (write(fd, jpeg.data(), jpeg.size()) != static_cast<ssize_t>(jpeg.size())) std::abort();
        close(fd);
        path = name;
    }
    ~PictureFile() { unlink(path.c_str()); }
};

// The file is built on the first call and shared by later ones, then deleted at normal program
// exit. Callers ask for it before their timed loops, so encoding the picture is not measured.
const PictureFile &pictureFile() {
    static PictureFile file;
    return file;
}

constexpr int32_t kStride = kWidth * 3;

// Plain libjpeg: stdio source, rows decoded straight into the buffer.
void decodeWithLibjpeg(FILE *file, uint8_t *pixels, bool bottomUpBgr) {
    jpeg_decompress_struct d;
    jpeg_error_mgr err;
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_stdio_src(&d, file);
    jpeg_read_header(&d, TRUE);
    // This has to sit between the two calls around it: jpeg_read_header sets the default output
    // colour space, which is RGB for this picture, and jpeg_start_decompress fixes the choice.
    if (bottomUpBgr) d.out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(&d);
    while (d.output_scanline < d.output_height) {
        JDIMENSION r = d.output_scanline;
        // With 3000 rows, bottom-up output puts decoded row 0 in buffer row 2999 and row 2999 in
        // buffer row 0.
        JDIMENSION bufferRow = bottomUpBgr ? d.output_height - 1 - r : r;
        JSAMPROW row = pixels + static_cast<size_t>(bufferRow) * kStride;
        // Each call advances output_scanline, which is what ends the loop.
        jpeg_read_scanlines(&d, &row, 1);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
}

void BM_Libjpeg_StdioSource(benchmark::State &state, bool bottomUpBgr) {
    // Allocated once outside the loop, 12000 * 3000 = 36,000,000 bytes, so the iterations reuse
    // the same memory.
    std::vector<uint8_t> pixels(static_cast<size_t>(kStride) * kHeight);
    FILE *file = std::fopen(pictureFile().path.c_str(), "rb");
    for (auto _ : state) {
        // The previous decode leaves the position past the image data, so each pass has to start
        // again from the beginning.
        std::rewind(file);
        decodeWithLibjpeg(file, pixels.data(), bottomUpBgr);
        benchmark::DoNotOptimize(pixels.data());
    }
    std::fclose(file);
    // Items are pixels, 12,000,000 per iteration.
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void BM_ZirConv_Import(benchmark::State &state, bool bottomUpBgr) {
    std::vector<uint8_t> pixels(static_cast<size_t>(kStride) * kHeight);
    int fd = open(pictureFile().path.c_str(), O_RDONLY);
    for (auto _ : state) {
        // The descriptor keeps its offset between iterations, just as the stdio stream does in the
        // libjpeg run.
        lseek(fd, 0, SEEK_SET);
        int32_t ok =
            bottomUpBgr ? ZirConv_JPEG_Import2(fd, pixels.data(), kWidth, kHeight, kStride, nullptr,
                                               nullptr, nullptr)
                        : ZirConv_JPEG_Import(fd, pixels.data(), kWidth, kHeight, kStride, nullptr);
        if (ok != 1) state.SkipWithError("import failed");
        benchmark::DoNotOptimize(pixels.data());
    }
    close(fd);
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

// Both ways in alternation; the counters give the library's overhead.
void BM_Overhead(benchmark::State &state, bool bottomUpBgr) {
    std::vector<uint8_t> pixels(static_cast<size_t>(kStride) * kHeight);
    // The stream and the descriptor come from separate opens, so each has its own file offset and
    // repositioning one leaves the other alone. Both decoders write to the same pixel buffer.
    FILE *file = std::fopen(pictureFile().path.c_str(), "rb");
    int fd = open(pictureFile().path.c_str(), O_RDONLY);
    measurePairedOverhead(
        state,
        [&] {
            std::rewind(file);
            decodeWithLibjpeg(file, pixels.data(), bottomUpBgr);
            benchmark::DoNotOptimize(pixels.data());
        },
        [&] {
            lseek(fd, 0, SEEK_SET);
            int32_t ok = bottomUpBgr ? ZirConv_JPEG_Import2(fd, pixels.data(), kWidth, kHeight,
                                                            kStride, nullptr, nullptr, nullptr)
                                     : ZirConv_JPEG_Import(fd, pixels.data(), kWidth, kHeight,
                                                           kStride, nullptr);
            if (ok != 1) state.SkipWithError("import failed");
            benchmark::DoNotOptimize(pixels.data());
        });
    close(fd);
    std::fclose(file);
}

}  // namespace

// The captured flag picks the row order, the colour order and the entry point together, so both
// sides of a pair produce the same layout.
BENCHMARK_CAPTURE(BM_Overhead, Import2_vs_libjpeg_bottom_up_bgr, true)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(40);
BENCHMARK_CAPTURE(BM_Overhead, Import_vs_libjpeg_top_down_rgb, false)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(40);
// The extra minimum is computed across repetitions, so it needs a run with more than one.
BENCHMARK_CAPTURE(BM_Libjpeg_StdioSource, bottom_up_bgr, true)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", minimum);
BENCHMARK_CAPTURE(BM_ZirConv_Import, Import2_bottom_up_bgr, true)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", minimum);
BENCHMARK_CAPTURE(BM_Libjpeg_StdioSource, top_down_rgb, false)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", minimum);
BENCHMARK_CAPTURE(BM_ZirConv_Import, Import_top_down_rgb, false)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", minimum);

BENCHMARK_MAIN();
