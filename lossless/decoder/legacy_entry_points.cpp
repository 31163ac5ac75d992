// The exported lossless JPEG functions. The image's size comes from its own
// headers: the width and height arguments hold their place and are not read.
#include "lossless/decoder/decode_driver.h"
#include "streams/file_stream.h"
#include "zirconv.h"

using zirconv::FileStream;
using zirconv::lossless::ReadLosslessJpegFromStream;

extern "C" {

ZIRCONV_API int32_t ZirConv_LosslessJPEG_Import(int32_t file, uint8_t *pixels, int32_t /*width*/,
                                                int32_t /*height*/, int32_t stride,
                                                ProgressCallback progress) {
    // With read-ahead; destroying the stream leaves the caller's descriptor
    // open, just after the last byte the decoder took.
    FileStream stream(file, 1);
    return ReadLosslessJpegFromStream(&stream, pixels, stride, progress);
}

ZIRCONV_API int32_t ZirConv_LosslessJPEG_Import_FromStream(ByteStream *stream, uint8_t *pixels,
                                                           int32_t /*width*/, int32_t /*height*/,
                                                           int32_t stride,
                                                           ProgressCallback progress) {
    return ReadLosslessJpegFromStream(stream, pixels, stride, progress);
}

}  // extern "C"
