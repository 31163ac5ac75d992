/*
 * Takes device and inode numbers from fstat; a negative handle or failed call gives known as
 * false.
 */
#include "platform/file_identity.h"

#include <sys/stat.h>

namespace zirconv::platform {

FileIdentity identifyFile(int32_t handle) {
    struct stat status;
    if (handle < 0 || fstat(handle, &status) != 0) return {false, 0, 0};
    return {true, static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino)};
}

}  // namespace zirconv::platform
