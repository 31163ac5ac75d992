/*
 * Maps a whole file read-only into memory: open refuses what it cannot map or address, then keeps
 * only the view, which the destructor releases.
 */
#include <windows.h>

#include "host_streams.h"
#include "system_error.h"

namespace convert {

MappedFile::~MappedFile() {
    if (data_) UnmapViewOfFile(data_);
}

bool MappedFile::open(const std::string &path, std::string &error) {
    // Others may read the file meanwhile, nobody may change it under the view.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = "cannot open " + path + ": " + systemErrorText(GetLastError());
        return false;
    }
    LARGE_INTEGER length{};
    // The type is tested first, so a pipe or console is turned away before its size is asked for.
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileSizeEx(file, &length)) {
        error = path + " is not a regular file";
        CloseHandle(file);
        return false;
    }
    // Windows cannot map a file of length zero, so this case gets its own message.
    if (length.QuadPart == 0) {
        error = path + " is empty";
        CloseHandle(file);
        return false;
    }
    if (length.QuadPart > INT32_MAX) {
        error = path + " is larger than 2 GiB, more than a stream can address";
        CloseHandle(file);
        return false;
    }
    // The view keeps the mapping, and the mapping the file, open after their
    // handles are closed.
    HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    // Read before CloseHandle, which may replace the thread's last error.
    DWORD why = GetLastError();
    CloseHandle(file);
    const void *view = mapping ? MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0) : nullptr;
    if (mapping) {
        // With a mapping in hand, a missing view is MapViewOfFile's failure, so its code replaces
        // the earlier one.
        why = GetLastError();
        CloseHandle(mapping);
    }
    if (!view) {
        error = "cannot map " + path + ": " + systemErrorText(why);
        return false;
    }
    data_ = static_cast<const uint8_t *>(view);
    size_ = static_cast<size_t>(length.QuadPart);
    return true;
}

}  // namespace convert
