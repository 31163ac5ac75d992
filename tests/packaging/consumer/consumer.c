/* A C99 host of libzirconv: only the C entry points, by name and descriptor.
 * Usage: consumer_c SCRATCH_DIR. Prints what failed and exits non-zero. */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <zirconv.h>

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

static void expect(int condition, const char *what) {
    if (!condition) {
        fprintf(stderr, "consumer_c: FAILED: %s\n", what);
        ++failures;
    }
}

static void countMessage(const char *caption, const char *text) {
    (void)caption;
    (void)text;
    ++messages;
}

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
    fclose(f);
    fd = open(path, O_RDONLY);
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
    ZirConv_TIFFSetField(tif, TAG_IMAGEWIDTH, WIDTH);
    ZirConv_TIFFSetField(tif, TAG_IMAGELENGTH, HEIGHT);
    ZirConv_TIFFSetField(tif, TAG_BITSPERSAMPLE, 8);
    ZirConv_TIFFSetField(tif, TAG_SAMPLESPERPIXEL, 3);
    ZirConv_TIFFSetField(tif, TAG_PHOTOMETRIC, 2);  /* RGB */
    ZirConv_TIFFSetField(tif, TAG_PLANARCONFIG, 1); /* contiguous */
    for (y = 0; y < HEIGHT; ++y)
        expect(ZirConv_TIFFWriteScanline(tif, picture + y * WIDTH * 3, (uint32_t)y, 0) == 1,
               "ZirConv_TIFFWriteScanline");
    ZirConv_TIFFClose(tif);

    tif = ZirConv_TIFFOpen(path, "r");
    expect(tif != NULL, "ZirConv_TIFFOpen reads the TIFF back");
    if (!tif) return;
    expect(ZirConv_TIFFGetField(tif, TAG_IMAGEWIDTH, &width) == 1 && width == WIDTH,
           "ZirConv_TIFFGetField gives the width");
    expect(ZirConv_TIFFScanlineSize(tif) == WIDTH * 3, "ZirConv_TIFFScanlineSize");
    for (y = 0; y < HEIGHT; ++y) {
        if (ZirConv_TIFFReadScanline(tif, row, (uint32_t)y, 0) != 1 ||
            memcmp(row, picture + y * WIDTH * 3, sizeof row) != 0)
            same = 0;
    }
    expect(same, "the TIFF's rows read back unchanged");
    expect(ZirConv_TIFFReadDirectory(tif) == 0, "a one-page TIFF has no second directory");
    ZirConv_TIFFClose(tif);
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
    if (failures) return 1;
    printf("consumer_c: all checks passed\n");
    return 0;
}
