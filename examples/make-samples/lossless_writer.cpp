/*
 * Turns a picture into a complete lossless JPEG stream in memory, in two passes over one list of
 * prediction differences. The first pass counts the difference categories and builds a Huffman
 * table from the counts; the second writes each difference as its category's code and any extra
 * bits. The headers go into the output vector first and the bit writer appends to that same
 * vector, so the order of calls is the order of bytes. Arguments out of range throw before any
 * work is done.
 */
#include "lossless_writer.h"

#include <array>
#include <stdexcept>

namespace samples {

namespace {

constexpr int categoryCount = 17; // difference categories 0..16

// Difference category: how many bits the magnitude needs. A difference of
// -32768 (32768 modulo 2^16) is category 16 and carries no extra bits.
int categoryOf(int difference) {
    int magnitude = difference < 0 ? -difference : difference;
    int bits = 0;
    while (magnitude) {
        ++bits;
        magnitude >>= 1;
    }
    return bits;
}

// ra is the left neighbour, rb the one above and rc the one above left. The halving rounds down,
// also below zero: with ra 10, rb 4 and rc 7, predictor 5 gives 10 + (-3 >> 1) = 8. Predictor 7
// takes the default branch.
int predict(int predictor, int ra, int rb, int rc) {
    switch (predictor) {
        case 1: return ra;
        case 2: return rb;
        case 3: return rc;
        case 4: return ra + rb - rc;
        case 5: return ra + ((rb - rc) >> 1);
        case 6: return rb + ((ra - rc) >> 1);
        default: return (ra + rb) >> 1;
    }
}

// Every difference of the image in coding order, reduced modulo 2^16 to the
// signed range.
std::vector<int> differences(const LosslessPicture &pic, int predictor) {
    std::vector<int> out;
    out.reserve(pic.samples.size());
    const int n = pic.components;
    auto at = [&](int x, int y, int c) { return int(pic.samples[(size_t(y) * pic.width + x) * n + c]); };
    for (int y = 0; y < pic.height; ++y) {
        for (int x = 0; x < pic.width; ++x) {
            for (int c = 0; c < n; ++c) {
                int prediction;
                if (x == 0 && y == 0) {
                    // No neighbour exists yet, so the prediction is half the range, 128 at 8 bits.
                    prediction = 1 << (pic.precision - 1);
                } else if (y == 0) {
                    // The first row has nothing above it and the first column nothing to its left,
                    // so both ignore the chosen predictor.
                    prediction = at(x - 1, y, c);
                } else if (x == 0) {
                    prediction = at(x, y - 1, c);
                } else {
                    prediction = predict(predictor, at(x - 1, y, c), at(x, y - 1, c),
                                         at(x - 1, y - 1, c));
                }
                // A decoder adds modulo 2^16, so the wrapped difference still restores the sample:
                // 0 predicted as 65535 gives -65535, which becomes 1, and 65535 + 1 wraps to 0.
                int d = (at(x, y, c) - prediction) & 0xFFFF;
                out.push_back(d >= 0x8000 ? d - 0x10000 : d);
            }
        }
    }
    return out;
}

struct HuffmanSpec {
    std::array<uint8_t, 17> bits{}; // bits[l]: codes of length l, 1..16
    std::vector<uint8_t> values;    // symbols by increasing code length
    std::array<uint16_t, categoryCount> code{};
    std::array<uint8_t, categoryCount> length{};
};

// Code lengths from symbol counts, limited to 16 bits, with no code made of
// ones only (the procedure of T.81 Annex K.2).
HuffmanSpec buildTable(const std::array<long, categoryCount> &counts) {
    constexpr int reserved = categoryCount; // keeps the all-ones code unused
    std::array<long, categoryCount + 1> freq{};
    std::array<int, categoryCount + 1> codeSize{};
    // Chains the symbols of one merged subtree, -1 ending the chain, so that a merge can lengthen
    // all their codes.
    std::array<int, categoryCount + 1> others;
    others.fill(-1);
    for (int s = 0; s < categoryCount; ++s) freq[s] = counts[s];
    freq[reserved] = 1;
    for (;;) {
        // v1 is the rarest live entry and v2 the next. Ties go to the higher index, so the
        // reserved symbol, with count 1, is merged first and ends up among the longest codes.
        int v1 = -1, v2 = -1;
        for (int s = 0; s <= reserved; ++s)
            if (freq[s] > 0 && (v1 < 0 || freq[s] <= freq[v1])) v1 = s;
        for (int s = 0; s <= reserved; ++s)
            if (s != v1 && freq[s] > 0 && (v2 < 0 || freq[s] <= freq[v2])) v2 = s;
        if (v2 < 0) break;
        freq[v1] += freq[v2];
        freq[v2] = 0;
        // All symbols under v1 move one level down, then v2's chain is hooked onto the end and
        // moves down too.
        for (++codeSize[v1]; others[v1] >= 0; ++codeSize[v1]) v1 = others[v1];
        others[v1] = v2;
        for (++codeSize[v2]; others[v2] >= 0; ++codeSize[v2]) v2 = others[v2];
    }
    std::array<int, 40> bits{};
    for (int s = 0; s <= reserved; ++s)
        if (codeSize[s]) ++bits[codeSize[s]];
    for (int i = 39; i > 16; --i) {
        while (bits[i] > 0) {
            int j = i - 2;
            while (bits[j] == 0) --j;
            // Two codes of length i leave: one takes their shared prefix at i - 1, the other pairs
            // with a code of length j, both now j + 1 long. The number of codes stays the same and
            // the code space stays exactly full.
            bits[i] -= 2;
            bits[i - 1] += 1;
            bits[j + 1] += 2;
            bits[j] -= 1;
        }
    }
    int longest = 16;
    while (bits[longest] == 0) --longest;
    --bits[longest]; // drop the reserved symbol's code

    HuffmanSpec spec;
    for (int l = 1; l <= 16; ++l) spec.bits[l] = static_cast<uint8_t>(bits[l]);
    // Symbols ordered by their unlimited code length, shortest first, then
    // handed the limited lengths in that order.
    for (int size = 1; size < 40; ++size)
        for (int s = 0; s < categoryCount; ++s)
            if (codeSize[s] == size) spec.values.push_back(static_cast<uint8_t>(s));
    // Codes count up within a length and gain a zero bit for the next: lengths 1, 2 and 3 give 0,
    // 10 and 110.
    uint16_t code = 0;
    size_t k = 0;
    for (int l = 1; l <= 16; ++l) {
        for (int i = 0; i < bits[l]; ++i, ++k) {
            spec.code[spec.values[k]] = code++;
            spec.length[spec.values[k]] = static_cast<uint8_t>(l);
        }
        code <<= 1;
    }
    return spec;
}

class BitWriter {
public:
    explicit BitWriter(std::vector<uint8_t> &out) : out_(out) {}
    void put(uint32_t value, int count) {
        for (int i = count - 1; i >= 0; --i) {
            acc_ = static_cast<uint8_t>(acc_ << 1 | ((value >> i) & 1));
            if (++filled_ == 8) emit();
        }
    }
    void finish() {
        while (filled_ != 0) put(1, 1); // pad with ones
    }

private:
    void emit() {
        out_.push_back(acc_);
        if (acc_ == 0xFF) out_.push_back(0x00); // byte stuffing
        acc_ = 0;
        filled_ = 0;
    }
    std::vector<uint8_t> &out_;
    uint8_t acc_ = 0;
    int filled_ = 0;
};

void put16(std::vector<uint8_t> &out, int v) {
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

void marker(std::vector<uint8_t> &out, uint8_t code) {
    out.push_back(0xFF);
    out.push_back(code);
}

} // namespace

std::vector<uint8_t> writeLosslessJpeg(const LosslessPicture &pic, int predictor,
                                       const std::string &comment) {
    // The frame header stores width and height in 16 bits. The lower bounds also guarantee at
    // least one difference to build the table from.
    if (pic.components < 1 || pic.components > 4 || pic.precision < 2 || pic.precision > 16 ||
        predictor < 1 || predictor > 7 || pic.width < 1 || pic.width > 65535 || pic.height < 1 ||
        pic.height > 65535 ||
        pic.samples.size() != size_t(pic.width) * pic.height * pic.components)
        throw std::invalid_argument("lossless picture out of range");

    std::vector<int> diffs = differences(pic, predictor);
    std::array<long, categoryCount> counts{};
    for (int d : diffs) ++counts[categoryOf(d)];
    HuffmanSpec table = buildTable(counts);

    std::vector<uint8_t> out;
    marker(out, 0xD8); // SOI
    if (!comment.empty()) {
        marker(out, 0xFE);
        put16(out, static_cast<int>(comment.size()) + 2);
        out.insert(out.end(), comment.begin(), comment.end());
    }
    marker(out, 0xC3); // SOF3
    put16(out, 8 + 3 * pic.components);
    out.push_back(static_cast<uint8_t>(pic.precision));
    put16(out, pic.height);
    put16(out, pic.width);
    out.push_back(static_cast<uint8_t>(pic.components));
    for (int c = 0; c < pic.components; ++c) {
        out.push_back(static_cast<uint8_t>(c + 1));
        out.push_back(0x11); // 1x1 sampling
        out.push_back(0);    // no quantisation in lossless coding
    }
    marker(out, 0xC4); // DHT: DC-class table 0
    put16(out, 2 + 1 + 16 + static_cast<int>(table.values.size()));
    out.push_back(0x00);
    for (int l = 1; l <= 16; ++l) out.push_back(table.bits[l]);
    out.insert(out.end(), table.values.begin(), table.values.end());
    marker(out, 0xDA); // SOS
    put16(out, 6 + 2 * pic.components);
    out.push_back(static_cast<uint8_t>(pic.components));
    for (int c = 0; c < pic.components; ++c) {
        out.push_back(static_cast<uint8_t>(c + 1));
        out.push_back(0x00); // table 0
    }
    out.push_back(static_cast<uint8_t>(predictor)); // Ss: predictor
    out.push_back(0);                               // Se
    out.push_back(0);                               // Ah, Al (point transform)

    BitWriter bitsOut(out);
    for (int d : diffs) {
        int category = categoryOf(d);
        bitsOut.put(table.code[category], table.length[category]);
        if (category == 0 || category == 16) continue;
        // A negative difference sends the low bits of d - 1: in category 2, the values -3, -2, 2
        // and 3 become 00, 01, 10 and 11, so a leading 0 marks a negative.
        uint32_t extra = static_cast<uint32_t>(d > 0 ? d : d - 1);
        bitsOut.put(extra & ((1u << category) - 1), category);
    }
    // The last partial byte must be out before the EOI marker is appended.
    bitsOut.finish();
    marker(out, 0xD9); // EOI
    return out;
}

} // namespace samples
