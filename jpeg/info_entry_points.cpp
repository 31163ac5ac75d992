// The exported entry points that read a baseline JPEG's image information.
#include "common/caller_structs.h"
#include "common/failure.h"
#include "jpeg/image_info.h"
#include "streams/input_source.h"

namespace {

using namespace zirconv;

// Reads the information and puts a stream that can seek back where it stood,
// so that the import that follows starts at the same byte. The struct is
// cleared first and filled only on success.
ZirConvStatus readInfo(const InputArgument &argument, ZirConvJpegInfo *info,
                       ZirConvMessage *message) {
    return runCall(message, [&] {
        requireStruct(info);
        clearCallerStruct(*info);
        InputSource input(argument);
        ZirConvJpegInfo read = readCallerStruct(*info);
        input.readAndReturn([&](InputSource &source) { readJpegInfo(source.stream(), read); });
        copyToCallerStruct(*info, read);
    });
}

}  // namespace

extern "C" {

ZIRCONV_INPUT_ENTRY_POINTS(ZirConv_JPEG_ReadInfo, readInfo,
                           (ZirConvJpegInfo * info, ZirConvMessage *message), (info, message))

}  // extern "C"
