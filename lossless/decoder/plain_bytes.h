// The fast part of taking the stuffing out of a scan's coded data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zirconv::lossless {

// Copies coded data from `from` to `to` while it holds plain bytes and
// stuffed 0xFF 0x00 pairs (each copied as one 0xFF), sixteen bytes at a time,
// reading no more than `limit` bytes. It stops before the last sixteen bytes
// of the limit, and at a 0xFF followed by anything but 0x00, which it leaves
// to the caller: the data may end there. `to` has room for `limit` bytes (it
// never receives more than it reads). Each stuffed pair's 0xFF goes to
// `stuffed` as `outBase` plus its offset in `to`. Returns the bytes read;
// `written` is set to the bytes written.
size_t copyPlainBytes(const uint8_t *from, size_t limit, uint8_t *to, uint64_t outBase,
                      std::vector<uint64_t> &stuffed, size_t &written);

}  // namespace zirconv::lossless
