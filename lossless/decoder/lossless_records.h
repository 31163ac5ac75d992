// The lossless decoder's records: what the frame header, the scan header and
// the Huffman table segments say, and what the decoder derives from them.
//
// A lossless JPEG (T.81 lossless process, Huffman coded) codes every sample
// as the difference from a prediction made of its already decoded neighbours.
// The difference's magnitude category (0..16) is Huffman coded; the category
// number of further bits then give the difference itself. One frame holds
// up to 255 components; its first scan names 1 to 4 of them and, per
// component, the Huffman table of that component.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace zirconv::lossless {

// One component of the frame header, plus the table its scan selects.
struct LosslessComponent {
    int16_t id = 0;                  // Ci, 0..255 (-1 when the header ended early)
    int16_t horizontalSampling = 0;  // H as read, 0..15
    int16_t verticalSampling = 0;    // V as read, 0..15
    int16_t tableId = 0;             // Td of the scan header, 0..15 as read
};

// Bits that the combined difference look-up of a table is indexed by.
constexpr int kDifferenceLookupBits = 11;
constexpr int kDifferenceLookupEntries = 1 << kDifferenceLookupBits;

// One Huffman table (DHT) and the decoding arrays derived from it.
//
// Codes are canonical (T.81 Annex C): codes of one length are consecutive and
// every length continues from the last code of the length before, doubled.
// So a code of length L is valid when it is at most MAXCODE[L], and its symbol
// sits at HUFFVAL[VALPTR[L] + code - MINCODE[L]].
struct HuffmanTable {
    uint8_t BITS[17] = {};      // BITS[L]: number of codes of length L; BITS[0] is 0
    uint8_t HUFFVAL[256] = {};  // symbols by increasing code length
    uint16_t MINCODE[17] = {};  // first code of length L (where BITS[L] != 0)
    int32_t MAXCODE[18] = {};   // last code of length L, -1 if none; [17] ends every search
    int16_t VALPTR[17] = {};    // HUFFVAL index of the first symbol of length L
    // Indexed by the next 8 bits of data: length (1..8) of the code they
    // begin with, or 0 when no code of 8 bits or less starts there.
    int32_t lookaheadLength[256] = {};
    int32_t lookaheadSymbol[256] = {};
    // Indexed by the next kDifferenceLookupBits bits: when a whole code fits,
    // with the sign of its extra bits, what turns the next bits into the
    // difference (see huffman_tables.h for the packing), so that most
    // samples cost one look-up.
    uint32_t differenceLookup[kDifferenceLookupEntries] = {};
    // The offset of each entry the look-up decodes on its own, apart: a
    // loop that adds it from memory takes one step less a sample than one
    // that shifts it out of the entry.
    int32_t differenceOffset[kDifferenceLookupEntries] = {};
};

// Everything the headers say about the image, and the progress of the decode.
struct LosslessImageInfo {
    int32_t width = 0;                          // X, samples per line
    int32_t height = 0;                         // Y, lines
    int32_t precision = 0;                      // P, 2..16 bits
    std::vector<LosslessComponent> components;  // frame header order
    int16_t componentCount = 0;                 // Nf
    int32_t frameMarker = 0;                    // code of the SOFn marker
    // Scan header order; each points into `components`, which never changes
    // size once the frame header has been read.
    LosslessComponent *scanComponents[4] = {};
    int16_t scanComponentCount = 0;                  // Ns, 1..4
    int16_t mcuOrder[4] = {};                        // scan position of each MCU position
    std::unique_ptr<HuffmanTable> huffmanTables[4];  // by table id; null: undefined
    int32_t PSV = 0;                                 // predictor selection value (Ss)
    int32_t pointTransform = 0;                      // Pt (Al), 0..15
    int32_t restartInterval = 0;                     // Ri in MCUs; 0: no restart markers
    int32_t restartRows = 0;       // restart interval in whole rows; 0: none looked for
    int32_t restartRowsLeft = 0;   // rows before the next restart marker is due
    int16_t nextRestartIndex = 0;  // n of the RSTn marker expected next
    // Frame component index of each scan position.
    int16_t scanFrameIndex[4] = {};
    // Frame components whose samples earlier scans of the frame delivered.
    std::vector<bool> componentDecoded;

    int32_t rowsWritten = 0;  // rows of the current scan delivered
};

}  // namespace zirconv::lossless
