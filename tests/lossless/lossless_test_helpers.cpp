/*
 * Turns test inputs into the objects that the lossless decoder works on, and its results into
 * plain values that a test can compare. Decoding goes from a byte vector through a memory stream
 * into a canary-guarded buffer, while progress gathers in a per-thread list. Hand-made and random
 * Huffman tables share one build step.
 */
#include "lossless_test_helpers.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "lossless/decoder/error_hook.h"
#include "lossless/decoder/huffman_tables.h"
#include "support/test_files.h"

namespace lossless_test {

// A file that cannot be opened gives no rows. An empty column between tabs is kept, but one after
// a line's last tab is dropped.
std::vector<std::vector<std::string>> readManifest(const std::string &name) {
    std::ifstream in(zirconv_test::testdataPath("lossless/" + name));
    std::vector<std::vector<std::string>> rows;
    std::string line;
    std::getline(in, line);  // column names
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        std::vector<std::string> columns;
        std::stringstream fields(line);
        std::string field;
        while (std::getline(fields, field, '\t')) columns.push_back(field);
        rows.push_back(columns);
    }
    return rows;
}

// Nothing here empties the list, so reports from successive decodes on one thread add up until the
// caller clears it.
std::vector<int32_t> &progressReports() {
    thread_local std::vector<int32_t> reports;
    return reports;
}

void recordProgress(int32_t percent) {
    progressReports().push_back(percent);
}

std::vector<int32_t> expectedProgress(int32_t height) {
    std::vector<int32_t> expected{0};
    // Height 3 gives 0, 33, 66; the list never reaches 100.
    for (int32_t r = 1; r < height; ++r)
        expected.push_back(static_cast<int32_t>(int64_t{100} * r / height));
    return expected;
}

zirconv::lossless::LosslessImportOutcome decodeBytes(const std::vector<uint8_t> &jpeg,
                                                     GuardedBuffer &buffer,
                                                     ProgressCallback progress) {
    zirconv_test::MemoryStream stream(jpeg);
    return zirconv::lossless::decodeLosslessJpeg(&stream, buffer.pixels(), buffer.stride, progress);
}

ContextOver::ContextOver(std::vector<uint8_t> bytes)
    : stream(std::move(bytes)), ctx(std::make_unique<zirconv::lossless::DecoderContext>()) {
    // The context points at this object's own stream member, so it must not outlive or be moved
    // away from it.
    ctx->stream = &stream;
}

std::string hookTextOf(const std::function<void()> &step) {
    try {
        step();
    } catch (const zirconv::Failure &error) {
        return error.what();
    }
    return "(no error)";
}

zirconv::lossless::HuffmanTable builtTable(const std::vector<int> &counts,
                                           const std::vector<uint8_t> &symbols) {
    zirconv::lossless::HuffmanTable table;
    // BITS is indexed by code length from 1, so counts {0, 2} sets BITS[2] to 2.
    for (size_t L = 1; L <= counts.size(); ++L) table.BITS[L] = static_cast<uint8_t>(counts[L - 1]);
    for (size_t i = 0; i < symbols.size(); ++i) table.HUFFVAL[i] = symbols[i];
    zirconv::lossless::buildDecodingTables(table);
    return table;
}

zirconv::lossless::HuffmanTable randomTable(std::mt19937 &random, uint32_t maxTake) {
    std::vector<int> counts(16, 0);
    uint32_t room = 1;
    int total = 0;
    for (int L = 1; L <= 16; ++L) {
        room *= 2;
        // Taking at most room - 1 leaves a code free to extend: at length 1 room is 2, so one code
        // at most is taken and length 2 again has 2. maxTake must not be 0.
        uint32_t take = std::min<uint32_t>(room - 1, static_cast<uint32_t>(random() % maxTake));
        // Caps the table at 17 symbols in total.
        take = std::min<uint32_t>(take, static_cast<uint32_t>(17 - total));
        counts[L - 1] = static_cast<int>(take);
        room -= take;
        total += static_cast<int>(take);
    }
    std::vector<uint8_t> symbols;
    for (int i = 0; i < total; ++i) symbols.push_back(static_cast<uint8_t>(random() % 17));
    return builtTable(counts, symbols);
}

}  // namespace lossless_test
