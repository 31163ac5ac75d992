/*
 * Maps a whole regular file read-only and unmaps it in the destructor. Each check in open closes
 * the descriptor before it returns false, and data_ is set only once the mapping exists.
 */
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host_streams.h"

namespace convert {

MappedFile::~MappedFile() {
    if (data_) munmap(const_cast<uint8_t *>(data_), size_);
}

bool MappedFile::open(const std::string &path, std::string &error) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        error = path + " is not a regular file";
        ::close(fd);
        return false;
    }
    // mmap refuses a length of zero, so an empty file gets its own message here.
    if (info.st_size == 0) {
        error = path + " is empty";
        ::close(fd);
        return false;
    }
    if (info.st_size > INT32_MAX) {
        error = path + " is larger than 2 GiB, more than a stream can address";
        ::close(fd);
        return false;
    }
    size_ = static_cast<size_t>(info.st_size);
    // The mapping stays valid after its descriptor is closed, so none is kept.
    void *map = mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (map == MAP_FAILED) {
        error = "cannot map " + path + ": " + std::strerror(errno);
        size_ = 0;
        return false;
    }
    data_ = static_cast<const uint8_t *>(map);
    return true;
}

}  // namespace convert
