/*
 * Supplies the reference side of the JPEG tests: it makes pictures, encodes and decodes them with
 * libjpeg, and predicts the buffers, messages and progress values to compare with. A typical path
 * is makePicture, encodeWithLibjpeg, decodeWithLibjpeg and then expectedBuffer. Messages are
 * collected in one list shared by the whole process, which a MessageCapture clears when it starts.
 * The guarded buffers put an inaccessible page right behind the data, so that an overrun faults at
 * once.
 */
#include "jpeg_test_support.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <jerror.h>
#include <jpeglib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace jpeg_test {
namespace {

// The reference codec must not fail; if it does, the test setup is wrong.
void abortOnError(j_common_ptr codec) {
    char text[JMSG_LENGTH_MAX];
    (*codec->err->format_message)(codec, text);
    std::fprintf(stderr, "reference libjpeg failed: %s\n", text);
    // libjpeg requires that error_exit does not return to it; aborting guarantees that.
    std::abort();
}
// Replaces libjpeg's default output, which would print warnings to stderr.
void quiet(j_common_ptr) {}

// The message handler is a plain function without a context argument, so it can only collect into
// a variable at this level.
std::vector<std::pair<std::string, std::string>> captured;

void captureMessage(const char *caption, const char *text) {
    // Null is replaced because a std::string must not be built from a null pointer.
    captured.emplace_back(caption ? caption : "(null)", text ? text : "(null)");
}

}  // namespace

std::vector<int32_t> ProgressLog::values;

// The same arguments give the same picture: the noise comes from a generator started with `seed`,
// whose unsigned arithmetic wraps in a defined way.
Picture makePicture(int width, int height, int components, uint32_t seed) {
    Picture p{width, height, components, {}};
    p.samples.resize(static_cast<size_t>(width) * height * components);
    uint32_t noise = seed;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < components; ++c) {
                noise = noise * 1103515245u + 12345u;
                // Two gradients, noise of 0 to 15 and a pattern that adds 30. The sum can reach
                // 283 for the first component, and the cast then wraps it to 27, which gives the
                // codec hard edges.
                int value = (x * (40 + 50 * c) / std::max(width, 1)) +
                            (y * (200 - 60 * c) / std::max(height, 1)) +
                            static_cast<int>((noise >> 16) % 16) +
                            (((x / 3 + y / 2 + c) % 4) == 0 ? 30 : 0);
                p.samples[(static_cast<size_t>(y) * width + x) * components + c] =
                    static_cast<uint8_t>(value);
            }
    return p;
}

std::vector<uint8_t> encodeWithLibjpeg(const Picture &picture, const EncodeOptions &options) {
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    // The error manager must be in place before jpeg_create_compress, which can already report
    // errors.
    c.err = jpeg_std_error(&err);
    err.error_exit = abortOnError;
    err.output_message = quiet;
    jpeg_create_compress(&c);
    unsigned char *out = nullptr;
    unsigned long size = 0;
    // With a null pointer and size 0 libjpeg allocates the output itself. Both variables are final
    // only after jpeg_finish_compress.
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = static_cast<JDIMENSION>(picture.width);
    c.image_height = static_cast<JDIMENSION>(picture.height);
    c.input_components = picture.components;
    switch (options.kind) {
        case Kind::Gray:
            c.in_color_space = JCS_GRAYSCALE;
            break;
        case Kind::YCbCr:
        case Kind::RgbColourSpace:
            c.in_color_space = JCS_RGB;
            break;
        case Kind::Cmyk:
        case Kind::Ycck:
            c.in_color_space = JCS_CMYK;
            break;
    }
    // Needs in_color_space and picks the coded colour space from it, YCbCr for RGB input. The
    // explicit choices must therefore follow.
    jpeg_set_defaults(&c);
    if (options.kind == Kind::RgbColourSpace) jpeg_set_colorspace(&c, JCS_RGB);
    if (options.kind == Kind::Ycck) jpeg_set_colorspace(&c, JCS_YCCK);
    jpeg_set_quality(&c, options.quality, TRUE);
    // Set after the colour space, since choosing that resets the sampling factors. Chroma in YCbCr
    // stays at 1x1, so 2x2 here gives 4:2:0 and 2x1 gives 4:2:2.
    c.comp_info[0].h_samp_factor = options.lumaH;
    c.comp_info[0].v_samp_factor = options.lumaV;
    c.restart_interval = static_cast<unsigned>(options.restartInterval);
    // The scan script depends on the components and colour space, so both must be settled by now.
    if (options.progressive) jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    // libjpeg accepts extra markers only between starting the compression and the first scanline.
    for (const std::string &comment : options.comments) {
        jpeg_write_marker(&c, JPEG_COM, reinterpret_cast<const JOCTET *>(comment.data()),
                          static_cast<unsigned>(comment.size()));
    }
    const size_t rowBytes = static_cast<size_t>(picture.width) * picture.components;
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = const_cast<JSAMPLE *>(&picture.samples[c.next_scanline * rowBytes]);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::vector<uint8_t> jpeg(out, out + size);
    // The memory came from libjpeg's malloc, and the vector already holds a copy.
    std::free(out);
    return jpeg;
}

Picture decodeWithLibjpeg(const std::vector<uint8_t> &jpeg) {
    jpeg_decompress_struct d;
    jpeg_error_mgr err;
    d.err = jpeg_std_error(&err);
    err.error_exit = abortOnError;
    err.output_message = quiet;
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&d, TRUE);
    jpeg_start_decompress(&d);
    // The output dimensions and component count are valid only once decompression has started.
    Picture p{static_cast<int>(d.output_width),
              static_cast<int>(d.output_height),
              d.output_components,
              {}};
    const size_t rowBytes = static_cast<size_t>(p.width) * p.components;
    p.samples.resize(rowBytes * p.height);
    while (d.output_scanline < d.output_height) {
        JSAMPROW row = &p.samples[d.output_scanline * rowBytes];
        jpeg_read_scanlines(&d, &row, 1);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    return p;
}

// Bytes that an import should leave alone keep `fill`. The stride must not be negative, as it is
// converted to an unsigned size.
std::vector<uint8_t> expectedBuffer(const Picture &decoded, bool bottomUp, int32_t stride,
                                    uint8_t fill) {
    std::vector<uint8_t> buffer(static_cast<size_t>(stride) * decoded.height, fill);
    const size_t rowBytes = static_cast<size_t>(decoded.width) * decoded.components;
    size_t room = std::min(rowBytes, static_cast<size_t>(stride));
    const bool bgr = bottomUp && decoded.components == 3;
    // Reordered pixels are written only whole: a stride of 53 leaves room for 51 bytes, and the
    // last 2 keep the fill. Other layouts are cut at the exact byte.
    if (bgr) room -= room % 3;
    for (int r = 0; r < decoded.height; ++r) {
        const uint8_t *from = &decoded.samples[r * rowBytes];
        uint8_t *to = &buffer[static_cast<size_t>(bottomUp ? decoded.height - 1 - r : r) * stride];
        for (size_t i = 0; i < room; ++i) {
            // Mirrors the position within the pixel: for i = 3, 4, 5 the source is 5, 4, 3.
            size_t source = bgr ? i - i % 3 + (2 - i % 3) : i;
            to[i] = from[source];
        }
    }
    return buffer;
}

// Formats from libjpeg's own message table, so expected texts follow the linked library. No codec
// has to be created, since formatting uses only the error manager. At most eight parameters fit.
std::string libjpegMessage(int code, const std::vector<int> &parameters) {
    jpeg_error_mgr err;
    jpeg_std_error(&err);
    jpeg_common_struct codec{};
    codec.err = &err;
    err.msg_code = code;
    int i = 0;
    for (int p : parameters) err.msg_parm.i[i++] = p;
    char text[JMSG_LENGTH_MAX];
    (*err.format_message)(&codec, text);
    return text;
}

// Clearing drops what an earlier capture left behind, so captures that overlap would share and
// lose messages.
MessageCapture::MessageCapture() : previous_(ZirConv_SetMessageHandler(captureMessage)) {
    captured.clear();
}
MessageCapture::~MessageCapture() {
    ZirConv_SetMessageHandler(previous_);
}
// Refers to the shared list, so the next MessageCapture empties what the caller sees.
const std::vector<std::pair<std::string, std::string>> &MessageCapture::messages() const {
    return captured;
}

// Percentages before each row, rounded to nearest: 3 rows give 0, 33, 67. The value 100 does not
// occur for small pictures such as this, and 0 rows give an empty list without dividing.
std::vector<int32_t> expectedProgress(int rows) {
    std::vector<int32_t> v;
    for (int done = 0; done < rows; ++done) v.push_back((done * 100 + rows / 2) / rows);
    return v;
}

// Collects the segments up to and including the start of scan. If the data ends earlier without a
// malformed segment, those found so far are returned.
std::vector<Segment> headerSegments(const std::vector<uint8_t> &jpeg) {
    std::vector<Segment> segments;
    if (jpeg.size() < 2 || jpeg[0] != 0xFF || jpeg[1] != 0xD8) throw std::runtime_error("no SOI");
    segments.push_back({0xD8, 0, {}});
    size_t at = 2;
    while (at + 4 <= jpeg.size()) {
        if (jpeg[at] != 0xFF) throw std::runtime_error("marker expected");
        uint8_t marker = jpeg[at + 1];
        // The big-endian length counts its own two bytes but not the marker. A length of 16 means
        // 14 payload bytes from at + 4, and the next marker at at + 18.
        size_t length = (static_cast<size_t>(jpeg[at + 2]) << 8) | jpeg[at + 3];
        if (length < 2 || at + 2 + length > jpeg.size())
            throw std::runtime_error("bad segment length");
        segments.push_back(
            {marker, at,
             std::vector<uint8_t>(jpeg.begin() + static_cast<long>(at + 4),
                                  jpeg.begin() + static_cast<long>(at + 2 + length))});
        // Entropy-coded data follows the scan header and has no length field to step over.
        if (marker == 0xDA) break;
        at += 2 + length;
    }
    return segments;
}

#if defined(_WIN32)
GuardedBuffer::GuardedBuffer(size_t size) {
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    const size_t page = system.dwPageSize;
    const size_t dataPages = (size + page - 1) / page;
    mappingSize_ = (dataPages + 1) * page;
    mapping_ = VirtualAlloc(nullptr, mappingSize_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (mapping_ == nullptr) throw std::runtime_error("VirtualAlloc failed");
    uint8_t *guard = static_cast<uint8_t *>(mapping_) + dataPages * page;
    DWORD previous;
    if (!VirtualProtect(guard, page, PAGE_NOACCESS, &previous))
        throw std::runtime_error("VirtualProtect failed");
    // Aligns the end, not the start: 1755 bytes with 4096-byte pages begin at offset 2341, and the
    // byte after them is the first of the guard page.
    data_ = guard - size;
}

GuardedBuffer::~GuardedBuffer() {
    // MEM_RELEASE requires size 0 and the address that VirtualAlloc returned, hence mapping_ and
    // not data_.
    VirtualFree(mapping_, 0, MEM_RELEASE);
}
#else
GuardedBuffer::GuardedBuffer(size_t size) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    // Rounds up to whole pages; one more is added for the guard, because protection works only on
    // whole pages.
    const size_t dataPages = (size + page - 1) / page;
    mappingSize_ = (dataPages + 1) * page;
    mapping_ =
        mmap(nullptr, mappingSize_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // mmap reports failure with MAP_FAILED, which is not null.
    if (mapping_ == MAP_FAILED) throw std::runtime_error("mmap failed");
    uint8_t *guard = static_cast<uint8_t *>(mapping_) + dataPages * page;
    if (mprotect(guard, page, PROT_NONE) != 0) throw std::runtime_error("mprotect failed");
    data_ = guard - size;
}

GuardedBuffer::~GuardedBuffer() {
    // Unmapping needs the full length, guard page included, which is why the constructor stores
    // it.
    munmap(mapping_, mappingSize_);
}
#endif

}  // namespace jpeg_test
