#include "jpeg/image_info.h"

#include <cstring>

#include "common/failure.h"
#include "jpeg/error_manager.h"
#include "jpeg/jpeg_status.h"
#include "jpeg/libjpeg.h"
#include "jpeg/source_manager.h"

namespace zirconv {
namespace {

// The decompressor comes first, so the pointer libjpeg hands to the comment
// marker processor also leads to the flag.
struct InfoContext {
    jpeg_decompress_struct decompressor;
    JpegErrorManager errors;
    bool sawComment;
};

// Notes that a comment is there and passes over its body.
boolean note_comment(j_decompress_ptr decompressor) {
    jpeg_source_mgr *source = decompressor->src;
    unsigned length = 0;
    for (int i = 0; i < 2; ++i) {
        if (source->bytes_in_buffer == 0) (*source->fill_input_buffer)(decompressor);
        length = (length << 8) | *source->next_input_byte++;
        --source->bytes_in_buffer;
    }
    reinterpret_cast<InfoContext *>(decompressor)->sawComment = true;
    if (length > 2) (*source->skip_input_data)(decompressor, static_cast<long>(length - 2));
    return TRUE;
}

}  // namespace

void readJpegInfo(ByteStream &stream, ZirConvJpegInfo &info) {
    InfoContext context{};
    j_decompress_ptr decompressor = &context.decompressor;
    decompressor->err = useJpegErrorManager(context.errors, false);
    if (setjmp(context.errors.jumpTarget)) {
        const auto *source =
            reinterpret_cast<const StreamSourceManager *>(context.decompressor.src);
        ZirConvStatus status = statusForJpegError(context.errors.library.msg_code,
                                                  source != nullptr && source->reachedEnd);
        jpeg_destroy_decompress(&context.decompressor);
        // Thrown once libjpeg's jump has landed here, outside its frames.
        throw Failure(status, context.errors.errorText);
    }
    jpeg_create_decompress(decompressor);
    jpeg_set_marker_processor(decompressor, JPEG_COM, note_comment);
    jpeg_stream_src(decompressor, &stream);
    jpeg_read_header(decompressor, TRUE);
    // What the imports ask of libjpeg: its default output for the data.
    jpeg_calc_output_dimensions(decompressor);

    info.width = decompressor->image_width;
    info.height = decompressor->image_height;
    info.components = static_cast<uint32_t>(decompressor->num_components);
    info.colourSpace = static_cast<uint32_t>(decompressor->jpeg_color_space);
    info.bytesPerPixel = static_cast<uint32_t>(decompressor->output_components);
    info.bytesPerRow = decompressor->output_width * info.bytesPerPixel;
    info.imageBytes = static_cast<uint64_t>(info.bytesPerRow) * decompressor->output_height;
    info.precision = static_cast<uint32_t>(decompressor->data_precision);
    info.progressive = decompressor->progressive_mode ? 1 : 0;
    info.hasComment = context.sawComment ? 1 : 0;
    jpeg_destroy_decompress(decompressor);
}

}  // namespace zirconv
