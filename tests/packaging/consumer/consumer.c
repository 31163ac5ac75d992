/* A C99 host of libzirconv: only the C entry points, by name and descriptor.
 * Usage: consumer_c SCRATCH_DIR. Prints what failed and exits non-zero. */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <zirconv.h>

/* Checks the library's C entry points: a JPEG and a TIFF are written to a scratch directory and
   read back, a bad import must fail, and a 16-bit lossless frame is decoded from memory and
   through callbacks. Results go through expect, which counts failures instead of stopping, so one
   run can report several; main turns the count into the exit code. Both round trips draw the same
   picture with fillPicture, and both lossless decodes are compared with one table of samples. */
#define WIDTH 40
#define HEIGHT 24
#define TAG_IMAGEWIDTH 256u
#define TAG_IMAGELENGTH 257u
#define TAG_BITSPERSAMPLE 258u
#define TAG_PHOTOMETRIC 262u
#define TAG_SAMPLESPERPIXEL 277u
#define TAG_PLANARCONFIG 284u

static int failures = 0;
static int messages = 0;

/* Records a failure and returns, so a caller that cannot go on without the checked result, such as
   a null handle, has to return by itself. */
static void expect(int condition, const char *what) {
    if (!condition) {
        fprintf(stderr, "consumer_c: FAILED: %s\n", what);
        ++failures;
    }
}

/* Both texts are ignored because the check is about how often the handler is called, not about the
   wording. */
static void countMessage(const char *caption, const char *text) {
    (void)caption;
    (void)text;
    ++messages;
}

/* Fills tightly packed rows of three bytes per pixel. The ramps stay within a byte (39 * 6 = 234,
   23 * 10 = 230), so no value wraps into a sharp edge that JPEG would blur. Pixel x = 2, y = 1
   starts at byte (40 + 2) * 3 = 126 and holds 12, 10, 128. */
static void fillPicture(uint8_t *rgb) {
    int x, y;
    for (y = 0; y < HEIGHT; ++y)
        for (x = 0; x < WIDTH; ++x) {
            uint8_t *p = rgb + (y * WIDTH + x) * 3;
            p[0] = (uint8_t)(x * 6);
            p[1] = (uint8_t)(y * 10);
            p[2] = 128;
        }
}

static void jpegRoundTrip(const char *dir) {
    /* Static storage starts as zeros, so an import that wrote nothing would leave a worst
       difference of 234 and fail the last check too. */
    static uint8_t picture[WIDTH * HEIGHT * 3], decoded[WIDTH * HEIGHT * 3];
    char path[4096];
    int fd, i, worst = 0;
    fillPicture(picture);
    snprintf(path, sizeof path, "%s/consumer_c.jpg", dir);
    expect(ZirConv_JPEG_Export(path, picture, WIDTH, HEIGHT, WIDTH * 3, 95, NULL) == 1,
           "ZirConv_JPEG_Export writes a file");
    fd = open(path, O_RDONLY);
    expect(fd >= 0, "the exported JPEG can be opened");
    if (fd < 0) return;
    expect(ZirConv_JPEG_Import(fd, decoded, 0, 0, WIDTH * 3, NULL) == 1,
           "ZirConv_JPEG_Import reads it back");
    close(fd);
    /* JPEG is lossy, so the bytes cannot be compared for equality. The largest single difference
       is kept, not an average, so that one badly wrong byte is enough to fail. */
    for (i = 0; i < WIDTH * HEIGHT * 3; ++i) {
        int d = abs((int)decoded[i] - (int)picture[i]);
        if (d > worst) worst = d;
    }
    expect(worst <= 24, "the decoded JPEG is close to the picture");
}

static void jpegErrorReachesHandler(const char *dir) {
    static uint8_t buffer[16];
    char path[4096];
    FILE *f;
    int fd;
    snprintf(path, sizeof path, "%s/not_a_jpeg.jpg", dir);
    f = fopen(path, "wb");
    if (!f) return;
    fputs("this is not a JPEG", f);
    /* Closing flushes the buffered text; before that, the descriptor opened next could see an
       empty file. */
    fclose(f);
    fd = open(path, O_RDONLY);
    /* Installed just before the import that must fail. Nothing else raises the counter, so a value
       of exactly 1 means this failure was reported once. */
    ZirConv_SetMessageHandler(countMessage);
    expect(ZirConv_JPEG_Import(fd, buffer, 0, 0, 3, NULL) == 0, "a non-JPEG import fails");
    expect(messages == 1, "the failure reaches the message handler");
    ZirConv_SetMessageHandler(NULL);
    close(fd);
}

static void tiffRoundTrip(const char *dir) {
    static uint8_t picture[WIDTH * HEIGHT * 3], row[WIDTH * 3];
    char path[4096];
    struct tiff *tif;
    uint32_t width = 0;
    int y, same = 1;
    fillPicture(picture);
    snprintf(path, sizeof path, "%s/consumer_c.tif", dir);
    tif = ZirConv_TIFFOpen(path, "w");
    expect(tif != NULL, "ZirConv_TIFFOpen creates a TIFF");
    if (!tif) return;
    /* The tags come before the first scanline because they fix its layout: 40 pixels of three
       8-bit samples make the 120 bytes by which the write loop steps through the picture. */
    ZirConv_TIFFSetField(tif, TAG_IMAGEWIDTH, WIDTH);
    ZirConv_TIFFSetField(tif, TAG_IMAGELENGTH, HEIGHT);
    ZirConv_TIFFSetField(tif, TAG_BITSPERSAMPLE, 8);
    ZirConv_TIFFSetField(tif, TAG_SAMPLESPERPIXEL, 3);
    ZirConv_TIFFSetField(tif, TAG_PHOTOMETRIC, 2);  /* RGB */
    ZirConv_TIFFSetField(tif, TAG_PLANARCONFIG, 1); /* contiguous */
    for (y = 0; y < HEIGHT; ++y)
        expect(ZirConv_TIFFWriteScanline(tif, picture + y * WIDTH * 3, (uint32_t)y, 0) == 1,
               "ZirConv_TIFFWriteScanline");
    /* The file has to be finished and closed before the same path is opened for reading. */
    ZirConv_TIFFClose(tif);

    tif = ZirConv_TIFFOpen(path, "r");
    expect(tif != NULL, "ZirConv_TIFFOpen reads the TIFF back");
    if (!tif) return;
    /* The width starts at 0, so a call that returned 1 without storing anything would still fail
       here. */
    expect(ZirConv_TIFFGetField(tif, TAG_IMAGEWIDTH, &width) == 1 && width == WIDTH,
           "ZirConv_TIFFGetField gives the width");
    expect(ZirConv_TIFFScanlineSize(tif) == WIDTH * 3, "ZirConv_TIFFScanlineSize");
    for (y = 0; y < HEIGHT; ++y) {
        /* The comparison is exact, with no tolerance as for JPEG. A failed read skips memcmp,
           since row would then not hold the wanted line. */
        if (ZirConv_TIFFReadScanline(tif, row, (uint32_t)y, 0) != 1 ||
            memcmp(row, picture + y * WIDTH * 3, sizeof row) != 0)
            same = 0;
    }
    expect(same, "the TIFF's rows read back unchanged");
    expect(ZirConv_TIFFReadDirectory(tif) == 0, "a one-page TIFF has no second directory");
    ZirConv_TIFFClose(tif);
}

/* A 16-bit lossless frame as a DICOM toolkit holds it in memory: 6 x 4 grey,
 * predictor 1, with differences of category 16. */
static const uint8_t frame16[] = {
    0xFF, 0xD8, 0xFF, 0xC3, 0x00, 0x0B, 0x10, 0x00, 0x04, 0x00, 0x06, 0x01, 0x01, 0x11,
    0x00, 0xFF, 0xC4, 0x00, 0x1B, 0x00, 0x00, 0x03, 0x00, 0x02, 0x03, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x07, 0x0D, 0x0E, 0x0A, 0x0F, 0x02,
    0x0C, 0x10, 0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x01, 0x00, 0x00, 0xF6, 0x7D,
    0x1D, 0xC1, 0x75, 0xFF, 0x00, 0xFA, 0x00, 0x03, 0x58, 0x1C, 0x19, 0x0C, 0x86, 0x43,
    0x21, 0x90, 0xC8, 0xA7, 0xEE, 0x63, 0xBE, 0x63, 0xBE, 0x63, 0xBE, 0x63, 0xBE, 0x63,
    0xBD, 0xAD, 0x39, 0x1B, 0x2B, 0xC7, 0x6B, 0x08, 0x67, 0x39, 0xFF, 0x00, 0xFF, 0xD9};
/* The expected samples, row by row, six to a row. They include both ends of the range, 0 and
   65535. Lossless JPEG predicts the first 16-bit sample as 32768, so the leading 0 is already a
   difference of 32768, which needs category 16. */
static const uint16_t frame16Samples[24] = {0,     1000,  4095, 65535, 32768, 12345, 100,   200,
                                            300,   400,   500,  600,   60000, 50000, 40000, 30000,
                                            20000, 10000, 7,    77,    777,   7777,  65534, 1};

/* Compares all 48 bytes, so the caller's buffer must hold 24 samples in the host's own byte order. */
static int sameSamples(const uint16_t *samples) {
    return memcmp(samples, frame16Samples, sizeof frame16Samples) == 0;
}

static void fullPrecisionFromMemory(void) {
    ZirConvLosslessInfo info;
    ZirConvMessage message;
    uint16_t *samples;
    memset(&info, 0, sizeof info);
    /* Set after the memset, which would otherwise clear it again. */
    info.size = sizeof info;
    message.size = sizeof message;
    expect(ZirConv_LosslessJPEG_ReadInfo_FromMemory(frame16, sizeof frame16, &info, &message) ==
               ZIRCONV_OK,
           "ZirConv_LosslessJPEG_ReadInfo_FromMemory reads the frame");
    expect(info.width == 6 && info.height == 4 && info.precision == 16 && info.components == 1,
           "the info call reports 6 x 4, 16 bits, one component");
    /* The buffer is sized from what the info call reported. For 6 x 4 two-byte samples that comes
       to 12 bytes a row and 48 in all, the figures the callback check supplies by itself. */
    samples = (uint16_t *)malloc((size_t)info.fullTotalBytes);
    if (!samples) return;
    expect(ZirConv_LosslessJPEG_Decode16_FromMemory(
               frame16, sizeof frame16, samples, (size_t)info.fullTotalBytes, info.fullBytesPerRow,
               NULL, &message) == ZIRCONV_OK,
           "ZirConv_LosslessJPEG_Decode16_FromMemory decodes the frame");
    expect(sameSamples(samples), "every 16-bit sample comes back");
    /* Only the stated size shrinks; the allocation keeps its full length. This runs after the
       samples were compared, so whatever the refused call does to the buffer cannot affect that
       check. */
    expect(ZirConv_LosslessJPEG_Decode16_FromMemory(
               frame16, sizeof frame16, samples, (size_t)info.fullTotalBytes - 2,
               info.fullBytesPerRow, NULL, &message) == ZIRCONV_BUFFER_TOO_SMALL,
           "a buffer two bytes short is refused");
    expect(strlen(message.text) > 0, "the refusal comes with a text");
    expect(strcmp(ZirConv_StatusText(ZIRCONV_BUFFER_TOO_SMALL), "buffer too small") == 0,
           "ZirConv_StatusText names the status");
    free(samples);
}

/* The host's own data, read through callbacks three bytes at a time. */
struct HostData {
    const uint8_t *bytes;
    /* pos never passes size, because each read advances it by no more than what is left; the
       unsigned subtraction in readHostData relies on this. */
    size_t size, pos;
};

/* Returns the number of bytes copied, which may be less than asked, and 0 at the end. A request
   for 8 bytes with 2 left gives 2, then 0. The short reads make the decoder ask again until it has
   what it needs. */
static int32_t readHostData(void *user, void *buffer, uint32_t count) {
    struct HostData *data = (struct HostData *)user;
    size_t n = data->size - data->pos;
    if (n > count) n = count;
    if (n > 3) n = 3;
    memcpy(buffer, data->bytes + data->pos, n);
    data->pos += n;
    return (int32_t)n;
}

static void fullPrecisionFromCallbacks(void) {
    struct HostData data;
    ZirConvCStream stream;
    uint16_t samples[24];
    data.bytes = frame16;
    data.size = sizeof frame16;
    data.pos = 0;
    /* Members not assigned below stay zero, so the decode has to manage with the read callback
       alone. */
    memset(&stream, 0, sizeof stream);
    stream.size = sizeof stream;
    stream.user = &data;
    stream.read = readHostData;
    expect(ZirConv_LosslessJPEG_Decode16_FromCStream(&stream, samples, sizeof samples, 12, NULL,
                                                     NULL) == ZIRCONV_OK,
           "ZirConv_LosslessJPEG_Decode16_FromCStream decodes through callbacks");
    expect(sameSamples(samples), "every sample comes back through callbacks");
}

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: consumer_c SCRATCH_DIR\n");
        return 2;
    }
    expect(WEP() == 1, "WEP returns 1");
    expect(ZirConv_LosslessJPEG_Export() == 0, "ZirConv_LosslessJPEG_Export returns 0");
    jpegRoundTrip(argv[1]);
    jpegErrorReachesHandler(argv[1]);
    tiffRoundTrip(argv[1]);
    fullPrecisionFromMemory();
    fullPrecisionFromCallbacks();
    /* The count is not used as the exit code itself: a status keeps only its low eight bits, so
       256 failures would look like success. */
    if (failures) return 1;
    printf("consumer_c: all checks passed\n");
    return 0;
}
