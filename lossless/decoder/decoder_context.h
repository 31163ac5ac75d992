// All state of one lossless decode, owned by the import that runs it. Nothing
// of the decoder lives at process level, so imports on different threads do
// not meet.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "lossless/decoder/byte_buffer.h"
#include "lossless/decoder/lossless_records.h"
#include "streams/memory_input_stream.h"
#include "zirconv.h"

namespace zirconv::lossless {

// Input from a stream is read in blocks of kInputBlock bytes into
// inputBuffer[2..]; the two bytes in front are room for the bit reader to put
// a marker back in front of the read position even right after a refill. A
// caller's memory block is read where it lies, as one block.
constexpr int32_t kInputBufferSize = 4096;
constexpr int32_t kInputBlock = kInputBufferSize - 2;
// Larger memory blocks are read through the stream, a block at a time, as
// positions in the input are 32-bit.
constexpr size_t kLargestInPlaceInput = size_t{1} << 30;

// Entropy-coded bits not yet consumed. The next bit is the top bit of
// bitBuffer; the held() bits from the top are valid. The bits below them
// are 0 or the leading bits of the next input byte (see bit_reader.h), so a
// refill can OR that byte in at position held() either way.
struct BitReader {
    uint64_t bitBuffer = 0;
    // Its low 8 bits are the number of valid bits (0..64). The one-look-up
    // decode subtracts a whole look-up entry, whose low byte is the bits it
    // takes: what the rest of the entry takes away only reaches the bits
    // above, and it saves extracting that byte once a sample.
    uint32_t bitCount = 0;
    int32_t held() const { return static_cast<uint8_t>(bitCount); }
    // The data has reached a marker (or ended after a 0xFF): the marker was
    // put back for the marker reader and the data goes on as zero bits.
    bool markerReached = false;
    // The stream has ended (without a marker): the data goes on as one bits,
    // and the stream is not asked again.
    bool dataEnded = false;
    // The bit reader's own copies of DecoderContext::inputPos (kept equal
    // to it) and of clearEnd - 8: the row loops hold their reader in
    // registers, so the usual refill reads and compares no memory. A new
    // reader's limit sends its first refill to the byte-wise path, which
    // takes both from the context.
    int32_t inputPos = 0;
    int32_t clearLimit = INT32_MIN;
};

// How a scan's samples sit in a row buffer.
enum class RowLayout {
    // one component: `width` samples
    Single,
    // several components, all sampled 1x1: column after column, each column
    // holding one sample per scan component
    Interleaved,
    // several components, the first sampled 2x1: pair after pair (ceil(width
    // / 2) of them), each holding the first component's two samples and then
    // one sample of every other component
    TwoSample,
};

// What the import writes into the caller's buffer.
enum class OutputKind {
    // Bottom-up bytes: the low 8 bits of every shifted sample; B, G, R for a
    // three-component frame, the first component alone for any other.
    LegacyBytes,
    // Top-down native-endian uint16_t: every component in frame order, each
    // sample shifted left by the point transform.
    FullSamples,
    // Headers only: the decode stops before the first row.
    None,
};

// Where a decode writes and how.
struct DecodeTarget {
    OutputKind kind = OutputKind::LegacyBytes;
    uint8_t *buffer = nullptr;  // caller's buffer
    int32_t stride = 0;         // bytes between the caller's rows
    uint64_t bufferSize = 0;    // full samples only; the legacy import is not told
    // The most threads the decode may use, the caller's included (1.2 calls
    // only; see common/thread_team.h).
    int32_t threads = 1;
    // The one-chain decode throughout (for tests that compare against it).
    bool oneChain = false;
    // OutputKind::None: filled from the headers once they have been read.
    ZirConvLosslessInfo *info = nullptr;
};

struct DecoderContext {
    LosslessImageInfo info;
    DecodeTarget target;
    ByteStream *stream = nullptr;
    // The caller's memory block, when the input is one that is read in place;
    // its bytes become the input at the first refill.
    MemoryInputStream *memory = nullptr;
    // The stream reported a read error, or the end of its data.
    bool readFailed = false;
    bool inputEnded = false;

    uint8_t inputBuffer[kInputBufferSize] = {};
    // Bytes a two-chain decode read ahead of a stream and handed back: the
    // input reads them where they lie, then, when streamAfterInput is set,
    // goes on with the stream (through inputBuffer).
    ByteBuffer heldInput;
    bool streamAfterInput = false;
    // The bytes being read: inputBuffer, the caller's memory block, or
    // heldInput.
    const uint8_t *input = inputBuffer;
    int32_t inputPos = 0;  // next unread byte
    int32_t inputEnd = 0;  // one past the last valid byte
    // input[0, inputReadable) may be read a word at a time: the whole buffer,
    // or the caller's block only.
    int32_t inputReadable = kInputBufferSize;
    // input[inputPos, clearEnd) holds no 0xFF (when clearEnd > inputPos),
    // so the bit reader takes whole words from there without looking at
    // them. Set by the bit reader's byte-wise path, reset by a block refill.
    int32_t clearEnd = 0;
    // Set for the marker read after the image has been delivered: there the
    // end of the data counts as EOI, so a file that lost only EOI decodes.
    bool endOfDataIsEoi = false;

    // Signs of a frame coded the DCT way, which the calls of 1.1 refuse as
    // not lossless where the frame marker (SOF0, SOF1) allows either: an AC
    // Huffman table, a quantisation table, a scan whose spectral selection
    // ends at 63.
    bool acTableSeen = false;
    bool quantisationTableSeen = false;

    BitReader bits;
    // Bits the reader has made up since the scan or restart interval began:
    // zero bits after a marker, one bits after the end of the data. While
    // they are fewer than the bits it holds, every bit consumed was data.
    uint64_t madeUpBits = 0;
    // What ended the coded data: the marker's code, or -1 for the end of the
    // input (valid once madeUpBits is not 0).
    int dataStopCode = -1;

    // The difference look-ups of a scan's components side by side, so that
    // an interleaved row loop reaches each from one base register.
    uint32_t scanLookup[4][kDifferenceLookupEntries] = {};
    // A one-component scan's two-sample look-up (see sample_pairs.h).
    uint64_t pairLookup[kDifferenceLookupEntries] = {};

    // The two row buffers; each is in turn the row being decoded and the row
    // above it. Samples are unsigned, 0..65535.
    RowLayout layout = RowLayout::Single;
    // Columns of the scan's rows: the image width, except for components
    // sampled 1x1 in a frame whose widest component is 2x1, whose rows are
    // ceil(width / 2) samples long, each serving two columns of the image.
    // (A two-sample row counts the image's columns, and holds them in pairs.)
    int32_t scanWidth = 0;
    bool halfWidth = false;
    std::unique_ptr<uint16_t[]> mcuROW1;
    std::unique_ptr<uint16_t[]> mcuROW2;
};

// Whether the input is the caller's memory block, read where it lies, to its
// end: every byte of the data that is left lies at input[inputPos, inputEnd).
inline bool inputInPlace(const DecoderContext &ctx) {
    return ctx.input != ctx.inputBuffer && ctx.memory == nullptr && !ctx.streamAfterInput;
}

}  // namespace zirconv::lossless
