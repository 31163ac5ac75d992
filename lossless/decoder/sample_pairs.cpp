#include "lossless/decoder/sample_pairs.h"

#include "lossless/decoder/huffman_tables.h"

namespace zirconv::lossless {

namespace {

constexpr int kIndexBits = kDifferenceLookupBits;

// The difference of a sample whose code and extra bits are the top `total`
// of the index bits `index`, by the difference look-up's entry.
uint32_t differenceInIndex(uint32_t index, uint32_t entry) {
    uint32_t total = lookupTotalBits(entry);
    uint32_t codeAndExtra = index >> (kIndexBits - total);
    return static_cast<uint16_t>(static_cast<int32_t>(codeAndExtra) + lookupOffset(entry));
}

}  // namespace

bool buildPairLookup(const uint32_t *differenceLookup, uint64_t *pairs) {
    constexpr uint32_t kMask = (1u << kIndexBits) - 1;
    int twoSampleEntries = 0;
    for (uint32_t index = 0; index <= kMask; ++index) {
        uint32_t first = differenceLookup[index];
        uint32_t firstBits = lookupTotalBits(first);
        if (firstBits == 0 || firstBits > kIndexBits) {
            pairs[index] = 0;
            continue;
        }
        uint64_t entry = uint64_t{firstBits} | uint64_t{1} << 8 |
                         uint64_t{differenceInIndex(index, first)} << 16;
        // The bits after the first sample, the unknown rest as zeros: a code
        // and its sign lie in its leading bits, so a second sample that fits
        // in what is known has the entry of those bits.
        uint32_t rest = (index << firstBits) & kMask;
        uint32_t second = differenceLookup[rest];
        uint32_t secondBits = lookupTotalBits(second);
        if (secondBits != 0 && firstBits + secondBits <= kIndexBits) {
            entry = uint64_t{firstBits + secondBits} | uint64_t{2} << 8 |
                    uint64_t{differenceInIndex(index, first)} << 16 |
                    uint64_t{differenceInIndex(rest, second)} << 32;
            ++twoSampleEntries;
        }
        pairs[index] = entry;
    }
    return 2 * twoSampleEntries >= static_cast<int>(kMask + 1);
}

}  // namespace zirconv::lossless
