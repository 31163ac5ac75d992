#include "support/lossless_huffman.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace zirconv_test {

HuffmanTableSpec HuffmanTableSpec::fromCodeLengths(const std::vector<int> &codeLengths) {
    if (codeLengths.size() > 256) throw std::invalid_argument("more than 256 symbols");
    for (int length : codeLengths) {
        if (length < 0 || length > 16) throw std::invalid_argument("code length outside 0..16");
    }
    HuffmanTableSpec table;
    for (int length = 1; length <= 16; ++length) {
        for (size_t symbol = 0; symbol < codeLengths.size(); ++symbol) {
            if (codeLengths[symbol] != length) continue;
            ++table.bits[length];
            table.huffval.push_back(static_cast<uint8_t>(symbol));
        }
    }
    table.validate();
    return table;
}

void HuffmanTableSpec::validate() const {
    size_t total = 0;
    for (int length = 1; length <= 16; ++length) total += bits[length];
    if (total == 0 || total > 256) throw std::invalid_argument("table must hold 1 to 256 codes");
    if (huffval.size() != total)
        throw std::invalid_argument("huffval size differs from the counts");
    // Each length may use only the code points that shorter codes left free.
    uint32_t nextCode = 0;
    for (int length = 1; length <= 16; ++length) {
        nextCode += bits[length];
        if (nextCode > (1u << length)) {
            throw std::invalid_argument("codes of length " + std::to_string(length) +
                                        " do not fit");
        }
        nextCode <<= 1;
    }
    std::array<bool, 256> seen{};
    for (uint8_t symbol : huffval) {
        if (seen[symbol]) throw std::invalid_argument("symbol listed twice");
        seen[symbol] = true;
    }
}

HuffmanCodes huffmanCodesFor(const HuffmanTableSpec &table) {
    table.validate();
    HuffmanCodes codes;
    uint32_t code = 0;
    size_t position = 0;
    for (int length = 1; length <= 16; ++length) {
        for (int k = 0; k < table.bits[length]; ++k, ++position, ++code) {
            uint8_t symbol = table.huffval[position];
            codes.code[symbol] = static_cast<uint16_t>(code);
            codes.length[symbol] = static_cast<uint8_t>(length);
        }
        code <<= 1;
    }
    return codes;
}

namespace {

constexpr int kReservedSymbol = 256;
constexpr int kSymbolSlots = 257;

// The least positive frequency, ties going to the larger symbol so that the
// reserved symbol ends up among the longest codes. -1 when there is none.
int leastFrequent(const std::array<uint64_t, kSymbolSlots> &freq, int excluded) {
    int best = -1;
    for (int v = 0; v < kSymbolSlots; ++v) {
        if (v == excluded || freq[v] == 0) continue;
        if (best < 0 || freq[v] <= freq[best]) best = v;
    }
    return best;
}

}  // namespace

HuffmanTableSpec optimalHuffmanTable(const std::array<uint64_t, 256> &frequencies) {
    std::array<uint64_t, kSymbolSlots> freq{};
    std::copy(frequencies.begin(), frequencies.end(), freq.begin());
    bool any = std::any_of(frequencies.begin(), frequencies.end(), [](uint64_t f) { return f; });
    if (!any) throw std::invalid_argument("no symbol has a positive frequency");
    freq[kReservedSymbol] = 1;

    // Huffman's procedure, keeping for each symbol only its depth and the
    // chain of symbols merged into the same subtree.
    std::array<int, kSymbolSlots> codeSize{};
    std::array<int, kSymbolSlots> others;
    others.fill(-1);
    for (;;) {
        int v1 = leastFrequent(freq, -1);
        int v2 = leastFrequent(freq, v1);
        if (v2 < 0) break;
        freq[v1] += freq[v2];
        freq[v2] = 0;
        for (int v = v1;; v = others[v]) {
            ++codeSize[v];
            if (others[v] < 0) {
                others[v] = v2;
                break;
            }
        }
        for (int v = v2; v >= 0; v = others[v]) ++codeSize[v];
    }

    // Count codes per length; depths can in principle exceed 32.
    std::vector<int> bits(kSymbolSlots + 1, 0);
    int maxLength = 0;
    for (int v = 0; v < kSymbolSlots; ++v) {
        if (codeSize[v] == 0) continue;
        ++bits[codeSize[v]];
        maxLength = std::max(maxLength, codeSize[v]);
    }

    // Bring every code down to 16 bits: two codes of the longest length give
    // way to one code a bit shorter, and a shorter code is split to take the
    // second one, which keeps the code space exactly filled.
    for (int i = maxLength; i > 16; --i) {
        while (bits[i] > 0) {
            int j = i - 2;
            while (bits[j] == 0) --j;
            bits[i] -= 2;
            bits[i - 1] += 1;
            bits[j + 1] += 2;
            bits[j] -= 1;
        }
    }
    // Drop the reserved symbol's code: the last, all one bits, of the longest length.
    int longest = std::min(maxLength, 16);
    while (bits[longest] == 0) --longest;
    bits[longest] -= 1;

    HuffmanTableSpec table;
    for (int length = 1; length <= 16; ++length)
        table.bits[length] = static_cast<uint8_t>(bits[length]);
    // Symbols in order of their depth in the unlimited tree, then of value;
    // the adjusted counts assign the lengths along this order.
    for (int length = 1; length <= maxLength; ++length) {
        for (int v = 0; v < 256; ++v) {
            if (codeSize[v] == length) table.huffval.push_back(static_cast<uint8_t>(v));
        }
    }
    table.validate();
    return table;
}

}  // namespace zirconv_test
