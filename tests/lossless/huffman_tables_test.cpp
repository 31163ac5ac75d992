// The DHT reader, the derived decoding arrays and the scan set-up.
#include "lossless/decoder/huffman_tables.h"

#include <gtest/gtest.h>

#include <random>

#include "jpeg_builder.h"
#include "lossless/decoder/entropy_decoder.h"
#include "lossless/decoder/frame_segments.h"
#include "lossless/decoder/huffman_segment.h"
#include "lossless/decoder/marker_reader.h"
#include "lossless/decoder/scan_setup.h"
#include "lossless_test_helpers.h"

using namespace lossless_test;
using zirconv::lossless::BitReader;
using zirconv::lossless::buildDecodingTables;
using zirconv::lossless::HuffmanTable;
using zirconv::lossless::prepareScan;
using zirconv::lossless::readDHT;

namespace {

// A DHT segment's bytes after its marker.
Bytes dhtBody(const Bytes &tables, int length = -1) {
    Bytes body;
    // The length field counts its own two bytes, so an empty table list gives 2. A length of zero
    // or more replaces the computed one.
    int lh = length >= 0 ? length : static_cast<int>(tables.size()) + 2;
    body.push_back(static_cast<uint8_t>(lh >> 8));
    body.push_back(static_cast<uint8_t>(lh));
    body.insert(body.end(), tables.begin(), tables.end());
    return body;
}

// The count is exclusive and the values wrap after 16, so each symbol stays a difference category
// from 0 to 16.
Bytes symbolsUpTo(int count) {
    Bytes symbols;
    for (int i = 0; i < count; ++i) symbols.push_back(static_cast<uint8_t>(i % 17));
    return symbols;
}

TEST(LosslessReadDHT, EmptySegmentDefinesNothing) {
    ContextOver decoder(dhtBody({}));
    readDHT(*decoder);
    for (const auto &table : decoder->info.huffmanTables) EXPECT_EQ(table, nullptr);
    EXPECT_EQ(decoder->inputPos, 4);  // nothing read past the length
}

TEST(LosslessReadDHT, TwoTablesInOneSegment) {
    // Ten 3-bit codes follow two 2-bit codes, though only four would fit. The test therefore
    // relies on readDHT storing counts without judging the code space; that refusal is tested on
    // buildDecodingTables.
    Bytes tables = JpegBuilder::tableDefinition(0, {0, 2, 10}, symbolsUpTo(12));
    Bytes second = JpegBuilder::tableDefinition(1, {1, 1, 8}, {9, 8, 7, 6, 5, 4, 3, 2, 1, 0});
    tables.insert(tables.end(), second.begin(), second.end());
    // Each definition is one index byte, 16 counts and its symbols: 17 + 12 and 17 + 10 make 56,
    // plus the two length bytes.
    ASSERT_EQ(tables.size() + 2, 58u);
    ContextOver decoder(dhtBody(tables));
    readDHT(*decoder);
    ASSERT_NE(decoder->info.huffmanTables[0], nullptr);
    ASSERT_NE(decoder->info.huffmanTables[1], nullptr);
    EXPECT_EQ(decoder->info.huffmanTables[0]->BITS[3], 10);
    EXPECT_EQ(decoder->info.huffmanTables[1]->BITS[1], 1);
    // Table 0 holds 0 at entry 0 and 9 at entry 9. The reversed symbols here show that the second
    // table was read from its own bytes.
    EXPECT_EQ(decoder->info.huffmanTables[1]->HUFFVAL[0], 9);
    EXPECT_EQ(decoder->info.huffmanTables[1]->HUFFVAL[9], 0);
}

TEST(LosslessReadDHT, CountsUpTo256AreAccepted) {
    // A count is a single byte and stops at 255, so a total of 256 has to be spread over two code
    // lengths.
    std::vector<int> counts(16, 0);
    counts[8] = 255;  // 255 codes of length 9 and one of length 16
    counts[15] = 1;
    ContextOver fits(dhtBody(JpegBuilder::tableDefinition(2, counts, Bytes(256, 3))));
    readDHT(*fits);
    ASSERT_NE(fits->info.huffmanTables[2], nullptr);
    EXPECT_EQ(fits->info.huffmanTables[2]->BITS[16], 1);

    counts[15] = 2;
    // All 257 symbols are supplied, so the segment is complete and only the total can be at fault.
    ContextOver tooMany(dhtBody(JpegBuilder::tableDefinition(2, counts, Bytes(257, 3))));
    EXPECT_EQ(hookTextOf([&] { readDHT(*tooMany); }), "Bogus DHT counts");
}

// The class 1 byte 0x10 has a message of its own. Other refused bytes are reported whole and in
// decimal, so 0x20 appears as 32.
TEST(LosslessReadDHT, IndexBytesOtherThanZeroToThreeAreRefused) {
    struct Case {
        int index;
        const char *text;
    } cases[] = {
        {0x10, "Huffman table for lossless JPEG is not defined.\n"},
        {0x04, "Bogus DHT index 4"},
        {0x20, "Bogus DHT index 32"},
        {0x03, "(no error)"},
    };
    for (const Case &c : cases) {
        // A new context for each case keeps a table or error from one index out of the next.
        ContextOver decoder(dhtBody(JpegBuilder::tableDefinition(c.index, {1}, {0})));
        EXPECT_EQ(hookTextOf([&] { readDHT(*decoder); }), c.text) << c.index;
    }
}

TEST(LosslessReadDHT, CountsAreCheckedBeforeTheClass) {
    // Both the index byte and the counts are bad here: 16 lengths of 17 codes make 272, above 256.
    // The reported text shows which check comes first.
    ContextOver decoder(
        dhtBody(JpegBuilder::tableDefinition(0x10, std::vector<int>(16, 17), Bytes(272, 0))));
    EXPECT_EQ(hookTextOf([&] { readDHT(*decoder); }), "Bogus DHT counts");
}

TEST(LosslessReadDHT, RedefinitionReusesTheRecord) {
    Bytes stream = dhtBody(JpegBuilder::tableDefinition(0, {2}, {4, 5}));
    Bytes again = dhtBody(JpegBuilder::tableDefinition(0, {0, 1}, {7}));
    // Two complete segment bodies lie back to back, each with its own length. The first readDHT
    // call must stop exactly at the second length for the next call to work.
    stream.insert(stream.end(), again.begin(), again.end());
    ContextOver decoder(stream);
    readDHT(*decoder);
    const HuffmanTable *record = decoder->info.huffmanTables[0].get();
    readDHT(*decoder);
    EXPECT_EQ(decoder->info.huffmanTables[0].get(), record);
    // The first definition had two 1-bit codes, so a zero here shows that old counts are
    // overwritten and not merged.
    EXPECT_EQ(record->BITS[1], 0);
    EXPECT_EQ(record->BITS[2], 1);
    EXPECT_EQ(record->HUFFVAL[0], 7);
}

// The counts start at length 1 while BITS is indexed by the length itself. Lengths that are not
// listed keep their default, and there may be more symbols than codes.
HuffmanTable tableWith(const std::vector<int> &counts, const Bytes &symbols) {
    HuffmanTable table;
    for (size_t L = 1; L <= counts.size(); ++L) table.BITS[L] = static_cast<uint8_t>(counts[L - 1]);
    for (size_t i = 0; i < symbols.size(); ++i) table.HUFFVAL[i] = symbols[i];
    return table;
}

// The counts give the codes 00, 01, 10 and 110, in symbol order.
TEST(LosslessBuildDecodingTables, WorkedExample) {
    HuffmanTable table = tableWith({0, 3, 1}, {0, 1, 2, 3});
    buildDecodingTables(table);
    EXPECT_EQ(table.MINCODE[2], 0);
    EXPECT_EQ(table.MAXCODE[2], 2);
    EXPECT_EQ(table.VALPTR[2], 0);
    // After the last 2-bit code, 10, the next value is 3; doubled for the longer length it becomes
    // 6. VALPTR is 3 because three symbols belong to shorter codes.
    EXPECT_EQ(table.MINCODE[3], 6);
    EXPECT_EQ(table.MAXCODE[3], 6);
    EXPECT_EQ(table.VALPTR[3], 3);
    // No code is as small as -1, so a length without codes can never match.
    EXPECT_EQ(table.MAXCODE[1], -1);
    for (int L = 4; L <= 16; ++L) EXPECT_EQ(table.MAXCODE[L], -1) << L;
    // The entry past the longest length is larger than any 17-bit value, so a search for a code
    // not above MAXCODE ends there at the latest.
    EXPECT_EQ(table.MAXCODE[17], 0xFFFFF);
    for (int peek = 0; peek < 256; ++peek) {
        // A peek byte holds the next eight bits, code first. Each 2-bit code covers 64 values, 110
        // covers 0xC0 to 0xDF, and bytes starting with 111 match no code and get length 0.
        int length = peek < 0xC0 ? 2 : peek < 0xE0 ? 3 : 0;
        EXPECT_EQ(table.lookaheadLength[peek], length) << peek;
        if (length != 0) {
            int symbol = peek < 0x40 ? 0 : peek < 0x80 ? 1 : peek < 0xC0 ? 2 : 3;
            EXPECT_EQ(table.lookaheadSymbol[peek], symbol) << peek;
        }
    }
}

TEST(LosslessBuildDecodingTables, AllZeroCountsGiveNoCodes) {
    HuffmanTable table;
    buildDecodingTables(table);
    for (int L = 1; L <= 16; ++L) EXPECT_EQ(table.MAXCODE[L], -1);
    for (int peek = 0; peek < 256; ++peek) EXPECT_EQ(table.lookaheadLength[peek], 0);
    // Four ordinary bytes are available, so the error must come from the missing codes and not
    // from missing input.
    ContextOver decoder({0x12, 0x34, 0x56, 0x78});
    BitReader bits;
    EXPECT_EQ(hookTextOf([&] { zirconv::lossless::decodeCategory(*decoder, bits, table); }),
              "Corrupt JPEG data: bad Huffman code");
}

TEST(LosslessBuildDecodingTables, OverfullTablesAreRefused) {
    // A code of L bits takes 1/2^L of the space, so five 2-bit codes need 5/4 of it. In the third
    // list, seven single codes leave one 7-bit prefix, which has room for two 8-bit codes, not
    // three.
    const std::vector<std::vector<int>> overfull = {
        {3},                                                 // three codes of one bit
        {0, 5},                                              // five of two bits
        {1, 1, 1, 1, 1, 1, 1, 3},                            // one 8-bit code too many
        {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255},  // fits...
    };
    for (size_t i = 0; i + 1 < overfull.size(); ++i) {
        HuffmanTable table = tableWith(overfull[i], Bytes(256, 1));
        EXPECT_EQ(hookTextOf([&] { buildDecodingTables(table); }), "Bogus Huffman table definition")
            << i;
    }
    // 2 + 255 codes: 2 one-bit codes fill the space, nothing is left for 16 bits.
    HuffmanTable full = tableWith({2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, Bytes(256, 1));
    EXPECT_EQ(hookTextOf([&] { buildDecodingTables(full); }), "Bogus Huffman table definition");
    // Exactly full is fine: two one-bit codes.
    HuffmanTable exact = tableWith({2}, {5, 6});
    // The second code is a lone 1, so a code made only of one bits is accepted.
    EXPECT_EQ(hookTextOf([&] { buildDecodingTables(exact); }), "(no error)");
}

// Canonical codes of a table, by the rule of code generation: (length, code).
std::vector<std::pair<int, uint32_t>> codesOf(const HuffmanTable &table) {
    // Codes are listed in the order of HUFFVAL, so entry p belongs to symbol HUFFVAL[p].
    std::vector<std::pair<int, uint32_t>> codes;
    uint32_t code = 0;
    for (int L = 1; L <= 16; ++L) {
        for (int i = 0; i < table.BITS[L]; ++i) codes.push_back({L, code++});
        // The shift is needed for empty lengths too, or later codes would come out too short in
        // value.
        code <<= 1;
    }
    return codes;
}

// Random counts that never over-fill the code space.
HuffmanTable randomValidTable(std::mt19937 &random) {
    HuffmanTable table;
    uint32_t room = 1;  // free codes at the current length
    int total = 0;
    for (int L = 1; L <= 16; ++L) {
        // Every unused prefix splits into two when the code grows by one bit.
        room *= 2;
        // Without the last limit, 16 lengths of up to 40 codes could pass the 256 entries filled
        // below. It also keeps 256 - total from going negative.
        uint32_t most = std::min<uint32_t>({room, 40u, static_cast<uint32_t>(256 - total)});
        uint32_t count = std::uniform_int_distribution<uint32_t>(0, most)(random);
        // Taking all the room would force every longer count to zero. Below length 8 the room is
        // at least 2 here, so the decrement cannot wrap.
        if (L < 8 && count == room) --count;  // keep room for longer codes
        table.BITS[L] = static_cast<uint8_t>(count);
        room -= count;
        total += static_cast<int>(count);
    }
    for (int i = 0; i < 256; ++i) table.HUFFVAL[i] = static_cast<uint8_t>(random() % 17);
    return table;
}

TEST(LosslessBuildDecodingTables, EveryCodeOfRandomTablesDecodesToItsSymbol) {
    // The fixed seed gives the same tables on each run, so a reported round and code can be
    // reproduced.
    std::mt19937 random(1234);
    for (int round = 0; round < 300; ++round) {
        HuffmanTable table = randomValidTable(random);
        buildDecodingTables(table);
        auto codes = codesOf(table);
        for (size_t p = 0; p < codes.size(); ++p) {
            auto [length, code] = codes[p];
            // The code, a one bit that shows where the decoder stopped, then
            // zero bits; 0xFF bytes stuffed.
            uint64_t stream = ((static_cast<uint64_t>(code) << 1) | 1) << (63 - length);
            // For the code 110 the value is 13 shifted left by 60, so the first byte is 0xD0 and
            // the other seven are zero.
            Bytes bytes;
            for (int i = 0; i < 8; ++i) {
                bytes.push_back(static_cast<uint8_t>(stream >> (56 - 8 * i)));
                if (bytes.back() == 0xFF) bytes.push_back(0x00);
            }
            ContextOver decoder(bytes);
            BitReader bits;
            int symbol = zirconv::lossless::decodeCategory(*decoder, bits, table);
            ASSERT_EQ(symbol, table.HUFFVAL[p]) << "round " << round << " code " << p;
            // Symbols can repeat within a table, so a right symbol does not prove the right code.
            // The marker bit must now be on top; taking one bit too many or too few would move it.
            ASSERT_EQ(bits.bitBuffer, uint64_t{1} << 63)
                << "round " << round << " code " << p << ": bits taken";
        }
    }
}

// prepareScan over the headers of `stream`.
std::string prepareScanText(const Bytes &stream,
                            zirconv::lossless::LosslessImageInfo *out = nullptr) {
    ContextOver decoder(stream);
    // The text comes from whichever of the four steps fails first, so a stream meant for
    // prepareScan must pass the three before it.
    std::string text = hookTextOf([&] {
        zirconv::lossless::readImageHeader(*decoder);
        zirconv::lossless::readNextScan(*decoder);
        zirconv::lossless::setUpRows(*decoder);
        prepareScan(*decoder);
    });
    // The two fields are copied even after an error, when they carry no result. The rest of the
    // caller's record is left alone.
    if (out != nullptr) {
        out->restartRows = decoder->info.restartRows;
        out->restartRowsLeft = decoder->info.restartRowsLeft;
    }
    return text;
}

TEST(LosslessPrepareScan, UndefinedTablesAreRefused) {
    auto stream = [](int tableByte) {
        return JpegBuilder()
            .soi()
            .sof3(8, 2, 2)
            .dht(0, {1}, {0})
            .dht(1, {1}, {0})
            .sos({{1, tableByte}}, 1, 0)
            .bytes();
    };
    // The high nibble picks the table: 1 is defined, 2 is a valid index without a table, and 5
    // lies beyond the indexes a DHT may define.
    EXPECT_EQ(prepareScanText(stream(0x10)), "(no error)");
    EXPECT_EQ(prepareScanText(stream(0x20)), "Error: Use of undefined Huffman table\n");
    EXPECT_EQ(prepareScanText(stream(0x50)), "Error: Use of undefined Huffman table\n");
}

TEST(LosslessPrepareScan, SamplingIsCheckedBeforeTheTables) {
    // Bad sampling and an undefined table: the row set-up runs first. (In a
    // one-component frame every sampling reads as 1x1, so two components.)
    Bytes stream = JpegBuilder()
                       .soi()
                       .sof3(8, 2, 2, {{1, 0x12}, {2, 0x11}})
                       .sos({{1, 0x20}}, 1, 0)
                       .raw({0x00, 0xFF, 0xD9})
                       .bytes();
    GuardedBuffer buffer(2, 2);
    // This runs the whole decoder instead of prepareScanText, so the order under test is the
    // decoder's own.
    EXPECT_EQ(decodeBytes(stream, buffer).failureText, "Error: Unknown Sampling factor(s)\n");
}

TEST(LosslessPrepareScan, RestartIntervalInWholeRows) {
    // Four rows. A restart must fall between rows; an interval at least as
    // long as the image never restarts.
    const std::string notWhole = "Error: Restart interval is not a whole number of rows\n";
    // The expected rows are the interval divided by the MCUs per row. At 4:2:2 a width of 101 has
    // 51 MCUs, so 102 gives 2 while 101 leaves a remainder. For 450 the result is 4, rounded down,
    // as the image has ended by then.
    struct Case {
        int interval, width, sampling, components, rows;
        std::string text;
    } cases[] = {
        {200, 100, 0x11, 1, 2, "(no error)"},
        {250, 100, 0x11, 1, 0, notWhole},      // the first restart inside row 2
        {99, 100, 0x11, 1, 0, notWhole},       // shorter than a row
        {399, 100, 0x11, 1, 0, notWhole},      // inside the last row
        {450, 100, 0x11, 1, 4, "(no error)"},  // longer than the image: no restart
        {100, 100, 0x21, 1, 1, "(no error)"},  // one component with H = 2 is not interleaved
        {51, 101, 0x21, 3, 1, "(no error)"},   // 4:2:2: ceil(101 / 2) MCUs per row
        {102, 101, 0x21, 3, 2, "(no error)"},
        {101, 101, 0x21, 3, 0, notWhole},  // a whole row of columns is half a row of MCUs too many
        {0, 100, 0x11, 1, 0, "(no error)"},
    };
    for (const Case &c : cases) {
        JpegBuilder b;
        // The table and the interval come before the frame header, so they must survive the
        // reading of that header.
        b.soi().dht(0, testTableCounts(), testTableSymbols()).dri(c.interval);
        if (c.components == 1) {
            b.sof3(8, 4, c.width, {{1, c.sampling}}).sos({{1, 0}}, 1, 0);
        } else {
            b.sof3(8, 4, c.width, {{1, c.sampling}, {2, 0x11}, {3, 0x11}})
                .sos({{1, 0}, {2, 0}, {3, 0}}, 1, 0);
        }
        zirconv::lossless::LosslessImageInfo info;
        ASSERT_EQ(prepareScanText(b.bytes(), &info), c.text) << c.interval << " / " << c.width;
        if (c.text != "(no error)") continue;
        EXPECT_EQ(info.restartRows, c.rows) << c.interval << " / " << c.width;
        // No row has been decoded yet, so the countdown still holds the full interval.
        EXPECT_EQ(info.restartRowsLeft, c.rows);
    }
}

}  // namespace
