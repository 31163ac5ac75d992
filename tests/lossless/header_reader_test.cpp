// The marker reader over small hand-made streams: what it accepts, what it
// refuses and with which text, and where a stream may end.
#include <gtest/gtest.h>

#include "jpeg_builder.h"
#include "lossless/decoder/frame_segments.h"
#include "lossless/decoder/huffman_segment.h"
#include "lossless/decoder/huffman_tables.h"
#include "lossless/decoder/marker_reader.h"
#include "lossless/decoder/scan_setup.h"
#include "lossless_test_helpers.h"

using namespace lossless_test;
using zirconv::lossless::readImageHeader;
using zirconv::lossless::readNextScan;

namespace {

// Accepted cases are checked by text as well, so this has to equal what hookTextOf returns when
// nothing was reported.
const char *kAccepted = "(no error)";

// SOI and the test table, ready for a frame header.
JpegBuilder start() {
    // Table 0 is the only Huffman table defined here, so cases built on this can name table 1 only
    // where the header alone is read.
    JpegBuilder b;
    b.soi().dht(0, testTableCounts(), testTableSymbols());
    return b;
}

// Adds an 8-bit frame of height 4 and width 5 with one component. The builder is taken by value,
// so nesting two calls gives a stream with two frame headers.
JpegBuilder withFrame(JpegBuilder b) {
    b.sof3(8, 4, 5);
    return b;
}

// Ends the stream right after the scan header: component 1, table 0, predictor 1. No entropy-coded
// data or EOI is needed, because these tests stop once readNextScan has returned.
Bytes scanOf(JpegBuilder b) {
    b.sos({{1, 0x00}}, 1, 0);
    return b.bytes();
}

// Keeps the first `keep` bytes. A `keep` above the size would pad with zeros instead of cutting,
// so callers must stay within the stream.
Bytes cut(Bytes bytes, size_t keep) {
    bytes.resize(keep);
    return bytes;
}

// One table-selector byte and 64 entries, the full payload of an 8-bit table. A reader that
// searched it would find FF C4 and take the following 10 10 as a segment length of 4112.
Bytes dqtWithMarkerBytesInside() {
    Bytes table(65, 0x10);
    table[0] = 0x00;  // 8-bit table 0
    table[10] = 0xFF;
    table[11] = 0xC4;  // read as a DHT marker if the segment were searched
    return table;
}

struct HeaderCase {
    const char *name;
    Bytes stream;
    const char *text;  // errorHook's text, or kAccepted
};

std::vector<HeaderCase> headerCases() {
    std::vector<HeaderCase> cases;
    auto add = [&](const char *name, Bytes bytes, const char *text) {
        cases.push_back({name, bytes, text});
    };
    // Complete accepted stream. The truncation cases below cut it at offsets counted from the end
    // of the frame header.
    Bytes good = scanOf(withFrame(start()));

    add("plain header", good, kAccepted);
    // The stream starts FF FF D8. Fill bytes are allowed before later markers, but SOI must be the
    // first two bytes.
    add(
        "fill byte before SOI",
        [&] {
            Bytes b{0xFF};
            b.insert(b.end(), good.begin(), good.end());
            return b;
        }(),
        "Not a JPEG file\n");
    add("empty stream", {}, "Not a JPEG file\n");
    add("stream of one byte", {0xFF}, "Not a JPEG file\n");
    add("SOI then SOS", scanOf(start()), "Unsupported SOF marker type 0xda");
    add("SOF2", scanOf(start().sof(0xC2, 8, 4, 5, {{1, 0x11}})),
        "Unsupported SOF marker type 0xc2");
    add("SOF0", scanOf(start().sof(0xC0, 8, 4, 5, {{1, 0x11}})), kAccepted);
    add("SOF1", scanOf(start().sof(0xC1, 8, 4, 5, {{1, 0x11}})), kAccepted);
    add("EOI as frame", start().eoi().bytes(), "Unsupported SOF marker type 0xd9");
    // Precisions 1, 2, 16 and 17 pin both ends of the accepted range, 2 to 16.
    add("P 1", scanOf(start().sof3(1, 4, 5)), "Unsupported JPEG data precision");
    add("P 2", scanOf(start().sof3(2, 4, 5)), kAccepted);
    add("P 16", scanOf(start().sof3(16, 4, 5)), kAccepted);
    add("P 17", scanOf(start().sof3(17, 4, 5)), "Unsupported JPEG data precision");
    // Lf should be 11 for one component and is 12 here. The expected text shows that the zero
    // height is reported ahead of the bad length.
    add("Y 0 with a wrong Lf", scanOf(start().sof(0xC3, 8, 0, 5, {{1, 0x11}}, 12)),
        "Empty JPEG image (DNL not supported)");
    add("X 0", scanOf(start().sof3(8, 4, 0)), "Empty JPEG image (DNL not supported)");
    // Lf is 8 + 3 * Nf, so three components need exactly 17.
    add("Nf 3 with Lf 17",
        scanOf(start().sof(0xC3, 8, 4, 5, {{1, 0x11}, {2, 0x11}, {3, 0x11}}, 17)), kAccepted);
    add("Nf 3 with Lf 18",
        scanOf(start().sof(0xC3, 8, 4, 5, {{1, 0x11}, {2, 0x11}, {3, 0x11}}, 18)),
        "Bogus SOF length");
    // The search has to pass over plain bytes, treat FF 00 as no marker, and accept the two extra
    // FF bytes ahead of the DHT's own FF.
    add("bytes, FF 00 and fill bytes between segments",
        scanOf(withFrame(JpegBuilder()
                             .soi()
                             .raw({0x12, 0x34, 0xFF, 0x00, 0x56, 0xFF, 0xFF})
                             .dht(0, testTableCounts(), testTableSymbols()))),
        kAccepted);
    // The payloads hold FF D9, FF C2 and FF DA. Looking for markers inside them would meet a false
    // EOI, SOF2 or SOS.
    add("APP0, APP1 and COM skipped",
        scanOf(withFrame(start()
                             .segment(0xE0, {'J', 'F', 'I', 'F', 0, 0xFF, 0xD9})
                             .segment(0xE1, {0xFF, 0xC2})
                             .segment(0xFE, {'h', 'i', 0xFF, 0xDA}))),
        kAccepted);
    // A segment length counts its own two bytes, so 2 means an empty payload. The next two cases
    // give lengths too small even for that, which must not turn into a negative or huge skip.
    add("COM of length 2", scanOf(withFrame(start().segment(0xFE, {}))), kAccepted);
    add("APP1 of length 1 skips nothing", scanOf(withFrame(start().segment(0xE1, {}, 1))),
        kAccepted);
    add("APP1 of length 0 skips nothing", scanOf(withFrame(start().segment(0xE1, {}, 0))),
        kAccepted);
    add("DQT skipped by its length",
        scanOf(withFrame(start().segment(0xDB, dqtWithMarkerBytesInside()))), kAccepted);
    add("RST3 among the headers", scanOf(withFrame(start().marker(0xD3))),
        "Warning: unexpected marker 0xd3");
    add("TEM among the headers", scanOf(withFrame(start().marker(0x01))),
        "Warning: unexpected marker 0x01");
    // The three payload bytes make Lr 5, while a DRI segment is always 4 long.
    add("DRI with Lr 5", scanOf(withFrame(start().segment(0xDD, {0, 1, 0}))),
        "Bogus length in DRI");
    add("DRI with Ri 0", scanOf(withFrame(start().dri(0))), kAccepted);
    add("second SOF3", scanOf(withFrame(withFrame(start()))), "Unexpected marker 0xc3");
    add("SOI where the scan is due", withFrame(start()).marker(0xD8).bytes(),
        "Unexpected marker 0xd8");
    // Ls is 6 + 2 * Ns, so 16 agrees with five components. The refusal is therefore about Ns
    // itself, as it is for Ns 0 with Ls 6 below.
    add("SOS with Ns 5, Ls 16",
        withFrame(start()).sos({{1, 0}, {1, 0}, {1, 0}, {1, 0}, {1, 0}}, 1, 0, 16).bytes(),
        "Bogus SOS length");
    add("SOS with Ns 0, Ls 6", withFrame(start()).sos({}, 1, 0, 6).bytes(), "Bogus SOS length");
    add("SOS with a wrong Ls", withFrame(start()).sos({{1, 0}}, 1, 0, 9).bytes(),
        "Bogus SOS length");
    add("scan names component 9",
        start().sof3(8, 4, 5, {{1, 0x11}, {2, 0x11}, {3, 0x11}}).sos({{9, 0}}, 1, 0).bytes(),
        "Invalid component number in SOS");

    // Streams that end at each place where the reader may meet the end.
    Bytes frame = withFrame(start()).bytes();
    // The last four bytes are Nf and the single component's three bytes, so the height and width
    // are still whole.
    Bytes headerBeforeNf = cut(frame, frame.size() - 4);
    add("ends in the frame header before Nf", headerBeforeNf,
        "Empty JPEG image (DNL not supported)");
    add("ends in the marker search after the frame", frame, "Premature end of JPEG file");
    // Keeps SOI and the DHT marker (4 bytes), the length (2), then the table selector and nine of
    // the sixteen counts.
    add("ends inside a DHT", cut(start().bytes(), 4 + 2 + 10), "Bogus DHT counts");
    // Three bytes past the frame are FF DD and the first half of the length.
    add("ends before the DRI length is complete",
        cut(withFrame(start()).dri(16).bytes(), frame.size() + 3), "Bogus length in DRI");
    // Four bytes past the frame are the SOS marker and Ls. The next case keeps one more, Ns, and
    // so ends before the first component identifier.
    add("ends before the scan's Ns", cut(good, frame.size() + 4), "Bogus SOS length");
    add("ends in the scan's component list", cut(good, frame.size() + 5),
        "Invalid component number in SOS");
    add("ends inside an APP segment",
        cut(withFrame(start()).segment(0xE0, Bytes(100, 1)).bytes(), frame.size() + 50),
        "Premature end of JPEG file");
    Bytes endless = JpegBuilder().soi().bytes();
    // The remainder by 255 runs from 0 to 254, so no 0xFF ever appears and the search must stop at
    // the end of the data.
    for (int i = 0; i < 100000; ++i) endless.push_back(static_cast<uint8_t>(i % 255));
    add("endless bytes without 0xFF", endless, "Premature end of JPEG file");
    return cases;
}

TEST(LosslessHeaderReader, AcceptsAndRefusesAsTheFormatRequires) {
    for (const HeaderCase &c : headerCases()) {
        ContextOver decoder(c.stream);
        std::string text = hookTextOf([&] {
            readImageHeader(*decoder);
            // A refused stream has to leave the callable before this comparison, since any case
            // that gets a result from readNextScan must get 1.
            EXPECT_EQ(readNextScan(*decoder), 1) << c.name;
        });
        EXPECT_EQ(text, c.text) << c.name;
    }
}

TEST(LosslessHeaderReader, StoresTheFieldsAsRead) {
    // The scan lists component 9 before 7, unlike the frame, so pointers into the frame's
    // components reveal the order. Identifiers starting at 7 keep an identifier from passing for
    // an index.
    Bytes stream = start()
                       .dri(250)
                       .sof3(12, 300, 70000 & 0xFFFF, {{7, 0x21}, {8, 0x11}, {9, 0x11}})
                       .sos({{9, 0x10}, {7, 0x00}}, 6, 0x03)
                       .bytes();
    ContextOver decoder(stream);
    readImageHeader(*decoder);
    ASSERT_EQ(readNextScan(*decoder), 1);
    const auto &info = decoder->info;
    EXPECT_EQ(info.precision, 12);
    EXPECT_EQ(info.height, 300);
    // The mask keeps the width within its 16-bit field: 70000 becomes 4464.
    EXPECT_EQ(info.width, 70000 & 0xFFFF);
    ASSERT_EQ(info.componentCount, 3);
    // Sampling byte 0x21 splits into horizontal 2 and vertical 1.
    EXPECT_EQ(info.components[0].horizontalSampling, 2);
    EXPECT_EQ(info.components[0].verticalSampling, 1);
    EXPECT_EQ(info.restartInterval, 250);
    EXPECT_EQ(info.scanComponentCount, 2);
    EXPECT_EQ(info.scanComponents[0], &info.components[2]);
    EXPECT_EQ(info.scanComponents[1], &info.components[0]);
    // Selector 0x10 carries the table number in its high four bits.
    EXPECT_EQ(info.components[2].tableId, 1);
    EXPECT_EQ(info.PSV, 6);
    EXPECT_EQ(info.pointTransform, 3);
}

TEST(LosslessHeaderReader, DuplicateComponentIdsSelectTheFirst) {
    Bytes stream = start().sof3(8, 4, 5, {{5, 0x11}, {5, 0x11}}).sos({{5, 0x00}}, 1, 0).bytes();
    ContextOver decoder(stream);
    readImageHeader(*decoder);
    ASSERT_EQ(readNextScan(*decoder), 1);
    // Compares addresses, because the two components have equal identifiers and sampling.
    EXPECT_EQ(decoder->info.scanComponents[0], &decoder->info.components[0]);
}

TEST(LosslessHeaderReader, EoiBeforeTheScanEndsWithoutText) {
    ContextOver decoder(withFrame(start()).eoi().bytes());
    readImageHeader(*decoder);
    EXPECT_EQ(readNextScan(*decoder), 0);
}

TEST(LosslessHeaderReader, LaterDriReplacesEarlierAndZeroMeansNone) {
    ContextOver decoder(scanOf(withFrame(start().dri(19)).dri(0)));
    readImageHeader(*decoder);
    ASSERT_EQ(readNextScan(*decoder), 1);
    EXPECT_EQ(decoder->info.restartInterval, 0);
}

TEST(LosslessHeaderReader, DqtIsNotSearchedForMarkers) {
    // A table redefinition hidden in the DQT must not be taken: table 0 keeps
    // its 17 symbols.
    ContextOver decoder(scanOf(withFrame(start().segment(0xDB, dqtWithMarkerBytesInside()))));
    readImageHeader(*decoder);
    ASSERT_EQ(readNextScan(*decoder), 1);
    // Three codes of length 5 belong to the test table, so this count changes if another
    // definition replaces it.
    EXPECT_EQ(decoder->info.huffmanTables[0]->BITS[5], 3);
}

TEST(LosslessHeaderReader, EndOfDataAfterTheImageCountsAsEoi) {
    // After the stray 00, the data ends on an FF with no marker code. With an image already
    // delivered this returns 0, where the same end before a scan is reported as premature.
    ContextOver decoder(JpegBuilder().raw({0x00, 0xFF}).bytes());
    EXPECT_EQ(readNextScan(*decoder, /*imageDelivered=*/true), 0);
}

TEST(LosslessHeaderReader, FrameHeaderEndingInItsComponentListIsRefusedBySampling) {
    // Lf P Y X Nf = 3, then only the first component: the missing identifiers
    // read as -1 and the missing sampling factors as 15.
    Bytes body = {0, 17, 8, 0, 4, 0, 5, 3, 1, 0x11, 0, 2};
    // The body starts at Lf, without a marker, because readSOF is called directly.
    ContextOver decoder(body);
    zirconv::lossless::readSOF(*decoder);
    auto &info = decoder->info;
    ASSERT_EQ(info.components.size(), 3u);
    EXPECT_EQ(info.components[1].id, 2);
    EXPECT_EQ(info.components[1].horizontalSampling, 15);
    EXPECT_EQ(info.components[2].id, -1);
    EXPECT_EQ(info.components[2].verticalSampling, 15);
    // No SOS has been read, so the scan is filled in by hand. It names only the intact first
    // component, which leaves the damaged ones outside the scan to cause the refusal.
    info.scanComponentCount = 1;
    info.scanComponents[0] = &info.components[0];
    EXPECT_EQ(hookTextOf([&] { zirconv::lossless::setUpRows(*decoder); }),
              "Error: Unknown Sampling factor(s)\n");
}

}  // namespace
