/*
 * zirconv.h - public interface of libzirconv.
 *
 * Three families of flat C entry points, all prefixed ZirConv_:
 *   - baseline JPEG import and export (decoded and encoded by libjpeg),
 *   - lossless JPEG import (the library's own decoder),
 *   - TIFF access over libtiff, also for a TIFF inside a host's ByteStream.
 *
 * The C part of this header compiles as C99. C++ hosts also get ByteStream,
 * the abstract stream they may derive from to keep image data in a container
 * of their own choosing.
 *
 * Pixel buffers belong to the host. Rows lie `stride` bytes apart, one byte
 * per sample. "Top-down" puts image row 0 first with colour pixels R,G,B;
 * "bottom-up" (the layout of a device-independent bitmap) puts image row 0
 * last with colour pixels B,G,R. The library is not told the buffer's size:
 * the host must size it for the image it is about to read (the info calls
 * of 1.1 say how large). The entry points added in 1.1 are told the size.
 *
 * On Windows (zirconv.dll, x86-64) the entry points are exported by their
 * plain names, exactly those below and nothing else, and use the platform's
 * one calling convention (the x64 convention: __cdecl and __stdcall mean the
 * same there), so hosts may declare them either way or take them from
 * GetProcAddress. A "file descriptor" below is then a Win32 file handle as
 * _lopen and _lcreat return it (HFILE, -1 for none), for every entry point
 * that takes one, ZirConv_TIFFFdOpen included: a kernel handle cut to 32
 * bits, so a handle from CreateFile is passed as (int32_t)(intptr_t)handle
 * (a C runtime descriptor from _open or _open_osfhandle is not a handle).
 * File names are char strings in the ANSI code page, as CreateFileA takes
 * them.
 *
 * Each entry point is followed by the type of a pointer to it, named PFN_
 * and the entry point's name, for hosts that load the library at run time
 * instead of linking its import library:
 *
 *     HMODULE dll = LoadLibraryA("zirconv.dll");
 *     PFN_ZirConv_StatusText statusText = (PFN_ZirConv_StatusText)(void (*)(void))
 *         GetProcAddress(dll, "ZirConv_StatusText");
 *
 * (the detour through void (*)(void) keeps GCC's -Wcast-function-type from
 * comparing the signature with FARPROC's), or dlopen and dlsym elsewhere.
 * The types declare nothing that is exported.
 */
#ifndef ZIRCONV_H
#define ZIRCONV_H

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#if defined(ZIRCONV_BUILDING)
#define ZIRCONV_API __declspec(dllexport)
#else
#define ZIRCONV_API __declspec(dllimport)
#endif
#else
#define ZIRCONV_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
/* ---------------------------------------------------------------------------
 * Streams (C++ only)
 *
 * The order of the virtual operations below is part of the binary interface:
 * a host's class and the library must agree on it. Of a host's stream the
 * library only ever calls Read, Write and Seek; it never closes, rewinds,
 * flushes or destroys it.
 * ------------------------------------------------------------------------- */

/* Run-time class record returned by ZirConvObject::GetRuntimeClass. */
struct ZirConvRuntimeClass {
    const char *className;
};

/* Archive handed to Serialize. The library never serializes anything. */
class ZirConvArchive;

/* Root of the stream classes: a run-time class query, a virtual destructor
 * and Serialize, in that order. Nothing in the library calls them. */
class ZirConvObject {
public:
    virtual const ZirConvRuntimeClass *GetRuntimeClass() const {
        static const ZirConvRuntimeClass record = {"ZirConvObject"};
        return &record;
    }
    virtual ~ZirConvObject() {}
    virtual void Serialize(ZirConvArchive &) {}
};

/* Abstract byte stream. Positions, offsets and lengths are signed 32-bit
 * byte counts; seek origins are 0 (start), 1 (current position), 2 (end). */
class ByteStream : public ZirConvObject {
public:
    ByteStream() : readAhead(0), ownsHandle(0) {}
    ~ByteStream() override {}

    virtual void Spare0() {}
    virtual void Spare1(void *) {}
    /* Bytes delivered, 0 at the end of the data, -1 on error. */
    virtual int32_t Read(void *buffer, uint32_t count) = 0;
    /* New position counted from the start, or -1. */
    virtual int32_t Seek(int32_t offset, int32_t origin) = 0;
    virtual int32_t GetPosition() { return Seek(0, 1); }
    /* Nonzero when all count bytes were written, 0 otherwise. */
    virtual int32_t Write(const void *buffer, uint32_t count) = 0;
    /* 0, or -1 when the operating system reports a failure. */
    virtual int32_t Close() = 0;
    virtual int32_t IsOpen() = 0;
    /* Length of the data in bytes, or -1. */
    virtual int32_t GetLength() = 0;

protected:
    int32_t readAhead;  /* reads go through a read-ahead buffer */
    int32_t ownsHandle; /* the stream opened its file itself */
};

extern "C" {
#else
typedef struct ByteStream ByteStream;
#endif

/* Called with a whole percentage. A null callback is never called. */
typedef void (*ProgressCallback)(int32_t percent);

/* ---------------------------------------------------------------------------
 * Results, messages and plain-C streams of the entry points added in 1.1
 *
 * The entry points of version 1.1 and later return a ZirConvStatus. Where the
 * library has a more precise reason than the status (the decoder's own text,
 * libtiff's or libjpeg's message) they write it into a caller's
 * ZirConvMessage, when one is passed; they keep no error state of their own
 * between calls, so calls on different threads never meet. A message names
 * what the status says, then the detail ("data ends early: Premature end of
 * JPEG file"), without a line end.
 *
 * A call that writes into a caller's buffer takes its size and needs no more
 * than the smallest buffer that holds the image: stride x (height - 1) plus
 * one row. A call that reports progress reports 0 first, then each whole
 * percentage at most once, in increasing order, and 100 once the work is
 * done.
 *
 * Structs passed to these entry points start with their own size: set
 * `size` to sizeof the struct as your header declares it. A later version of
 * the library may add members at the end and still accepts the older size
 * (it reads and writes no byte beyond the size given, and members the caller
 * does not have count as 0); a size below the first version's is refused
 * with ZIRCONV_BAD_ARGUMENT.
 * ------------------------------------------------------------------------- */

typedef enum ZirConvStatus {
    ZIRCONV_OK = 0,
    /* The data does not start with a JPEG start-of-image marker. */
    ZIRCONV_NOT_JPEG = 1,
    /* A JPEG, but not of the process the call decodes (for instance a
     * baseline JPEG given to a lossless call). */
    ZIRCONV_NOT_LOSSLESS = 2,
    /* Valid data that uses something this library does not decode (sampling
     * factors other than 1x1 and 4:2:2, more than 4 components at full
     * precision). */
    ZIRCONV_UNSUPPORTED = 3,
    /* The data breaks the format: a bad header, code or marker. */
    ZIRCONV_CORRUPT_DATA = 4,
    /* The data ends before the image does. */
    ZIRCONV_DATA_ENDS_EARLY = 5,
    /* The caller's output buffer (or its stride) is too small for the image;
     * nothing was written. */
    ZIRCONV_BUFFER_TOO_SMALL = 6,
    /* A null pointer, a size or stride out of range, a struct size too small. */
    ZIRCONV_BAD_ARGUMENT = 7,
    ZIRCONV_OUT_OF_MEMORY = 8,
    /* The descriptor or stream reported a read, write or seek failure. */
    ZIRCONV_IO_ERROR = 9,
    /* An input sample is larger than its stated precision allows. */
    ZIRCONV_SAMPLE_OUT_OF_RANGE = 10
} ZirConvStatus;

/* A short English text for a status ("ok", "buffer too small", ...); never
 * null, also for values this version does not know. */
ZIRCONV_API const char *ZirConv_StatusText(ZirConvStatus status);
typedef const char *(*PFN_ZirConv_StatusText)(ZirConvStatus status);

/* Receives the precise failure text of one call: zero-terminated, cut to fit,
 * empty when the call succeeds. Set `size` to sizeof(ZirConvMessage). */
typedef struct ZirConvMessage {
    uint32_t size;
    char text[256];
} ZirConvMessage;

/* A byte stream for C hosts: callbacks on the host's own data. Set `size` to
 * sizeof(ZirConvCStream). Only the callbacks a call needs must be set: reads
 * need `read`, writes need `write`; `seek` may be null when the data cannot
 * seek. The library never stores the struct beyond the call. */
typedef struct ZirConvCStream {
    uint32_t size;
    void *user; /* handed back to every callback */
    /* Up to `count` bytes into `buffer`: the number delivered (fewer is
     * fine), 0 at the end of the data, -1 on error. */
    int32_t (*read)(void *user, void *buffer, uint32_t count);
    /* All `count` bytes: nonzero when all were written, 0 on failure. */
    int32_t (*write)(void *user, const void *buffer, uint32_t count);
    /* origin 0 (start), 1 (current position), 2 (end): the new position
     * counted from the start, or -1. */
    int64_t (*seek)(void *user, int64_t offset, int32_t origin);
} ZirConvCStream;

/* ---------------------------------------------------------------------------
 * Error messages of the baseline JPEG family
 * ------------------------------------------------------------------------- */

/* Receives the caption ("JPEG error:") and libjpeg's formatted text of a fatal
 * JPEG error. The failing call resumes (and returns 0) only after the handler
 * returns. */
typedef void (*ZirConvMessageHandler)(const char *caption, const char *text);

/* Installs the handler for JPEG error messages and returns the one it
 * replaces. Null restores the default: on Windows a modal MessageBoxA
 * without owner window, captioned "JPEG error:", with MB_ICONINFORMATION;
 * elsewhere one line "JPEG error: <text>" on standard error. The handler is
 * process-wide. */
ZIRCONV_API ZirConvMessageHandler ZirConv_SetMessageHandler(ZirConvMessageHandler handler);
typedef ZirConvMessageHandler (*PFN_ZirConv_SetMessageHandler)(ZirConvMessageHandler handler);

/* ---------------------------------------------------------------------------
 * Baseline JPEG import
 *
 * Decodes any JPEG libjpeg decodes (baseline, extended, progressive) into the
 * host's buffer: 1 byte per pixel for grey, 3 for colour, 4 for CMYK.
 * Returns 1 when the whole image was delivered, 0 on failure (after the
 * message handler has shown the reason). `width` and `height` are accepted
 * and ignored: the image size comes from the data (ZirConv_JPEG_ReadInfo_*
 * tells it beforehand). `progress` is called before every row with rows
 * done * 100 / height, rounded to nearest.
 *
 * Each image row is written at the start of its buffer row and nothing is
 * written past `stride` bytes of it: a stride shorter than a row gets the
 * row cut at the stride (bottom-up colour rows: the whole B,G,R pixels that
 * fit), and a stride of 0 or less gets nothing written at all; the image is
 * still decoded and the result is 1. A null `pixels` returns 0 at once,
 * whatever the stride, without touching the input or the comment cells.
 *
 * Data that ends inside the image data gives libjpeg's rows for a truncated
 * file (typically grey below the cut) and 1; libjpeg's warning about it is
 * not passed on (ZirConv_JPEG_Decode_* reports it). A descriptor or stream
 * that fails (-1) on the first read is an empty input; one that fails later,
 * or returns a count outside 0..asked, ends the import with libjpeg's read
 * error and 0.
 * ------------------------------------------------------------------------- */

/* From an open file descriptor, at its current position, top-down R,G,B.
 * The descriptor is not closed; it is left just after the last byte the
 * decoder took. The decoder takes 4096-byte pieces, so this can lie beyond
 * the end of the JPEG data. */
ZIRCONV_API int32_t ZirConv_JPEG_Import(int32_t file, uint8_t *pixels, int32_t width,
                                        int32_t height, int32_t stride, ProgressCallback progress);
typedef int32_t (*PFN_ZirConv_JPEG_Import)(int32_t file, uint8_t *pixels, int32_t width,
                                           int32_t height, int32_t stride,
                                           ProgressCallback progress);

/* As ZirConv_JPEG_Import, bottom-up B,G,R. When `comment` is not null it
 * receives a library-allocated, zero-terminated copy of the first comment
 * (COM segment) body, or null when there is none, and `commentLength` (may
 * be null) its byte count; both are set to 0 before anything is read and
 * nothing stays allocated when the import fails. Release the comment with
 * ZirConv_FreeComment. */
ZIRCONV_API int32_t ZirConv_JPEG_Import2(int32_t file, uint8_t *pixels, int32_t width,
                                         int32_t height, int32_t stride, ProgressCallback progress,
                                         char **comment, int32_t *commentLength);
typedef int32_t (*PFN_ZirConv_JPEG_Import2)(int32_t file, uint8_t *pixels, int32_t width,
                                            int32_t height, int32_t stride,
                                            ProgressCallback progress, char **comment,
                                            int32_t *commentLength);

/* As ZirConv_JPEG_Import2, reading the host's stream from its current
 * position; the stream is left after the last piece read, as a descriptor
 * is. A null stream returns 0 at once. */
ZIRCONV_API int32_t ZirConv_JPEG_Import_FromStream(ByteStream *stream, uint8_t *pixels,
                                                   int32_t width, int32_t height, int32_t stride,
                                                   ProgressCallback progress, char **comment,
                                                   int32_t *commentLength);
typedef int32_t (*PFN_ZirConv_JPEG_Import_FromStream)(ByteStream *stream, uint8_t *pixels,
                                                      int32_t width, int32_t height, int32_t stride,
                                                      ProgressCallback progress, char **comment,
                                                      int32_t *commentLength);

/* Releases a comment returned by an import. Null is allowed. */
ZIRCONV_API void ZirConv_FreeComment(char *comment);
typedef void (*PFN_ZirConv_FreeComment)(char *comment);

/* ---------------------------------------------------------------------------
 * Baseline JPEG export
 *
 * Encodes `height` rows of `width` pixels. The component count is
 * stride / width: 3 is colour, 1 grey (other counts fail). Quality is
 * libjpeg's, clamped to 1..100. `progress` is called before every row.
 * Returns 1 on success, 0 on failure (after the message handler has shown
 * libjpeg's reason, except when a named file cannot be created). A width or
 * height of 0 or less fails without writing anything. A null `pixels` fails
 * at once, without a message and without creating or truncating a named
 * file. A comment longer than 65533 bytes does not fit a COM segment and is
 * left out.
 * ------------------------------------------------------------------------- */

/* Into a new file (truncated if it exists), top-down R,G,B. */
ZIRCONV_API int32_t ZirConv_JPEG_Export(const char *fileName, const uint8_t *pixels, int32_t width,
                                        int32_t height, int32_t stride, int32_t quality,
                                        ProgressCallback progress);
typedef int32_t (*PFN_ZirConv_JPEG_Export)(const char *fileName, const uint8_t *pixels,
                                           int32_t width, int32_t height, int32_t stride,
                                           int32_t quality, ProgressCallback progress);

/* Into a new file, bottom-up B,G,R, with an optional comment (null: none). */
ZIRCONV_API int32_t ZirConv_JPEG_Export2(const char *fileName, const uint8_t *pixels, int32_t width,
                                         int32_t height, int32_t stride, int32_t quality,
                                         ProgressCallback progress, const void *comment,
                                         uint32_t commentLength);
typedef int32_t (*PFN_ZirConv_JPEG_Export2)(const char *fileName, const uint8_t *pixels,
                                            int32_t width, int32_t height, int32_t stride,
                                            int32_t quality, ProgressCallback progress,
                                            const void *comment, uint32_t commentLength);

/* As ZirConv_JPEG_Export2, writing into the host's stream at its position. */
ZIRCONV_API int32_t ZirConv_JPEG_Export_ToStream(ByteStream *stream, const uint8_t *pixels,
                                                 int32_t width, int32_t height, int32_t stride,
                                                 int32_t quality, ProgressCallback progress,
                                                 const void *comment, uint32_t commentLength);
typedef int32_t (*PFN_ZirConv_JPEG_Export_ToStream)(ByteStream *stream, const uint8_t *pixels,
                                                    int32_t width, int32_t height, int32_t stride,
                                                    int32_t quality, ProgressCallback progress,
                                                    const void *comment, uint32_t commentLength);

/* ---------------------------------------------------------------------------
 * Baseline JPEG image information and decoding (1.1)
 *
 * ZirConv_JPEG_ReadInfo_* reads the headers up to the first scan, as
 * libjpeg's header reader does, and tells the host how large a buffer the
 * imports need. ZirConv_JPEG_Decode_* is the import with a status: it checks
 * the buffer's size before writing anything and reports libjpeg's warnings,
 * which the version 1 imports drop. Neither calls the message handler: the
 * reason of a failure goes into `message`.
 *
 * Statuses: ZIRCONV_NOT_JPEG (no start-of-image marker),
 * ZIRCONV_DATA_ENDS_EARLY (empty data, or data that ends before the first
 * scan), ZIRCONV_UNSUPPORTED (a process or precision libjpeg does not decode,
 * such as a lossless or 12-bit JPEG), ZIRCONV_CORRUPT_DATA,
 * ZIRCONV_IO_ERROR (the descriptor or stream failed), ZIRCONV_OUT_OF_MEMORY,
 * ZIRCONV_BAD_ARGUMENT (a null or invalid input, struct or buffer) and, for
 * the decode, ZIRCONV_BUFFER_TOO_SMALL.
 * ------------------------------------------------------------------------- */

/* Colour spaces, numbered as libjpeg numbers them. */
#define ZIRCONV_JPEG_COLOUR_UNKNOWN 0
#define ZIRCONV_JPEG_COLOUR_GREY 1
#define ZIRCONV_JPEG_COLOUR_RGB 2
#define ZIRCONV_JPEG_COLOUR_YCBCR 3
#define ZIRCONV_JPEG_COLOUR_CMYK 4
#define ZIRCONV_JPEG_COLOUR_YCCK 5

/* Set `size` to sizeof(ZirConvJpegInfo). On failure every member but `size`
 * is 0. */
typedef struct ZirConvJpegInfo {
    uint32_t size;
    uint32_t width;       /* pixels */
    uint32_t height;      /* rows */
    uint32_t components;  /* in the data */
    uint32_t colourSpace; /* ZIRCONV_JPEG_COLOUR_*, as libjpeg judges the data */
    /* What every import writes per pixel: 1 for grey, 3 for colour (YCbCr or
     * RGB data), 4 for CMYK and YCCK data (both delivered as C,M,Y,K), and
     * the component count for data of an unknown colour space. */
    uint32_t bytesPerPixel;
    uint32_t bytesPerRow; /* width * bytesPerPixel: the smallest stride */
    uint64_t imageBytes;  /* bytesPerRow * height: the smallest buffer */
    uint32_t precision;   /* bits per sample */
    uint32_t progressive; /* 1 for a progressive JPEG, else 0 */
    uint32_t hasComment;  /* 1 when a comment (COM) precedes the first scan */
} ZirConvJpegInfo;

/* Reads the image information at the descriptor's or stream's current
 * position. Afterwards the descriptor or stream is put back where it stood
 * before the call, so that an import can follow at once (seeking back again
 * does no harm). A stream that cannot seek (a C stream without `seek`, a
 * pipe) cannot be put back: it is left after the last 4096-byte piece read.
 * A failed move back, after the information was read, gives
 * ZIRCONV_IO_ERROR. */
ZIRCONV_API ZirConvStatus ZirConv_JPEG_ReadInfo_FromFile(int32_t file, ZirConvJpegInfo *info,
                                                         ZirConvMessage *message);
typedef ZirConvStatus (*PFN_ZirConv_JPEG_ReadInfo_FromFile)(int32_t file, ZirConvJpegInfo *info,
                                                            ZirConvMessage *message);
ZIRCONV_API ZirConvStatus ZirConv_JPEG_ReadInfo_FromStream(ByteStream *stream,
                                                           ZirConvJpegInfo *info,
                                                           ZirConvMessage *message);
typedef ZirConvStatus (*PFN_ZirConv_JPEG_ReadInfo_FromStream)(ByteStream *stream,
                                                              ZirConvJpegInfo *info,
                                                              ZirConvMessage *message);
ZIRCONV_API ZirConvStatus ZirConv_JPEG_ReadInfo_FromMemory(const void *data, size_t size,
                                                           ZirConvJpegInfo *info,
                                                           ZirConvMessage *message);
typedef ZirConvStatus (*PFN_ZirConv_JPEG_ReadInfo_FromMemory)(const void *data, size_t size,
                                                              ZirConvJpegInfo *info,
                                                              ZirConvMessage *message);
ZIRCONV_API ZirConvStatus ZirConv_JPEG_ReadInfo_FromCStream(const ZirConvCStream *stream,
                                                            ZirConvJpegInfo *info,
                                                            ZirConvMessage *message);
typedef ZirConvStatus (*PFN_ZirConv_JPEG_ReadInfo_FromCStream)(const ZirConvCStream *stream,
                                                               ZirConvJpegInfo *info,
                                                               ZirConvMessage *message);

/* Options of the decode, or-ed together. Without ZIRCONV_JPEG_BOTTOM_UP_BGR
 * the rows are top-down with R,G,B pixels (as ZirConv_JPEG_Import). */
#define ZIRCONV_JPEG_BOTTOM_UP_BGR 1u /* bottom-up, B,G,R (as ZirConv_JPEG_Import2) */
#define ZIRCONV_JPEG_KEEP_COMMENT 2u  /* hand the first comment over in the report */

/* What a decode met. Set `size` to sizeof(ZirConvJpegDecodeReport). */
typedef struct ZirConvJpegDecodeReport {
    uint32_t size;
    uint32_t width; /* of the image, once its header was read */
    uint32_t height;
    uint32_t bytesPerPixel; /* as ZirConvJpegInfo.bytesPerPixel */
    /* libjpeg's warnings. Nonzero after ZIRCONV_OK means the image was
     * completed although its data is corrupt or ends early: libjpeg filled in
     * what was missing (typically grey rows). */
    uint32_t warningCount;
    char firstWarning[200]; /* libjpeg's text of the first warning, or empty */
    /* With ZIRCONV_JPEG_KEEP_COMMENT after ZIRCONV_OK: a library-allocated,
     * zero-terminated copy of the first comment, or null when there is none;
     * release it with ZirConv_FreeComment. Null after a failure. */
    char *comment;
    uint32_t commentLength;
} ZirConvJpegDecodeReport;

/* Decodes the JPEG at the descriptor's or stream's current position into
 * `pixels`, one image row every `stride` bytes, in the layout the options
 * choose. `bufferSize` is the bytes at `pixels`: the image must fit, that is
 * stride >= bytes per row and bufferSize >= stride * (height - 1) + bytes per
 * row, or ZIRCONV_BUFFER_TOO_SMALL is returned with nothing written. A
 * stride of 0 or less, a null `pixels` or unknown options give
 * ZIRCONV_BAD_ARGUMENT. `progress` is called as by the imports. `report` may
 * be null. Read errors and the end of the data are treated as by the
 * imports; a truncated image is ZIRCONV_OK with warnings in the report. The
 * descriptor or stream is left after the last 4096-byte piece read. */
ZIRCONV_API ZirConvStatus ZirConv_JPEG_Decode_FromFile(int32_t file, uint8_t *pixels,
                                                       size_t bufferSize, int32_t stride,
                                                       uint32_t options, ProgressCallback progress,
                                                       ZirConvJpegDecodeReport *report,
                                                       ZirConvMessage *message);
typedef ZirConvStatus (*PFN_ZirConv_JPEG_Decode_FromFile)(
    int32_t file, uint8_t *pixels, size_t bufferSize, int32_t stride, uint32_t options,
    ProgressCallback progress, ZirConvJpegDecodeReport *report, ZirConvMessage *message);
ZIRCONV_API ZirConvStatus ZirConv_JPEG_Decode_FromStream(
    ByteStream *stream, uint8_t *pixels, size_t bufferSize, int32_t stride, uint32_t options,
    ProgressCallback progress, ZirConvJpegDecodeReport *report, ZirConvMessage *message);
typedef ZirConvStatus (*PFN_ZirConv_JPEG_Decode_FromStream)(
    ByteStream *stream, uint8_t *pixels, size_t bufferSize, int32_t stride, uint32_t options,
    ProgressCallback progress, ZirConvJpegDecodeReport *report, ZirConvMessage *message);
ZIRCONV_API ZirConvStatus ZirConv_JPEG_Decode_FromMemory(const void *data, size_t size,
                                                         uint8_t *pixels, size_t bufferSize,
                                                         int32_t stride, uint32_t options,
                                                         ProgressCallback progress,
                                                         ZirConvJpegDecodeReport *report,
                                                         ZirConvMessage *message);
typedef ZirConvStatus (*PFN_ZirConv_JPEG_Decode_FromMemory)(const void *data, size_t size,
                                                            uint8_t *pixels, size_t bufferSize,
                                                            int32_t stride, uint32_t options,
                                                            ProgressCallback progress,
                                                            ZirConvJpegDecodeReport *report,
                                                            ZirConvMessage *message);
ZIRCONV_API ZirConvStatus ZirConv_JPEG_Decode_FromCStream(const ZirConvCStream *stream,
                                                          uint8_t *pixels, size_t bufferSize,
                                                          int32_t stride, uint32_t options,
                                                          ProgressCallback progress,
                                                          ZirConvJpegDecodeReport *report,
                                                          ZirConvMessage *message);
typedef ZirConvStatus (*PFN_ZirConv_JPEG_Decode_FromCStream)(const ZirConvCStream *stream,
                                                             uint8_t *pixels, size_t bufferSize,
                                                             int32_t stride, uint32_t options,
                                                             ProgressCallback progress,
                                                             ZirConvJpegDecodeReport *report,
                                                             ZirConvMessage *message);

/* ---------------------------------------------------------------------------
 * Lossless JPEG import
 *
 * Decodes a lossless (predictive, Huffman-coded) JPEG of 2 to 16 bits into a
 * bottom-up buffer. Each sample becomes the low 8 bits of (sample << point
 * transform). The frame header alone decides the layout: a 3-component frame
 * gives B,G,R pixels, any other frame its first component, one byte per
 * pixel (ZirConv_LosslessJPEG_ReadInfo_* reports the sizes). A frame coded in
 * several scans is decoded whole; a 3-component one whose first component is
 * sampled 2x1 must come in one scan. A stride of 0 or less, or shorter than that row, and
 * a null buffer fail before anything is written. `width` and `height` are
 * accepted and ignored. `progress` gets 0 first and then rows done * 100 /
 * height (truncated) before every further row, once over the whole frame.
 * Returns 1 on success, 0 on any failure; failures print nothing.
 * ------------------------------------------------------------------------- */

/* From an open file descriptor, at its current position; the descriptor is
 * not closed and is left after the bytes the decoder read ahead (as a rule
 * beyond the end of the image). */
ZIRCONV_API int32_t ZirConv_LosslessJPEG_Import(int32_t file, uint8_t *pixels, int32_t width,
                                                int32_t height, int32_t stride,
                                                ProgressCallback progress);
typedef int32_t (*PFN_ZirConv_LosslessJPEG_Import)(int32_t file, uint8_t *pixels, int32_t width,
                                                   int32_t height, int32_t stride,
                                                   ProgressCallback progress);

/* From the host's stream at its current position. A null stream returns 0
 * without calling progress. */
ZIRCONV_API int32_t ZirConv_LosslessJPEG_Import_FromStream(ByteStream *stream, uint8_t *pixels,
                                                           int32_t width, int32_t height,
                                                           int32_t stride,
                                                           ProgressCallback progress);
typedef int32_t (*PFN_ZirConv_LosslessJPEG_Import_FromStream)(ByteStream *stream, uint8_t *pixels,
                                                              int32_t width, int32_t height,
                                                              int32_t stride,
                                                              ProgressCallback progress);

/* Kept for the callers of version 1: always returns 0. The lossless encoder
 * is reached through the ZirConv_LosslessJPEG_Encode_ entry points below. */
ZIRCONV_API int32_t ZirConv_LosslessJPEG_Export(void);
typedef int32_t (*PFN_ZirConv_LosslessJPEG_Export)(void);

/* ---------------------------------------------------------------------------
 * Lossless JPEG: image information and full-precision decode (1.1)
 *
 * Every call below reads its input from where it stands: a descriptor (the
 * library reads it through a read-ahead buffer; a decode leaves it after the
 * bytes it read, as a rule beyond the image), a host's ByteStream (likewise),
 * a memory block (read in place, never copied) or a C host's ZirConvCStream.
 * Each returns a ZirConvStatus and, when `message` is not null, the status's
 * text followed by the decoder's detail (for instance "corrupt data: Error:
 * Restart interval is not a whole number of rows"), with no line end.
 * ------------------------------------------------------------------------- */

/* What the headers up to the first scan say, and what a decode writes. Set
 * `size` to sizeof(ZirConvLosslessInfo) before the call. */
typedef struct ZirConvLosslessInfo {
    uint32_t size;
    int32_t width;           /* samples per row, 1..65535 */
    int32_t height;          /* rows, 1..65535 */
    int32_t components;      /* in the frame, 1..255 */
    int32_t precision;       /* bits per sample, 2..16 */
    int32_t predictor;       /* of the first scan, 0..7 as coded */
    int32_t pointTransform;  /* of the first scan */
    int32_t restartInterval; /* MCUs between restart markers, 0: none */
    int32_t scanComponents;  /* components of the first scan */
    /* The frame marker's code: 0xC3 for a lossless frame. Frames marked
     * 0xC0 or 0xC1 are decoded by the lossless process too, as the legacy
     * import always has; a host that tells lossless files apart looks for
     * 0xC3. */
    int32_t frameMarker;
    /* Horizontal sampling factor of the first component: 2 in a frame of
     * several components means 4:2:2 (the legacy import converts such a
     * three-component frame from YCbCr to B, G, R). */
    int32_t firstHorizontalSampling;
    /* What ZirConv_LosslessJPEG_Import writes: 3 bytes per pixel (B, G, R)
     * for a 3-component frame, 1 (the first component) otherwise; its
     * stride must be at least legacyBytesPerRow. All 0 where it refuses the
     * frame. */
    int32_t legacyBytesPerPixel;
    int32_t legacyBytesPerRow;
    uint64_t legacyTotalBytes; /* legacyBytesPerRow x height */
    /* What the Decode16 calls write: 2 bytes per sample, every component;
     * all 0 for a frame of more than 4 components, which they refuse. */
    int32_t fullBytesPerPixel;
    int32_t fullBytesPerRow;
    uint64_t fullTotalBytes; /* fullBytesPerRow x height */
} ZirConvLosslessInfo;

/* Answers for the Decode16 calls before any buffer exists. It reads the
 * markers and headers of the whole image (every table, and every scan the
 * image needs, up to EOI), runs every check the headers decide (sampling,
 * predictor, point transform, tables, components, restart interval, the
 * output's component count) and decodes the first row; the rest of the coded
 * data is skipped, not decoded. ZIRCONV_OK means a Decode16 of this input
 * writes the image, unless its coded data after the first row is damaged or
 * ends early; otherwise it is the status and text that decode fails with.
 * The legacy* members then say what ZirConv_LosslessJPEG_Import writes, and
 * are 0 where that import refuses the frame (a 4:2:2 frame spread over
 * several scans). On a failure the members the headers got to are filled all
 * the same (the frame's, once the frame header was read) and the others are
 * 0. An input that can seek is put back where it stood, so that a decode can
 * follow at once. A JPEG of the DCT process is ZIRCONV_NOT_LOSSLESS, also
 * when its frame marker is SOF0 or SOF1 (which lossless frames may carry:
 * those are decoded). */
ZIRCONV_API ZirConvStatus ZirConv_LosslessJPEG_ReadInfo_FromFile(int32_t file,
                                                                 ZirConvLosslessInfo *info,
                                                                 ZirConvMessage *message);
typedef ZirConvStatus (*PFN_ZirConv_LosslessJPEG_ReadInfo_FromFile)(int32_t file,
                                                                    ZirConvLosslessInfo *info,
                                                                    ZirConvMessage *message);
ZIRCONV_API ZirConvStatus ZirConv_LosslessJPEG_ReadInfo_FromStream(ByteStream *stream,
                                                                   ZirConvLosslessInfo *info,
                                                                   ZirConvMessage *message);
typedef ZirConvStatus (*PFN_ZirConv_LosslessJPEG_ReadInfo_FromStream)(ByteStream *stream,
                                                                      ZirConvLosslessInfo *info,
                                                                      ZirConvMessage *message);
ZIRCONV_API ZirConvStatus ZirConv_LosslessJPEG_ReadInfo_FromMemory(const void *data, size_t size,
                                                                   ZirConvLosslessInfo *info,
                                                                   ZirConvMessage *message);
typedef ZirConvStatus (*PFN_ZirConv_LosslessJPEG_ReadInfo_FromMemory)(const void *data, size_t size,
                                                                      ZirConvLosslessInfo *info,
                                                                      ZirConvMessage *message);
ZIRCONV_API ZirConvStatus ZirConv_LosslessJPEG_ReadInfo_FromCStream(const ZirConvCStream *stream,
                                                                    ZirConvLosslessInfo *info,
                                                                    ZirConvMessage *message);
typedef ZirConvStatus (*PFN_ZirConv_LosslessJPEG_ReadInfo_FromCStream)(const ZirConvCStream *stream,
                                                                       ZirConvLosslessInfo *info,
                                                                       ZirConvMessage *message);

/* Decodes the whole image at full precision into `samples`: rows top-down,
 * `stride` bytes apart (even, at least fullBytesPerRow), each pixel's
 * components in frame order as native-endian uint16_t, each value the
 * reconstructed sample shifted left by the point transform. A frame coded
 * in several scans is decoded whole. For a frame whose first component is
 * sampled 2x1, the other components' samples serve both columns of their
 * pair (no colour conversion), whether they come in one scan with it or in
 * scans of their own. A predictor above 7 is refused (ZIRCONV_CORRUPT_DATA)
 * from the scan header. `bufferSize` is the buffer's size in bytes:
 * one smaller than stride x (height - 1) + fullBytesPerRow is refused
 * (ZIRCONV_BUFFER_TOO_SMALL) before anything is written. Nothing is ever
 * written outside the buffer. On a failure after the first row, the rows
 * before it hold their samples and the rest is unspecified. Coded data that
 * ends (at a marker other than the restart marker due, or at the end of the
 * input) before the last row is ZIRCONV_DATA_ENDS_EARLY, the message naming
 * the first row it did not cover. Samples are kept to the frame's precision
 * P: no value exceeds (2^P - 1) << the point transform of the scan it came
 * in, whatever the data.
 * `progress` gets the import's values each once, and 100 at the end of a
 * successful decode. */
ZIRCONV_API ZirConvStatus ZirConv_LosslessJPEG_Decode16_FromFile(int32_t file, uint16_t *samples,
                                                                 size_t bufferSize, int32_t stride,
                                                                 ProgressCallback progress,
                                                                 ZirConvMessage *message);
typedef ZirConvStatus (*PFN_ZirConv_LosslessJPEG_Decode16_FromFile)(int32_t file, uint16_t *samples,
                                                                    size_t bufferSize,
                                                                    int32_t stride,
                                                                    ProgressCallback progress,
                                                                    ZirConvMessage *message);
ZIRCONV_API ZirConvStatus ZirConv_LosslessJPEG_Decode16_FromStream(
    ByteStream *stream, uint16_t *samples, size_t bufferSize, int32_t stride,
    ProgressCallback progress, ZirConvMessage *message);
typedef ZirConvStatus (*PFN_ZirConv_LosslessJPEG_Decode16_FromStream)(
    ByteStream *stream, uint16_t *samples, size_t bufferSize, int32_t stride,
    ProgressCallback progress, ZirConvMessage *message);
ZIRCONV_API ZirConvStatus ZirConv_LosslessJPEG_Decode16_FromMemory(
    const void *data, size_t size, uint16_t *samples, size_t bufferSize, int32_t stride,
    ProgressCallback progress, ZirConvMessage *message);
typedef ZirConvStatus (*PFN_ZirConv_LosslessJPEG_Decode16_FromMemory)(
    const void *data, size_t size, uint16_t *samples, size_t bufferSize, int32_t stride,
    ProgressCallback progress, ZirConvMessage *message);
ZIRCONV_API ZirConvStatus ZirConv_LosslessJPEG_Decode16_FromCStream(
    const ZirConvCStream *stream, uint16_t *samples, size_t bufferSize, int32_t stride,
    ProgressCallback progress, ZirConvMessage *message);
typedef ZirConvStatus (*PFN_ZirConv_LosslessJPEG_Decode16_FromCStream)(
    const ZirConvCStream *stream, uint16_t *samples, size_t bufferSize, int32_t stride,
    ProgressCallback progress, ZirConvMessage *message);

/* Options of the full-precision decode (1.2). Set `size` to
 * sizeof(ZirConvLosslessDecodeOptions); a null options pointer stands for all
 * defaults (every member 0). */
typedef struct ZirConvLosslessDecodeOptions {
    uint32_t size;
    /* The most threads the decode may use, the caller's included. 0 and 1:
     * the caller's thread alone (the default; no thread is started). Above
     * 64 counts as 64; negative is ZIRCONV_BAD_ARGUMENT. Threads are used
     * for input from memory, on scans of at least 2^18 samples, of any
     * layout, with restart markers or without; other decodes run on the
     * caller's thread. */
    int32_t threads;
} ZirConvLosslessDecodeOptions;

/* As ZirConv_LosslessJPEG_Decode16_* (1.2), with options. Whatever the thread
 * count, the samples written (all of them on success; on a failure, the rows
 * before the first row that fails), the status and the message are those of
 * the one-thread decode, for damaged data too. The progress callback is
 * called on the caller's thread only, each value once, in increasing order.
 * A scan with restart markers is cut at them into bands of whole intervals,
 * each decoded on a thread of its own. A scan without them is cut into bands
 * of its coded data, decoded at once: a band after the first starts at a
 * guessed bit and is confirmed where the band before it reaches a sample
 * boundary it recorded, before a sample of the same component (Huffman codes
 * fall back into step within a few samples). Where no boundary is met, as in
 * data whose codes hardly vary in length (uniform noise), the band before
 * decodes on alone: the result never depends on the guess, only the time.
 * The bands after the first keep their differences, 2 bytes a sample, until
 * the first band has taken them: at most one more image of samples in all
 * (with 2 threads, three quarters of one to one). */
ZIRCONV_API ZirConvStatus ZirConv_LosslessJPEG_Decode16WithOptions_FromFile(
    int32_t file, uint16_t *samples, size_t bufferSize, int32_t stride,
    const ZirConvLosslessDecodeOptions *options, ProgressCallback progress,
    ZirConvMessage *message);
typedef ZirConvStatus (*PFN_ZirConv_LosslessJPEG_Decode16WithOptions_FromFile)(
    int32_t file, uint16_t *samples, size_t bufferSize, int32_t stride,
    const ZirConvLosslessDecodeOptions *options, ProgressCallback progress,
    ZirConvMessage *message);
ZIRCONV_API ZirConvStatus ZirConv_LosslessJPEG_Decode16WithOptions_FromStream(
    ByteStream *stream, uint16_t *samples, size_t bufferSize, int32_t stride,
    const ZirConvLosslessDecodeOptions *options, ProgressCallback progress,
    ZirConvMessage *message);
typedef ZirConvStatus (*PFN_ZirConv_LosslessJPEG_Decode16WithOptions_FromStream)(
    ByteStream *stream, uint16_t *samples, size_t bufferSize, int32_t stride,
    const ZirConvLosslessDecodeOptions *options, ProgressCallback progress,
    ZirConvMessage *message);
ZIRCONV_API ZirConvStatus ZirConv_LosslessJPEG_Decode16WithOptions_FromMemory(
    const void *data, size_t size, uint16_t *samples, size_t bufferSize, int32_t stride,
    const ZirConvLosslessDecodeOptions *options, ProgressCallback progress,
    ZirConvMessage *message);
typedef ZirConvStatus (*PFN_ZirConv_LosslessJPEG_Decode16WithOptions_FromMemory)(
    const void *data, size_t size, uint16_t *samples, size_t bufferSize, int32_t stride,
    const ZirConvLosslessDecodeOptions *options, ProgressCallback progress,
    ZirConvMessage *message);
ZIRCONV_API ZirConvStatus ZirConv_LosslessJPEG_Decode16WithOptions_FromCStream(
    const ZirConvCStream *stream, uint16_t *samples, size_t bufferSize, int32_t stride,
    const ZirConvLosslessDecodeOptions *options, ProgressCallback progress,
    ZirConvMessage *message);
typedef ZirConvStatus (*PFN_ZirConv_LosslessJPEG_Decode16WithOptions_FromCStream)(
    const ZirConvCStream *stream, uint16_t *samples, size_t bufferSize, int32_t stride,
    const ZirConvLosslessDecodeOptions *options, ProgressCallback progress,
    ZirConvMessage *message);

/* ---------------------------------------------------------------------------
 * Lossless JPEG export (version 1.1)
 *
 * Encodes samples of 2 to 16 bits as one lossless (predictive, Huffman-coded)
 * JPEG: SOI, an optional COM, SOF3, DHT, DRI when restarts are asked for,
 * one interleaved scan (SOS and its data) and EOI. Every file decodes to the
 * input samples exactly, each shifted right and back left by the point
 * transform.
 *
 * The image: `height` rows top-down, `stride` bytes apart, of `width` pixels
 * of `components` (1 to 4) interleaved samples. `bytesPerSample` is 1 (uint8_t
 * samples, precision 2 to 8) or 2 (native-endian uint16_t samples, precision
 * 2 to 16; `samples` and `stride` then must be even). `width` and `height`
 * are 1 to 65535, `stride` at least width * components * bytesPerSample.
 * Samples above 2^precision - 1 are refused with
 * ZIRCONV_SAMPLE_OUT_OF_RANGE before anything is written; the message names
 * the first of them.
 *
 * Results: ZIRCONV_OK; ZIRCONV_BAD_ARGUMENT for a null pointer or a size,
 * precision, option or struct size out of range; ZIRCONV_SAMPLE_OUT_OF_RANGE;
 * ZIRCONV_BUFFER_TOO_SMALL (memory output only); ZIRCONV_IO_ERROR when the
 * descriptor or stream refuses a write (what was written stays written);
 * ZIRCONV_OUT_OF_MEMORY. Outputs other than memory are written in pieces as
 * the data is coded; the encoder keeps a few rows of the image, not the file.
 * ------------------------------------------------------------------------- */

/* `predictor` value asking the encoder to choose, per image, the predictor
 * that gives the smallest file (1.2). The histograms of all seven predictors
 * come from the one pass the tables need anyway; the file written is
 * byte-identical to an encode with the predictor chosen, and no other
 * predictor gives a smaller file (between predictors giving the same size,
 * the lowest-numbered is taken). With `fixedTable` the sizes compared are
 * those of the fixed table, which adds that pass to the one-pass mode.
 * Cost: the counting pass is wider than a fixed predictor's; memory output
 * writes the leading predictor's file straight away and rewrites only when a
 * runner-up close enough to it (sized by coding it without output, stopped
 * as soon as it cannot win) turns out smaller; other outputs take that
 * sizing pass for the leader as well before writing. An image whose rows
 * all start a restart interval, or one pixel wide, predicts no sample with
 * the predictor: its file is predictor 1's. With `scanPerComponent` each
 * component's scans are sized too when they may beat the interleaved file,
 * up to a few more coding passes. The choice is written to
 * `chosenPredictor` (and the layout to `chosenScans` and
 * `chosenComponentPredictors`). A file of one scan per component has SOI,
 * COM, SOF3, DRI, then per component a DHT, an SOS and its data, and EOI. */
#define ZIRCONV_PREDICTOR_AUTO 256

/* Encoder options. Set `size` to sizeof(ZirConvLosslessEncodeOptions); a
 * null options pointer stands for all defaults (every member 0). A struct
 * from the 1.1 header (ending with `progress`) is accepted: the members it
 * lacks are taken as 0 and never written. */
typedef struct ZirConvLosslessEncodeOptions {
    uint32_t size;
    /* Predictor selection value 1 to 7; 0 means 1 (left neighbour);
     * ZIRCONV_PREDICTOR_AUTO: the one giving the smallest file. */
    int32_t predictor;
    /* Point transform: samples are coded shifted right by this many bits,
     * 0 to precision - 1 (0 keeps every bit). */
    int32_t pointTransform;
    /* Restart interval in whole rows, 0 for none. rows * width must fit 16
     * bits (at most 65535). */
    int32_t restartRows;
    /* 0: Huffman tables built for the image, one per component (two passes
     * over the samples; the smallest files). Nonzero: one fixed table for
     * all components, one pass. */
    int32_t fixedTable;
    /* Written as a COM segment when commentLength is nonzero; at most 65533
     * bytes. */
    const void *comment;
    uint32_t commentLength;
    /* Called with whole percentages from 0 to 100, each value at most once,
     * in increasing order. Null: not called. */
    ProgressCallback progress;
    /* (1.2) With ZIRCONV_PREDICTOR_AUTO and 2 to 4 components, nonzero lets
     * the encoder write one scan per component instead, each with its own
     * predictor (the one giving that scan the fewest bytes) and table, when
     * that file is smaller than the smallest with one interleaved scan.
     * Every lossless decoder should read such files, but some read only
     * single-scan ones (a file for such a reader keeps this 0). */
    int32_t scanPerComponent;
    /* Out (1.2), with ZIRCONV_PREDICTOR_AUTO: written once the choice is made
     * (so also on ZIRCONV_BUFFER_TOO_SMALL and ZIRCONV_IO_ERROR after it;
     * the struct must then be writable), each member only when `size`
     * covers it; not touched for other predictor values.
     * chosenPredictor: the predictor written (1 to 7), of the first scan
     * when there are several. chosenScans: 1 for one interleaved scan, the
     * component count for one scan per component. chosenComponentPredictors:
     * each component's predictor, 0 past the component count. */
    int32_t chosenPredictor;
    int32_t chosenScans;
    int32_t chosenComponentPredictors[4];
    /* (1.2) Set to 0. It keeps `threads` past the end the struct had before
     * `threads` came (on 64-bit systems that end was padding, which a
     * caller's older struct may leave uninitialised). */
    int32_t reserved;
    /* (1.2) The most threads the encode may use, the caller's included; 0
     * and 1: the caller's thread alone (the default; no thread is started).
     * Above 64 counts as 64. Negative: ZIRCONV_BAD_ARGUMENT. The file is
     * byte-identical whatever the count. The progress callback is called on
     * the caller's thread only, and so is the output (a stream's Write, a C
     * stream's `write`). Images under 65536 samples, and images of
     * one row, are encoded on the caller's thread alone. Each thread beyond
     * the first keeps the coded data of its share of the rows (about the
     * coded size of the image, shared out) until it is written, in memory
     * taken in pieces that may leave as much again plus 1 MB unused and
     * untouched, and a few rows of work space; so an encode to a descriptor
     * or a stream with threads holds most of the file at once, where one
     * thread holds only a small piece of it. */
    int32_t threads;
} ZirConvLosslessEncodeOptions;

/* To an open file descriptor, at its current position; the descriptor is
 * left open, after the last byte written. */
ZIRCONV_API ZirConvStatus ZirConv_LosslessJPEG_Encode_ToFile(
    int32_t file, const void *samples, int32_t bytesPerSample, int32_t width, int32_t height,
    int32_t components, int32_t precision, int32_t stride,
    const ZirConvLosslessEncodeOptions *options, ZirConvMessage *message);
typedef ZirConvStatus (*PFN_ZirConv_LosslessJPEG_Encode_ToFile)(
    int32_t file, const void *samples, int32_t bytesPerSample, int32_t width, int32_t height,
    int32_t components, int32_t precision, int32_t stride,
    const ZirConvLosslessEncodeOptions *options, ZirConvMessage *message);

/* To the host's stream, at its position; only Write is called. */
ZIRCONV_API ZirConvStatus ZirConv_LosslessJPEG_Encode_ToStream(
    ByteStream *stream, const void *samples, int32_t bytesPerSample, int32_t width, int32_t height,
    int32_t components, int32_t precision, int32_t stride,
    const ZirConvLosslessEncodeOptions *options, ZirConvMessage *message);
typedef ZirConvStatus (*PFN_ZirConv_LosslessJPEG_Encode_ToStream)(
    ByteStream *stream, const void *samples, int32_t bytesPerSample, int32_t width, int32_t height,
    int32_t components, int32_t precision, int32_t stride,
    const ZirConvLosslessEncodeOptions *options, ZirConvMessage *message);

/* To a C host's stream; only its `write` callback is called. */
ZIRCONV_API ZirConvStatus ZirConv_LosslessJPEG_Encode_ToCStream(
    const ZirConvCStream *stream, const void *samples, int32_t bytesPerSample, int32_t width,
    int32_t height, int32_t components, int32_t precision, int32_t stride,
    const ZirConvLosslessEncodeOptions *options, ZirConvMessage *message);
typedef ZirConvStatus (*PFN_ZirConv_LosslessJPEG_Encode_ToCStream)(
    const ZirConvCStream *stream, const void *samples, int32_t bytesPerSample, int32_t width,
    int32_t height, int32_t components, int32_t precision, int32_t stride,
    const ZirConvLosslessEncodeOptions *options, ZirConvMessage *message);

/* Into the caller's buffer of `bufferSize` bytes; nothing is written past
 * it. `bytesWritten` (required) receives the file's size on ZIRCONV_OK, and
 * the size the file needs on ZIRCONV_BUFFER_TOO_SMALL (the buffer's contents
 * are then unspecified); 0 on other failures. A null buffer with size 0 asks
 * for the size only (result ZIRCONV_BUFFER_TOO_SMALL). */
ZIRCONV_API ZirConvStatus ZirConv_LosslessJPEG_Encode_ToMemory(
    void *buffer, size_t bufferSize, size_t *bytesWritten, const void *samples,
    int32_t bytesPerSample, int32_t width, int32_t height, int32_t components, int32_t precision,
    int32_t stride, const ZirConvLosslessEncodeOptions *options, ZirConvMessage *message);
typedef ZirConvStatus (*PFN_ZirConv_LosslessJPEG_Encode_ToMemory)(
    void *buffer, size_t bufferSize, size_t *bytesWritten, const void *samples,
    int32_t bytesPerSample, int32_t width, int32_t height, int32_t components, int32_t precision,
    int32_t stride, const ZirConvLosslessEncodeOptions *options, ZirConvMessage *message);

/* ---------------------------------------------------------------------------
 * TIFF access
 *
 * Thin wrappers over libtiff. `struct tiff` is libtiff's TIFF handle. Results
 * are libtiff's, unchanged. libtiff's messages about this library's handles
 * are silent unless the host installs an error handler; warnings always are.
 * ------------------------------------------------------------------------- */

struct tiff;
/* Receives the module (file or operation name), a printf format and its
 * arguments. */
typedef void (*ZirConvTIFFErrorHandler)(const char *module, const char *format, va_list args);

/* Opens the named file with libtiff's mode text ("r", "w", "a", "r+"); null
 * on failure. The handle owns the file until ZirConv_TIFFClose. */
ZIRCONV_API struct tiff *ZirConv_TIFFOpen(const char *name, const char *mode);
typedef struct tiff *(*PFN_ZirConv_TIFFOpen)(const char *name, const char *mode);
/* The descriptor belongs to the handle from now on, also when the open fails
 * (it is closed then). `ignored` is not used. */
ZIRCONV_API struct tiff *ZirConv_TIFFFdOpen(int32_t file, const char *name, const char *mode,
                                            int32_t ignored);
typedef struct tiff *(*PFN_ZirConv_TIFFFdOpen)(int32_t file, const char *name, const char *mode,
                                               int32_t ignored);
/* A TIFF that starts at the stream's current position; `size` is what the
 * TIFF library is told the data's size is. The stream stays the host's. Its
 * Read may deliver fewer bytes than asked: it is asked again until the count
 * is met, it ends (0) or it fails (-1). A stream used for writing must allow
 * seeks past its end (the TIFF library places tag data ahead of what it has
 * written) and must fill any gap a write leaves. */
ZIRCONV_API struct tiff *ZirConv_TIFF_StreamOpen(ByteStream *stream, const char *name,
                                                 const char *mode, int32_t size);
typedef struct tiff *(*PFN_ZirConv_TIFF_StreamOpen)(ByteStream *stream, const char *name,
                                                    const char *mode, int32_t size);
/* Returns the previous handler; the first call returns the silent one. Null
 * silences errors. */
ZIRCONV_API ZirConvTIFFErrorHandler ZirConv_TIFFSetErrorHandler(ZirConvTIFFErrorHandler handler);
typedef ZirConvTIFFErrorHandler (*PFN_ZirConv_TIFFSetErrorHandler)(ZirConvTIFFErrorHandler handler);
/* 1 when the tag has a value, stored through `value` as libtiff stores it
 * for that tag (uint32_t for sizes, uint16_t for most others, char * for
 * text); 0 otherwise. */
ZIRCONV_API int32_t ZirConv_TIFFGetField(struct tiff *tif, uint32_t tag, void *value);
typedef int32_t (*PFN_ZirConv_TIFFGetField)(struct tiff *tif, uint32_t tag, void *value);
/* For tags whose value has up to three parts (the colour map: three
 * uint16_t * tables); unused addresses are ignored. */
ZIRCONV_API int32_t ZirConv_TIFFGetField3(struct tiff *tif, uint32_t tag, void *value1,
                                          void *value2, void *value3);
typedef int32_t (*PFN_ZirConv_TIFFGetField3)(struct tiff *tif, uint32_t tag, void *value1,
                                             void *value2, void *value3);
/* Integer tags take the value; text and array tags take an address, which
 * must not be null (0 is returned). SMinSampleValue and SMaxSampleValue take
 * a double, or, after TIFFTAG_PERSAMPLE was set to PERSAMPLE_MULTI on the
 * handle through these set-field calls, the address of one double per
 * sample (a host that sets the pseudo-tag with libtiff directly must set
 * those two tags with libtiff as well). */
ZIRCONV_API int32_t ZirConv_TIFFSetField(struct tiff *tif, uint32_t tag, intptr_t value);
typedef int32_t (*PFN_ZirConv_TIFFSetField)(struct tiff *tif, uint32_t tag, intptr_t value);
/* The value is widened with its sign: -1 stores 65535 in a 16-bit tag. */
ZIRCONV_API int32_t ZirConv_TIFFSetField_Int16(struct tiff *tif, uint32_t tag, int16_t value);
typedef int32_t (*PFN_ZirConv_TIFFSetField_Int16)(struct tiff *tif, uint32_t tag, int16_t value);
/* For floating-point tags (resolutions, positions). Returns 0 for a tag that
 * takes an address at the moment (SMin/SMaxSampleValue after PERSAMPLE_MULTI).
 * Set-field results: 1 on success, 0 on failure. */
ZIRCONV_API int32_t ZirConv_TIFFSetField_Double(struct tiff *tif, uint32_t tag, double value);
typedef int32_t (*PFN_ZirConv_TIFFSetField_Double)(struct tiff *tif, uint32_t tag, double value);
/* Moves to the next page: 1 when one was read, 0 at the last or on error. */
ZIRCONV_API int32_t ZirConv_TIFFReadDirectory(struct tiff *tif);
typedef int32_t (*PFN_ZirConv_TIFFReadDirectory)(struct tiff *tif);
/* Row `row` (of plane `sample` for separate planes) into / from a buffer of
 * ZirConv_TIFFScanlineSize bytes: 1 on success, -1 on failure. A null buffer,
 * or a page whose scanline size ZirConv_TIFFScanlineSize reports as 0, gives
 * -1 without the TIFF library being called (and an error to the handler). */
ZIRCONV_API int32_t ZirConv_TIFFReadScanline(struct tiff *tif, void *buffer, uint32_t row,
                                             uint16_t sample);
typedef int32_t (*PFN_ZirConv_TIFFReadScanline)(struct tiff *tif, void *buffer, uint32_t row,
                                                uint16_t sample);
ZIRCONV_API int32_t ZirConv_TIFFWriteScanline(struct tiff *tif, void *buffer, uint32_t row,
                                              uint16_t sample);
typedef int32_t (*PFN_ZirConv_TIFFWriteScanline)(struct tiff *tif, void *buffer, uint32_t row,
                                                 uint16_t sample);
/* Bytes in one scanline of the current page; 0 when the TIFF library cannot
 * compute it or it exceeds 2^31 - 1 bytes. */
ZIRCONV_API int32_t ZirConv_TIFFScanlineSize(struct tiff *tif);
typedef int32_t (*PFN_ZirConv_TIFFScanlineSize)(struct tiff *tif);
/* Writes what is pending, releases the handle and closes its file (a host's
 * stream stays open). Null is ignored. Whether the writes succeeded is not
 * reported: a host that writes uses ZirConv_TIFFCloseChecked. */
ZIRCONV_API void ZirConv_TIFFClose(struct tiff *tif);
typedef void (*PFN_ZirConv_TIFFClose)(struct tiff *tif);
/* Writes pending strip data: 1 on success, 0 on failure. */
ZIRCONV_API int32_t ZirConv_TIFFFlushData(struct tiff *tif);
typedef int32_t (*PFN_ZirConv_TIFFFlushData)(struct tiff *tif);

/* ---------------------------------------------------------------------------
 * TIFF writes checked (1.1)
 *
 * The scanline writes and ZirConv_TIFFFlushData only put strip data out; the
 * directory, without which the file cannot be read, is written when the
 * handle is flushed or closed. These tell the host whether that worked, and
 * whether the page it wrote can be read back whole: ZIRCONV_OK,
 * ZIRCONV_BAD_ARGUMENT for a null handle, ZIRCONV_IO_ERROR with the TIFF
 * library's first error text in `message` (the error handler hears of it
 * too). A ZirConv_TIFFWriteScanline that returned -1 from the TIFF library
 * (not for a null buffer or an unknown scanline size) is reported by every
 * later checked call on the handle: ZIRCONV_IO_ERROR, "row R of page P could
 * not be written: " and the library's text. Rows count as written when
 * ZirConv_TIFFWriteScanline wrote them; pages are numbered from 1 in file
 * order (a handle opened with "a" writes the page after the last one there).
 * ------------------------------------------------------------------------- */

/* Writes the directory of the page being written, so that what is in the
 * file can be read, and leaves the page open: more rows may follow, and the
 * directory is written again by the next flush or the close. The strips
 * already complete are written with it; the strip still being filled stays
 * in memory until it is complete (a later flush or the close writes it).
 * ZIRCONV_UNSUPPORTED, with the whole strips written and the page still
 * open and intact, when the directory cannot be written safely yet: a field
 * was set after the page's first flush (the directory may have outgrown its
 * place; the close writes it), or ZirConv_TIFFFlushData wrote part of the
 * strip being filled (once that strip is complete a flush succeeds again).
 * A handle open for reading, or a page without a width yet, gives ZIRCONV_OK
 * with nothing but pending strip data written. */
ZIRCONV_API ZirConvStatus ZirConv_TIFFFlush(struct tiff *tif, ZirConvMessage *message);
typedef ZirConvStatus (*PFN_ZirConv_TIFFFlush)(struct tiff *tif, ZirConvMessage *message);
/* As ZirConv_TIFFClose, reporting whether the pending data and the directory
 * were written and the file was closed, and whether the page this handle
 * wrote ("w" or "a") is whole. A page with a height some of whose rows (of
 * any plane, with separate planes) were never written is
 * ZIRCONV_DATA_ENDS_EARLY, with the text "page P has rows that were never
 * written, from row R (of H)" (" of plane S" after R with separate planes);
 * its directory is written all the same, and the strips before the one
 * holding row R read back. A failed write is reported before missing rows.
 * The handle is released and the file closed whatever the result. A handle
 * open for reading only, or for writing with no page begun (no height set),
 * gives ZIRCONV_OK. */
ZIRCONV_API ZirConvStatus ZirConv_TIFFCloseChecked(struct tiff *tif, ZirConvMessage *message);
typedef ZirConvStatus (*PFN_ZirConv_TIFFCloseChecked)(struct tiff *tif, ZirConvMessage *message);

/* Always returns 1. */
ZIRCONV_API int32_t WEP(void);
typedef int32_t (*PFN_WEP)(void);

#ifdef __cplusplus
}
#endif

#endif /* ZIRCONV_H */
