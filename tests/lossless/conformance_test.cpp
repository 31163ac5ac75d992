// Every case of the shared conformance data: files made by independent
// encoders and by devices must decode to exactly the expected bytes, and the
// malformed files must fail cleanly, with the text the manifest names.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "lossless_test_helpers.h"
#include "support/memory_stream.h"
#include "support/test_files.h"

using lossless_test::GuardedBuffer;
using zirconv_test::readFile;
using zirconv_test::testdataPath;

using lossless_test::readManifest;

namespace {

using Row = std::vector<std::string>;

// The manifest writes a newline of a hook text as the two characters \n.
std::string unescape(const std::string &text) {
    // A backslash that ends the text or stands before another character is kept as it is. The
    // length test comes first so that text[i + 1] stays inside the string.
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
            out += '\n';
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

// "text", or "text (remark)" where the remark begins "after" or "or": the
// texts the hook may be given, and the reference model's row count
// ("... (rows written N)"), -1 when it names none.
struct ExpectedFailure {
    // A match with one of these is enough; the last is the column's own text, which the failure
    // report quotes.
    std::vector<std::string> texts;
    int rowsWritten = -1;
};

// A hook column "X (or the bad Huffman code text)" gives two texts, the bad Huffman code message
// and then X, while "X (after Y)" gives X alone.
ExpectedFailure expectedFailure(const std::string &hookColumn, const std::string &modelColumn) {
    ExpectedFailure expected;
    std::string text = hookColumn;
    size_t remark = text.find(" (after ");
    if (remark == std::string::npos) remark = text.find(" (or ");
    if (remark != std::string::npos) {
        if (text.find("(or the bad Huffman code text)", remark) != std::string::npos) {
            expected.texts.push_back("Corrupt JPEG data: bad Huffman code");
        }
        // The remark index is that of the space before the bracket, so the cut leaves no trailing
        // blank to upset the exact comparison with the hook text.
        text.erase(remark);
    }
    expected.texts.push_back(unescape(text));
    size_t rows = modelColumn.find("(rows written ");
    // 14 is the length of "(rows written ", so the substring starts at the digits and std::stoi
    // stops at the closing bracket: "(rows written 37)" gives 37.
    if (rows != std::string::npos) expected.rowsWritten = std::stoi(modelColumn.substr(rows + 14));
    return expected;
}

void checkGoodCase(const Row &c) {
    const std::string &file = c.at(0);
    const int32_t width = std::stoi(c.at(1)), height = std::stoi(c.at(2));
    const int32_t bytesPerColumn = std::stoi(c.at(11));
    const std::vector<uint8_t> expected = readFile(testdataPath("lossless/good/" + c.at(10)));
    const int32_t rowBytes = width * bytesPerColumn;
    // A mismatch leaves only this function, so later cases still run. Without this check the row
    // ranges cut from the expected bytes below could run past their end.
    ASSERT_EQ(expected.size(), static_cast<size_t>(rowBytes) * height) << file << ": manifest size";

    GuardedBuffer buffer(rowBytes, height, /*padding=*/13);
    // The reports of the previous case would otherwise count towards this one.
    lossless_test::progressReports().clear();
    auto outcome = lossless_test::decodeBytes(readFile(testdataPath("lossless/good/" + file)),
                                              buffer, lossless_test::recordProgress);
    EXPECT_EQ(outcome.result, 1) << file << ": " << outcome.failureText;
    // Row k is bytes k * rowBytes up to (k + 1) * rowBytes of the expected file. The loop stops at
    // the first differing row, so a wholly wrong picture gives one failure and not one per row.
    for (int32_t k = 0; k < height; ++k) {
        std::vector<uint8_t> want(expected.begin() + static_cast<long>(k) * rowBytes,
                                  expected.begin() + static_cast<long>(k + 1) * rowBytes);
        if (buffer.rowBytesOf(k) != want) {
            ADD_FAILURE() << file << ": buffer row " << k << " differs";
            break;
        }
    }
    EXPECT_EQ(buffer.firstWriteOutsideRows(), -1) << file << ": write outside the rows";
    EXPECT_EQ(lossless_test::progressReports(), lossless_test::expectedProgress(height))
        << file << ": progress";
}

// The bad manifest has its own layout: bytes per column stand in column 3 here, not in 11 as for
// good files.
void checkBadCase(const Row &c) {
    const std::string &file = c.at(0);
    const int32_t width = std::stoi(c.at(1)), height = std::stoi(c.at(2));
    const int32_t bytesPerColumn = std::stoi(c.at(3));
    ExpectedFailure expected = expectedFailure(c.at(6), c.at(7));

    GuardedBuffer buffer(width * bytesPerColumn, height, /*padding=*/0);
    auto outcome =
        lossless_test::decodeBytes(readFile(testdataPath("lossless/bad/" + file)), buffer);
    EXPECT_EQ(outcome.result, 0) << file;
    EXPECT_EQ(buffer.firstWriteOutsideRows(), -1) << file << ": write outside the buffer";
    bool textMatches = false;
    for (const std::string &text : expected.texts)
        textMatches = textMatches || outcome.failureText == text;
    EXPECT_TRUE(textMatches) << file << ": hook text \"" << outcome.failureText << "\", expected \""
                             << expected.texts.back() << "\"";
    // A count of 0 is a real expectation, that the decode fails before any row is written, so only
    // the default -1 skips the check.
    if (expected.rowsWritten >= 0) {
        EXPECT_EQ(outcome.rowsWritten, expected.rowsWritten) << file << ": rows written";
    }
}

TEST(LosslessConformance, EveryManifestCase) {
    ASSERT_TRUE(zirconv_test::testdataAvailable()) << "no conformance data";
    std::vector<Row> good = readManifest("manifest.tsv");
    std::vector<Row> bad = readManifest("manifest_bad.tsv");
    // An empty manifest would give the loops below no case to run and let the test pass.
    ASSERT_FALSE(good.empty());
    ASSERT_FALSE(bad.empty());
    for (const Row &c : good) checkGoodCase(c);
    for (const Row &c : bad) checkBadCase(c);
}

}  // namespace
