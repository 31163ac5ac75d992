// Which file an open handle names, to tell whether a handle number still
// names the same file after a call that may or may not have closed it.
#pragma once

#include <cstdint>

namespace zirconv::platform {

struct FileIdentity {
    bool known;       // false when the handle is not open
    uint64_t volume;  // device or volume the file lives on
    uint64_t file;    // the file's number on that volume
};

FileIdentity identifyFile(int32_t handle);

inline bool sameKnownFile(const FileIdentity &a, const FileIdentity &b) {
    return a.known && b.known && a.volume == b.volume && a.file == b.file;
}

}  // namespace zirconv::platform
