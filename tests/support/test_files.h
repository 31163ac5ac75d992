// Temporary files and access to the shared conformance data.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zirconv_test {

// A file in a fresh temporary directory, removed with the object.
class TempFile {
public:
    explicit TempFile(const std::string &name = "file.bin");
    explicit TempFile(const std::vector<uint8_t> &contents, const std::string &name = "file.bin");
    ~TempFile();
    TempFile(const TempFile &) = delete;
    TempFile &operator=(const TempFile &) = delete;

    const std::string &path() const { return path_; }
    // Opens the file read-only (or creates it read-write) and returns a host's
    // file handle as the entry points take it: a descriptor, or on Windows
    // what _lopen (_lcreat) returns.
    int openForReading() const;
    int openForWriting() const;

private:
    std::string dir_;
    std::string path_;
};

// The host's own calls on such a handle: the new position or -1 (origin 0
// start, 1 current, 2 end); the count read or -1; the count written or -1;
// 0 or -1; whether it is open; whether a program started now would inherit
// it; a new length (sparse where the file system allows), the position kept.
int32_t seekHandle(int32_t handle, int32_t offset, int origin);
int32_t readHandle(int32_t handle, void *buffer, uint32_t count);
int32_t writeHandle(int32_t handle, const void *buffer, uint32_t count);
int closeHandle(int32_t handle);
bool handleIsOpen(int32_t handle);
bool handleIsInherited(int32_t handle);
bool setHandleLength(int32_t handle, int64_t length);

std::vector<uint8_t> readFile(const std::string &path);
void writeFile(const std::string &path, const std::vector<uint8_t> &bytes);

// Root of the conformance data shared with the project (../shared/testdata).
std::string testdataPath(const std::string &relative);
bool testdataAvailable();

}  // namespace zirconv_test
