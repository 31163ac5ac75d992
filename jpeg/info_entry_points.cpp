// The exported entry points that read a baseline JPEG's image information.
#include "common/caller_structs.h"
#include "common/failure.h"
#include "jpeg/image_info.h"
#include "streams/input_source.h"

namespace {

using namespace zirconv;

// Reads the information and puts a stream that can seek back where it stood,
// so that the import that follows starts at the same byte. The struct is
// cleared first, so that nothing is left over from earlier when a call fails.
ZirConvStatus readInfo(const InputArgument &argument, ZirConvJpegInfo *info,
                       ZirConvMessage *message) {
    return runCall(message, [&] {
        requireStruct(info);
        clearCallerStruct(*info);
        InputSource input(argument);
        ByteStream &stream = input.stream();
        const int32_t start = stream.Seek(0, 1);
        ZirConvJpegInfo read = readCallerStruct(*info);
        readJpegInfo(stream, read);
        if (start >= 0 && stream.Seek(start, 0) != start) {
            fail(ZIRCONV_IO_ERROR, "cannot move the input back to where the JPEG data starts");
        }
        copyToCallerStruct(*info, read);
    });
}

}  // namespace

extern "C" {

ZIRCONV_INPUT_ENTRY_POINTS(ZirConv_JPEG_ReadInfo, readInfo,
                           (ZirConvJpegInfo * info, ZirConvMessage *message), (info, message))

}  // extern "C"
