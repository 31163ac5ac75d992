/*
 * Writes the marker segments that surround the coded rows. A segment's contents are collected
 * first, because the length field that precedes them depends on their size, and then go to the
 * writer in one go. The writer must be byte-aligned at every call. An interleaved file takes all
 * its headers from writeEncoderHeaders, while a file of one scan per component calls the parts
 * itself and repeats the table and scan header for each scan.
 */
#include "lossless/encoder/headers.h"

#include <cstdint>

namespace zirconv::lossless {

namespace {

// A segment's bytes after its marker, its length field included.
class SegmentBytes {
public:
    void byte(uint32_t value) { bytes_.push_back(static_cast<uint8_t>(value)); }
    // High byte first, as JPEG stores its 16-bit fields; bits above the low 16 are dropped.
    void word(uint32_t value) {
        byte(value >> 8);
        byte(value);
    }
    void write(EncoderBitWriter &writer, uint8_t marker) {
        // The length counts its own two bytes but not the marker: a DRI segment with 2 bytes of
        // contents says 4.
        const uint32_t length = static_cast<uint32_t>(bytes_.size()) + 2;
        const uint8_t lengthField[2] = {static_cast<uint8_t>(length >> 8),
                                        static_cast<uint8_t>(length)};
        writer.putMarker(marker);
        writer.putBytes(lengthField, 2);
        writer.putBytes(bytes_.data(), bytes_.size());
    }

private:
    std::vector<uint8_t> bytes_;
};

constexpr uint8_t kSOI = 0xD8, kCOM = 0xFE, kSOF3 = 0xC3, kDHT = 0xC4, kDRI = 0xDD, kSOS = 0xDA;

}  // namespace

void writeFileStart(EncoderBitWriter &writer, const EncodeJob &job) {
    writer.putMarker(kSOI);

    // The comment goes straight from the job to the writer, without a copy. An empty one writes no
    // segment at all.
    if (job.commentLength != 0) {
        const uint32_t length = job.commentLength + 2;
        const uint8_t lengthField[2] = {static_cast<uint8_t>(length >> 8),
                                        static_cast<uint8_t>(length)};
        writer.putMarker(kCOM);
        writer.putBytes(lengthField, 2);
        writer.putBytes(job.comment, job.commentLength);
    }

    SegmentBytes frame;
    frame.byte(job.precision);
    frame.word(job.height);
    frame.word(job.width);
    frame.byte(job.components);
    for (int32_t k = 0; k < job.components; ++k) {
        frame.byte(k + 1);  // component identifier
        frame.byte(0x11);   // sampled 1 x 1
        frame.byte(0);      // no quantisation table in the lossless process
    }
    frame.write(writer, kSOF3);
}

void writeHuffmanTables(EncoderBitWriter &writer, const std::vector<EncoderHuffmanTable> &tables) {
    // All tables share one DHT segment. A reader finds where each ends by adding up its code
    // counts, so valueCount must equal their sum.
    SegmentBytes huffman;
    for (size_t t = 0; t < tables.size(); ++t) {
        huffman.byte(t);  // class 0 (the only one of the lossless process), id t
        for (int length = 1; length <= kLongestCode; ++length) huffman.byte(tables[t].bits[length]);
        for (int32_t i = 0; i < tables[t].valueCount; ++i) huffman.byte(tables[t].values[i]);
    }
    huffman.write(writer, kDHT);
}

void writeRestartInterval(EncoderBitWriter &writer, const EncodeJob &job) {
    if (job.restartRows == 0) return;
    SegmentBytes restart;
    // The interval is counted in pixels, so 10 rows of 500 give 5000. The number holds for
    // interleaved and single-component scans alike, since every component is sampled 1 x 1. The
    // product must fit in 16 bits.
    restart.word(static_cast<uint32_t>(job.restartRows) * static_cast<uint32_t>(job.width));
    restart.write(writer, kDRI);
}

void writeScanHeader(EncoderBitWriter &writer, const EncodeJob &job, int32_t firstComponent,
                     int32_t componentCount, int32_t predictor, bool tablePerComponent) {
    SegmentBytes scan;
    scan.byte(componentCount);
    for (int32_t i = 0; i < componentCount; ++i) {
        scan.byte(firstComponent + i + 1);
        // With a table per component, component index 2 gives 0x20; otherwise all share table 0.
        scan.byte(tablePerComponent ? i << 4 : 0);  // table id in the high half
    }
    scan.byte(predictor);           // Ss: predictor selection value
    scan.byte(0);                   // Se
    scan.byte(job.pointTransform);  // Ah 0, Al the point transform
    scan.write(writer, kSOS);
}

void writeEncoderHeaders(EncoderBitWriter &writer, const EncodeJob &job,
                         const std::vector<EncoderHuffmanTable> &tables) {
    writeFileStart(writer, job);
    writeHuffmanTables(writer, tables);
    writeRestartInterval(writer, job);
    writeScanHeader(writer, job, 0, job.components, job.predictor, tables.size() != 1);
}

}  // namespace zirconv::lossless
