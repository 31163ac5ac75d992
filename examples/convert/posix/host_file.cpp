/*
 * Opens, creates and closes files as POSIX descriptors carried in an int32_t. A failed open
 * returns a negative value with the strerror text in the caller's string; openHostFile adds the
 * path, createHostFile gives the bare reason.
 */
#include "host_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace convert {

int32_t openHostFile(const std::string &path, std::string &error) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) error = "cannot open " + path + ": " + std::strerror(errno);
    return fd;
}

int32_t createHostFile(const std::string &path, IfExists existing, std::string &reason) {
    int flags = O_RDWR | O_CREAT | O_CLOEXEC;
    if (existing == IfExists::Truncate) flags |= O_TRUNC;
    int fd = open(path.c_str(), flags, 0666);
    if (fd < 0) reason = std::strerror(errno);
    return fd;
}

bool closeHostFile(int32_t handle) {
    return close(handle) == 0;
}

}  // namespace convert
