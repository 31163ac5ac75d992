/*
 * Appends to the last piece and opens a new one only when that is full, so one put may be split
 * over several pieces.
 */
#include "lossless/encoder/chunked_bytes.h"

#include <algorithm>

namespace zirconv::lossless {

bool ChunkedBytes::put(const uint8_t *bytes, size_t count) {
    while (count != 0) {
        if (pieces_.empty() || pieces_.back().size() == lastPieceBytes_) {
            // From empty, 3.5 MiB fill pieces of 1 and 2 MiB and start one of 4.
            lastPieceBytes_ = pieces_.empty() ? kFirstPieceBytes
                                              : std::min(2 * lastPieceBytes_, kLargestPieceBytes);
            pieces_.emplace_back();
            pieces_.back().reserve(lastPieceBytes_);
        }
        std::vector<uint8_t> &piece = pieces_.back();
        const size_t part = std::min(count, lastPieceBytes_ - piece.size());
        piece.insert(piece.end(), bytes, bytes + part);
        bytes += part;
        count -= part;
    }
    return true;
}

}  // namespace zirconv::lossless
