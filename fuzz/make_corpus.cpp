// Writes the seed corpus of the fuzz targets: small valid files of every kind
// the targets read. Run once after a format-related change:
//   build/fuzz/fuzz_make_corpus fuzz/corpus
// clang-format off
#include <cstdio>  // jpeglib.h needs FILE and size_t first
#include <jpeglib.h>
// clang-format on
#include <tiffio.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/lossless_encoder.h"

namespace fs = std::filesystem;

namespace {

// Missing directories are created first, so a fresh corpus root works. A file of the same name is
// replaced, while seeds whose names are no longer listed stay on disk.
void save(const fs::path &path, const std::vector<uint8_t> &bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    std::printf("%s (%zu bytes)\n", path.c_str(), bytes.size());
}

// A fixed function of its arguments, so every run feeds the encoders the same samples. The sum
// wraps to 8 bits; sample(2, 1, 1) is 34 + 29 + 71 + 9 = 143.
uint8_t sample(int x, int y, int c) {
    return static_cast<uint8_t>(x * 17 + y * 29 + c * 71 + (x ^ y) * 3);
}

// Compresses the sample() pattern through libjpeg into memory. A restartRows of 0 writes no
// restart markers and a null comment no COM segment. The standard error manager exits the process
// on a fatal error, so no failure is returned.
std::vector<uint8_t> makeJpeg(int width, int height, int components, J_COLOR_SPACE space,
                              bool progressive, int restartRows, const char *comment) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    // Must be set before the create call, which already reports its errors through it.
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char *out = nullptr;
    unsigned long size = 0;
    // With a null pointer and size 0 the library allocates the buffer itself and grows it as
    // needed; out and size are final only after jpeg_finish_compress.
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = components;
    cinfo.in_color_space = space;
    // Derives its settings from in_color_space, so that must be set already. It also resets the
    // other parameters, so quality, progression and restarts have to follow it.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 75, TRUE);
    if (progressive) jpeg_simple_progression(&cinfo);
    cinfo.restart_in_rows = restartRows;
    jpeg_start_compress(&cinfo, TRUE);
    // libjpeg takes extra markers only between jpeg_start_compress and the first scanline. The
    // length leaves out the terminating zero.
    if (comment) {
        jpeg_write_marker(&cinfo, JPEG_COM, reinterpret_cast<const JOCTET *>(comment),
                          static_cast<unsigned>(std::string(comment).size()));
    }
    std::vector<uint8_t> row(static_cast<size_t>(width * components));
    // jpeg_write_scanlines advances next_scanline, which both ends the loop and serves as y for
    // the pattern.
    while (cinfo.next_scanline < cinfo.image_height) {
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < components; ++c)
                row[static_cast<size_t>(x * components + c)] =
                    sample(x, static_cast<int>(cinfo.next_scanline), c);
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // Destroying the compressor does not release the memory destination's buffer, so it is copied
    // here and then freed by hand.
    std::vector<uint8_t> bytes(out, out + size);
    free(out);
    return bytes;
}

// One directory of a TIFF. The seeds fill it by position, so the member order matters.
struct TiffPage {
    uint32_t width, height;
    uint16_t samples, bits, compression, photometric;
};

// Goes through a scratch file because TIFFOpen works on a path; the file is read back whole and
// deleted.
std::vector<uint8_t> makeTiff(const fs::path &scratch, const std::vector<TiffPage> &pages) {
    TIFF *tif = TIFFOpen(scratch.c_str(), "w");
    for (const TiffPage &p : pages) {
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, p.width);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, p.height);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, p.samples);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, p.bits);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, p.compression);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, p.photometric);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        // Pages taller than four rows get several strips, the last one possibly short: 7 rows
        // become strips of 4 and 3.
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 4u);
        TIFFSetField(tif, TIFFTAG_IMAGEDESCRIPTION, "seed");
        if (p.photometric == PHOTOMETRIC_PALETTE) {
            // One entry per pixel value. At 4 bits, 15 * 4369 = 65535, so the 16 entries span the
            // full 16-bit range; more bits would wrap. Using one map for all three channels makes
            // the palette gray.
            std::vector<uint16_t> map(1u << p.bits);
            for (size_t i = 0; i < map.size(); ++i) map[i] = static_cast<uint16_t>(i * 4369);
            TIFFSetField(tif, TIFFTAG_COLORMAP, map.data(), map.data(), map.data());
        }
        // The size follows from the tags, so they must be set by now. It is in bytes: 27 for 9 RGB
        // pixels, 4 for 8 palette pixels of 4 bits.
        std::vector<uint8_t> line(static_cast<size_t>(TIFFScanlineSize(tif)));
        for (uint32_t y = 0; y < p.height; ++y) {
            // Here i counts bytes, not pixels, so a 16-bit sample takes two pattern values and a
            // 4-bit pair shares one.
            for (size_t i = 0; i < line.size(); ++i)
                line[i] = sample(static_cast<int>(i), static_cast<int>(y), 0);
            TIFFWriteScanline(tif, line.data(), y, 0);
        }
        // Finishes this page and starts an empty directory, which is why each pass sets every tag
        // again.
        TIFFWriteDirectory(tif);
    }
    // Closing flushes the file, so it has to come before the read.
    TIFFClose(tif);
    std::ifstream in(scratch, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    fs::remove(scratch);
    return bytes;
}

// Parameters, a common category table and some entropy bytes, laid out as the
// structured lossless target reads them.
std::vector<uint8_t> structured(uint8_t precisionMinus2, uint16_t widthMinus1, uint8_t heightMinus1,
                                uint8_t layout, uint8_t predictor, uint8_t pt, uint16_t restart,
                                size_t dataBytes) {
    // Byte order differs by field: the target reads the width low byte first but the restart
    // interval high byte first, so a restart of 9 is stored as 0, 9.
    std::vector<uint8_t> v = {precisionMinus2,
                              static_cast<uint8_t>(widthMinus1 & 0xFF),
                              static_cast<uint8_t>(widthMinus1 >> 8),
                              heightMinus1,
                              layout,
                              predictor,
                              pt,
                              static_cast<uint8_t>(restart >> 8),
                              static_cast<uint8_t>(restart & 0xFF)};
    const uint8_t counts[16] = {0, 1, 5, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0};
    v.insert(v.end(), counts, counts + 16);
    for (int s = 0; s <= 16; ++s) v.push_back(static_cast<uint8_t>(s));
    // A fixed pattern, not an encoded image. The value 0xFF would first appear at i = 228, so the
    // lengths used here contain no marker prefix.
    for (size_t i = 0; i < dataBytes; ++i) v.push_back(static_cast<uint8_t>(i * 37 + 11));
    return v;
}

}  // namespace

int main(int argc, char **argv) {
    fs::path root = argc > 1 ? argv[1] : "fuzz/corpus";
    fs::path jpegDir = root / "jpeg_import", tiffDir = root / "tiff_stream";
    save(jpegDir / "gray_8x8.jpg", makeJpeg(8, 8, 1, JCS_GRAYSCALE, false, 0, nullptr));
    save(jpegDir / "rgb_17x9_comment.jpg", makeJpeg(17, 9, 3, JCS_RGB, false, 0, "seed comment"));
    save(jpegDir / "rgb_16x16_progressive.jpg", makeJpeg(16, 16, 3, JCS_RGB, true, 0, nullptr));
    save(jpegDir / "cmyk_8x8.jpg", makeJpeg(8, 8, 4, JCS_CMYK, false, 0, nullptr));
    save(jpegDir / "gray_16x32_restart.jpg", makeJpeg(16, 32, 1, JCS_GRAYSCALE, false, 1, nullptr));

    // All TIFF seeds can share this path, since each makeTiff call rewrites the file and removes
    // it before the next.
    fs::path scratch = fs::temp_directory_path() / "zirconv-seed.tif";
    save(tiffDir / "gray8.tif",
         makeTiff(scratch, {{9, 7, 1, 8, COMPRESSION_NONE, PHOTOMETRIC_MINISBLACK}}));
    save(tiffDir / "rgb8_lzw.tif",
         makeTiff(scratch, {{9, 7, 3, 8, COMPRESSION_LZW, PHOTOMETRIC_RGB}}));
    save(tiffDir / "gray16_deflate.tif",
         makeTiff(scratch, {{5, 6, 1, 16, COMPRESSION_ADOBE_DEFLATE, PHOTOMETRIC_MINISBLACK}}));
    save(tiffDir / "palette4.tif",
         makeTiff(scratch, {{8, 4, 1, 4, COMPRESSION_PACKBITS, PHOTOMETRIC_PALETTE}}));
    save(tiffDir / "two_pages.tif",
         makeTiff(scratch, {{4, 4, 1, 8, COMPRESSION_NONE, PHOTOMETRIC_MINISBLACK},
                            {6, 3, 3, 8, COMPRESSION_NONE, PHOTOMETRIC_RGB}}));

    fs::path structuredDir = root / "lossless_structured";
    save(structuredDir / "gray8_psv1.bin", structured(6, 15, 7, 0x00, 1, 0, 0, 48));
    // 14 + 2 gives 16 bits and 8 + 1 a width of 9, so an interval of 9 MCUs restarts at every row.
    save(structuredDir / "gray16_psv7_restart.bin", structured(14, 8, 5, 0x00, 7, 0, 9, 64));
    save(structuredDir / "rgb8_422_psv6.bin", structured(6, 10, 4, 0x06, 6, 1, 0, 80));
    // Layout 0x23 means 3 + 1 = 4 scan components and, through bit 5, two tables.
    save(structuredDir / "four_components_two_tables.bin", structured(10, 6, 3, 0x23, 4, 2, 7, 96));

    fs::path losslessDir = root / "lossless_import";
    struct LosslessSeed {
        const char *name;
        int width, height, precision, components, hFirst, psv, pt, restartRows;
        bool scanPerComponent = false;
    };
    const LosslessSeed seeds[] = {
        {"gray8_psv1_9x7.jpg", 9, 7, 8, 1, 1, 1, 0, 0},
        {"gray12_psv7_restart_8x6.jpg", 8, 6, 12, 1, 1, 7, 0, 2},
        {"gray16_psv5_pt2_7x5.jpg", 7, 5, 16, 1, 1, 5, 2, 0},
        {"rgb8_psv6_7x5.jpg", 7, 5, 8, 3, 1, 6, 0, 1},
        {"ycc422_psv1_odd_7x4.jpg", 7, 4, 8, 3, 2, 1, 0, 1},
        {"two_components_psv2_6x4.jpg", 6, 4, 10, 2, 1, 2, 0, 0},
        {"four_components_psv4_5x3.jpg", 5, 3, 4, 4, 1, 4, 1, 0},
        {"ycc422_scan_per_component_7x4.jpg", 7, 4, 8, 3, 2, 5, 0, 2, true},
    };
    for (const LosslessSeed &seed : seeds) {
        auto image = zirconv_test::LosslessImage::blank(seed.width, seed.height, seed.precision,
                                                        seed.components, seed.hFirst);
        // The loops use each plane's own size, so subsampled planes are filled exactly.
        // Multiplying by 257 repeats the byte in both halves, giving high precisions varied upper
        // bits: 143 becomes 0x8F8F, and a maximum of 4095 cuts it to 0xF8F.
        for (size_t c = 0; c < image.components.size(); ++c) {
            auto &plane = image.components[c];
            for (int y = 0; y < plane.height; ++y)
                for (int x = 0; x < plane.width; ++x)
                    plane.at(x, y) = static_cast<uint16_t>(
                        (sample(x, y, static_cast<int>(c)) * 257u) & image.maxSample());
        }
        zirconv_test::EncodeOptions options;
        options.psv = seed.psv;
        options.pointTransform = seed.pt;
        options.restartRows = seed.restartRows;
        if (seed.scanPerComponent) options.layout = zirconv_test::ScanLayout::OneScanPerComponent;
        save(losslessDir / seed.name, zirconv_test::encodeLossless(image, options));
    }
    return 0;
}
