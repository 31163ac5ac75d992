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

void closeHostFile(int32_t handle) { close(handle); }

} // namespace convert
