/*
 * Offers the library two byte streams behind one interface: a reader that copies out of mapped
 * memory, and a stdio file that is written and read back. Both keep positions within signed 32
 * bits and answer -1 to a refused seek. Success is reported differently by call: a read returns
 * its byte count, Write 1 or 0, Close 0 or -1. The stdio stream needs a successful create() first;
 * until then its reads and seeks fail.
 */
#include "host_streams.h"

#include <cerrno>
#include <cstring>

namespace convert {

int32_t MappedFileStream::Read(void *buffer, uint32_t count) {
    size_t size = file_.size();
    // A seek may leave the position past the end, so this test also keeps the unsigned subtraction
    // below from wrapping. With size 10 and position 8, a request for 5 bytes copies 2.
    if (static_cast<size_t>(position_) >= size) return 0;
    size_t n = size - static_cast<size_t>(position_);
    if (count < n) n = count;
    std::memcpy(buffer, file_.data() + position_, n);
    position_ += static_cast<int32_t>(n);
    return static_cast<int32_t>(n);
}

int32_t MappedFileStream::Seek(int32_t offset, int32_t origin) {
    int64_t from;
    switch (origin) {
        case 0:
            from = 0;
            break;
        case 1:
            from = position_;
            break;
        case 2:
            from = static_cast<int64_t>(file_.size());
            break;
        default:
            return -1;
    }
    // Summed in 64 bits so that a large position plus offset is range-checked instead of
    // overflowing; a refused seek leaves position_ unchanged.
    int64_t target = from + offset;
    if (target < 0 || target > INT32_MAX) return -1;
    position_ = static_cast<int32_t>(target);
    return position_;
}

StdioFileStream::~StdioFileStream() {
    Close();
}

bool StdioFileStream::create(const std::string &path, std::string &error) {
    file_ = std::fopen(path.c_str(), "w+b");
    if (!file_) {
        error = "cannot create " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

int32_t StdioFileStream::Read(void *buffer, uint32_t count) {
    if (!file_) return -1;
    size_t n = std::fread(buffer, 1, count, file_);
    // A short count alone means the end of the file; only the error flag makes it a failure.
    if (n < count && std::ferror(file_)) return -1;
    return static_cast<int32_t>(n);
}

int32_t StdioFileStream::Seek(int32_t offset, int32_t origin) {
    static const int whence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (!file_ || origin < 0 || origin > 2) return -1;
    if (std::fseek(file_, offset, whence[origin]) != 0) return -1;
    long position = std::ftell(file_);
    return (position < 0 || position > INT32_MAX) ? -1 : static_cast<int32_t>(position);
}

int32_t StdioFileStream::Write(const void *buffer, uint32_t count) {
    if (!file_) return 0;
    return std::fwrite(buffer, 1, count, file_) == count ? 1 : 0;
}

int32_t StdioFileStream::Close() {
    // A second call returns 0 without touching the file, so the destructor can follow an explicit
    // Close().
    if (!file_) return 0;
    int result = std::fclose(file_);
    file_ = nullptr;
    return result == 0 ? 0 : -1;
}

int32_t StdioFileStream::GetLength() {
    if (!file_) return -1;
    long here = std::ftell(file_);
    if (here < 0 || std::fseek(file_, 0, SEEK_END) != 0) return -1;
    long end = std::ftell(file_);
    // Puts the position back, so that asking for the length does not disturb the next read or
    // write.
    std::fseek(file_, here, SEEK_SET);
    return (end < 0 || end > INT32_MAX) ? -1 : static_cast<int32_t>(end);
}

}  // namespace convert
