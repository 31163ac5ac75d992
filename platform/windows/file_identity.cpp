#include "platform/file_identity.h"

#include <windows.h>

#include "platform/file_io.h"

namespace zirconv::platform {

FileIdentity identifyFile(int32_t handle) {
    if (handle == kNoHandle) return {false, 0, 0};
    // The 32-bit handle is a kernel handle: widened with its sign, as the
    // system does when it hands one to 32-bit code and takes it back.
    HANDLE file = reinterpret_cast<HANDLE>(static_cast<intptr_t>(handle));
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(file, &info)) return {false, 0, 0};
    return {true, info.dwVolumeSerialNumber,
            (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

}  // namespace zirconv::platform
