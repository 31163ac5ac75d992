/* A C99 host built against an installed zirconv.dll only: the header from
 * include/, linked through lib/zirconv.dll.a. It encodes a small lossless
 * JPEG into memory and reads its information back. Prints what failed and
 * exits non-zero. */
#include <stdio.h>
#include <string.h>
#include <zirconv.h>

int main(void) {
    uint8_t samples[3 * 2] = {0, 50, 100, 150, 200, 250};
    uint8_t file[512];
    size_t written = 0;
    ZirConvMessage message;
    ZirConvLosslessInfo info;
    ZirConvStatus status;

    memset(&message, 0, sizeof message);
    message.size = sizeof message;
    status = ZirConv_LosslessJPEG_Encode_ToMemory(file, sizeof file, &written, samples, 1, 3, 2, 1,
                                                  8, 3, NULL, &message);
    if (status != ZIRCONV_OK) {
        fprintf(stderr, "encode: %s: %s\n", ZirConv_StatusText(status), message.text);
        return 1;
    }
    memset(&info, 0, sizeof info);
    info.size = sizeof info;
    status = ZirConv_LosslessJPEG_ReadInfo_FromMemory(file, written, &info, &message);
    if (status != ZIRCONV_OK || info.width != 3 || info.height != 2 || info.precision != 8) {
        fprintf(stderr, "info: %s: %s (%dx%d, %d bits)\n", ZirConv_StatusText(status), message.text,
                (int)info.width, (int)info.height, (int)info.precision);
        return 1;
    }
    if (WEP() != 1) {
        fprintf(stderr, "WEP did not return 1\n");
        return 1;
    }
    printf("the installed zirconv.dll encoded and read back %u bytes\n", (unsigned)written);
    return 0;
}
