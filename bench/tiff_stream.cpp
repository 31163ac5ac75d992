// Reading every scanline of a 4096 x 4096 RGB TIFF: through
// ZirConv_TIFF_StreamOpen over a host's in-memory ByteStream, and with
// libtiff's own TIFFOpen on the same bytes in a file (default, which maps the
// file, and with mapping off). Uncompressed and deflate.
#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

#include "support/memory_stream.h"
#include "support/test_files.h"
#include "zirconv.h"

namespace {

// Times opening, reading all 4096 rows and closing, once per iteration, for each way in. image()
// builds the two sources on first use and keeps them for the whole run, each with the same encoded
// bytes in memory for the stream and on disk for libtiff. Before its timed loop the stream
// benchmark checks that both ways give equal rows. Both benchmarks share readAllScanlines() and
// finish(), so their work and throughput are counted alike.
constexpr uint32_t kSide = 4096;

// The image, written once per compression with libtiff, as bytes and as a file.
struct BenchImage {
    // Kept as long as the image, since the file benchmark reopens this path in every iteration.
    std::unique_ptr<zirconv_test::TempFile> file;
    std::vector<uint8_t> bytes;
};

BenchImage makeImage(uint16_t compression) {
    BenchImage image;
    image.file = std::make_unique<zirconv_test::TempFile>("bench.tif");
    TIFF *tif = TIFFOpen(image.file->path().c_str(), "w");
    if (tif == nullptr) throw std::runtime_error("cannot write the benchmark image");
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kSide);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kSide);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
    // Comes after the width, bits and samples because libtiff derives the rows per strip from the
    // scanline size.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
    std::vector<uint8_t> line(kSide * 3);
    // The fixed seed gives both compressions the same pixels.
    uint32_t noise = 12345;
    for (uint32_t row = 0; row < kSide; ++row) {
        for (uint32_t i = 0; i < line.size(); ++i) {
            // Three bits of this add 0 to 7 to the gradient, and the cast keeps the low byte: row
            // 4095, i 12287 gives 511 + 80 = 591, stored as 79 plus the noise.
            noise = noise * 1103515245u + 12345u;
            // A gradient with some noise: compressible, but not trivially.
            line[i] = static_cast<uint8_t>((row + i / 3) / 16 + (i % 3) * 40 + ((noise >> 16) & 7));
        }
        TIFFWriteScanline(tif, line.data(), row, 0);
    }
    // Closing writes out what libtiff still buffers and the directory, so the file can be read
    // back only after it.
    TIFFClose(tif);
    image.bytes = zirconv_test::readFile(image.file->path());
    return image;
}

// The first call encodes both images, whichever is asked for, so it belongs before a timed loop.
// Any value but COMPRESSION_NONE selects deflate.
const BenchImage &image(uint16_t compression) {
    static const BenchImage uncompressed = makeImage(COMPRESSION_NONE);
    static const BenchImage deflate = makeImage(COMPRESSION_ADOBE_DEFLATE);
    return compression == COMPRESSION_NONE ? uncompressed : deflate;
}

// Leaves `tif` open for the caller to close, also after a failed read.
void readAllScanlines(benchmark::State &state, TIFF *tif) {
    if (tif == nullptr) {
        state.SkipWithError("open failed");
        return;
    }
    std::vector<uint8_t> line(static_cast<size_t>(TIFFScanlineSize(tif)));
    for (uint32_t row = 0; row < kSide; ++row) {
        if (TIFFReadScanline(tif, line.data(), row, 0) != 1) {
            state.SkipWithError("read failed");
            break;
        }
    }
    benchmark::DoNotOptimize(line.data());
}

// The cast comes first to make the product 64-bit: at 50,331,648 bytes per image, 32 bits would
// overflow from the 86th iteration.
void finish(benchmark::State &state) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSide * kSide * 3);
}

// Both ways of reading must deliver the same rows, or the timings compare
// nothing.
bool sameRowsThroughStreamAndFile(const BenchImage &source) {
    zirconv_test::MemoryStream stream(source.bytes);
    TIFF *fromStream =
        ZirConv_TIFF_StreamOpen(&stream, "bench", "r", static_cast<int32_t>(source.bytes.size()));
    TIFF *fromFile = TIFFOpen(source.file->path().c_str(), "r");
    // A failed open keeps the loop from starting, and the first differing row ends it.
    bool same = fromStream != nullptr && fromFile != nullptr;
    std::vector<uint8_t> a(kSide * 3), b(kSide * 3);
    for (uint32_t row = 0; same && row < kSide; ++row) {
        same = TIFFReadScanline(fromStream, a.data(), row, 0) == 1 &&
               TIFFReadScanline(fromFile, b.data(), row, 0) == 1 && a == b;
    }
    ZirConv_TIFFClose(fromStream);
    if (fromFile != nullptr) TIFFClose(fromFile);
    return same;
}

void BM_StreamOpen(benchmark::State &state) {
    const BenchImage &source = image(static_cast<uint16_t>(state.range(0)));
    if (!sameRowsThroughStreamAndFile(source)) {
        state.SkipWithError("stream and file reads differ");
        return;
    }
    zirconv_test::MemoryStream stream(source.bytes);
    for (auto _ : state) {
        // One stream serves all iterations so that readCalls adds up for the average below; only
        // the position is rewound.
        stream.pos = 0;
        TIFF *tif = ZirConv_TIFF_StreamOpen(&stream, "bench", "r",
                                            static_cast<int32_t>(source.bytes.size()));
        readAllScanlines(state, tif);
        ZirConv_TIFFClose(tif);
    }
    state.counters["stream_reads_per_image"] =
        static_cast<double>(stream.readCalls) / static_cast<double>(state.iterations());
    finish(state);
}

void BM_LibtiffFileOpen(benchmark::State &state) {
    const BenchImage &source = image(static_cast<uint16_t>(state.range(0)));
    const char *mode = state.range(1) != 0 ? "r" : "rm";
    for (auto _ : state) {
        TIFF *tif = TIFFOpen(source.file->path().c_str(), mode);
        readAllScanlines(state, tif);
        if (tif != nullptr) TIFFClose(tif);
    }
    finish(state);
}

}  // namespace

BENCHMARK(BM_StreamOpen)
    ->ArgName("compression")
    ->Arg(COMPRESSION_NONE)
    ->Arg(COMPRESSION_ADOBE_DEFLATE)
    ->Unit(benchmark::kMillisecond);
// The order of the values counts: range(0) is the compression, range(1) the mapping.
BENCHMARK(BM_LibtiffFileOpen)
    ->ArgNames({"compression", "mapped"})
    ->Args({COMPRESSION_NONE, 1})
    ->Args({COMPRESSION_NONE, 0})
    ->Args({COMPRESSION_ADOBE_DEFLATE, 1})
    ->Args({COMPRESSION_ADOBE_DEFLATE, 0})
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
