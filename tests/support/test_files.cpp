/*
 * Gives tests private temporary directories, host file handles and whole-file reading and writing.
 * The handle functions exist twice, over the Windows calls and over POSIX descriptors, and give
 * the same kind of results, so tests need no platform branches. TempFile does not keep track of
 * the handles it opens; whoever receives one has to see that it is closed.
 */
#include "support/test_files.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <system_error>

namespace zirconv_test {

namespace fs = std::filesystem;

// Makes the directory only; the file at path_ does not exist until something creates it.
TempFile::TempFile(const std::string &name) {
    std::random_device seed;
    std::mt19937_64 random(seed());
    fs::path base = fs::temp_directory_path();
    for (int attempt = 0; attempt < 100 && dir_.empty(); ++attempt) {
        fs::path candidate = base / ("zirconv-test-" + std::to_string(random()));
        std::error_code error;
        // create_directory returns false for a directory that already exists, so only one made by
        // this call is adopted and later removed. A clash simply leads to another random name.
        if (fs::create_directory(candidate, error)) dir_ = candidate.string();
    }
    if (dir_.empty()) throw std::runtime_error("cannot create a temporary directory");
    path_ = dir_ + "/" + name;
}

// Delegating first means the object counts as constructed before the write, so if writeFile
// throws, the destructor still removes the directory.
TempFile::TempFile(const std::vector<uint8_t> &contents, const std::string &name) : TempFile(name) {
    writeFile(path_, contents);
}

TempFile::~TempFile() {
    // The error is dropped, because a failed removal must not throw out of a destructor.
    std::error_code error;
    fs::remove_all(dir_, error);
}

#if defined(_WIN32)
int TempFile::openForReading() const {
    return _lopen(path_.c_str(), OF_READ);
}
int TempFile::openForWriting() const {
    return _lcreat(path_.c_str(), 0);
}

namespace {
HANDLE kernelHandle(int32_t handle) {
    // Widening through intptr_t extends the sign, so a handle of -1 becomes INVALID_HANDLE_VALUE.
    return reinterpret_cast<HANDLE>(static_cast<intptr_t>(handle));
}
}  // namespace

int32_t seekHandle(int32_t handle, int32_t offset, int origin) {
    return _llseek(handle, offset, origin);
}
int32_t readHandle(int32_t handle, void *buffer, uint32_t count) {
    UINT n = _lread(handle, buffer, count);
    // The count comes back unsigned, so the error value has to be compared in its unsigned form.
    return n == static_cast<UINT>(HFILE_ERROR) ? -1 : static_cast<int32_t>(n);
}
int32_t writeHandle(int32_t handle, const void *buffer, uint32_t count) {
    // _lwrite of nothing would cut the file off at the position.
    if (count == 0) return 0;
    UINT n = _lwrite(handle, static_cast<LPCCH>(buffer), count);
    return n == static_cast<UINT>(HFILE_ERROR) ? -1 : static_cast<int32_t>(n);
}
int closeHandle(int32_t handle) {
    return _lclose(handle) == 0 ? 0 : -1;
}
bool handleIsOpen(int32_t handle) {
    DWORD flags;
    return GetHandleInformation(kernelHandle(handle), &flags) != 0;
}
bool handleIsInherited(int32_t handle) {
    DWORD flags = 0;
    return GetHandleInformation(kernelHandle(handle), &flags) && (flags & HANDLE_FLAG_INHERIT) != 0;
}
bool setHandleLength(int32_t handle, int64_t length) {
    LARGE_INTEGER saved{}, target{}, zero{};
    target.QuadPart = length;
    HANDLE file = kernelHandle(handle);
    // SetEndOfFile cuts or extends the file at the current position, so the position is saved,
    // moved to the new length and then put back.
    return SetFilePointerEx(file, zero, &saved, FILE_CURRENT) &&
           SetFilePointerEx(file, target, nullptr, FILE_BEGIN) && SetEndOfFile(file) &&
           SetFilePointerEx(file, saved, nullptr, FILE_BEGIN);
}
#else
int TempFile::openForReading() const {
    return open(path_.c_str(), O_RDONLY);
}
int TempFile::openForWriting() const {
    return open(path_.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
}

int32_t seekHandle(int32_t handle, int32_t offset, int origin) {
    static const int whence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    // Checked before the table lookup, which would otherwise read outside the array.
    if (origin < 0 || origin > 2) return -1;
    off_t r = lseek(handle, offset, whence[origin]);
    // A position above INT32_MAX does not fit the result and is reported as -1.
    return r < 0 || r > INT32_MAX ? -1 : static_cast<int32_t>(r);
}
int32_t readHandle(int32_t handle, void *buffer, uint32_t count) {
    return static_cast<int32_t>(read(handle, buffer, count));
}
int32_t writeHandle(int32_t handle, const void *buffer, uint32_t count) {
    return static_cast<int32_t>(write(handle, buffer, count));
}
int closeHandle(int32_t handle) {
    return close(handle);
}
bool handleIsOpen(int32_t handle) {
    // Reading the descriptor flags changes nothing and fails when the number is not an open
    // descriptor.
    return fcntl(handle, F_GETFD) != -1;
}
bool handleIsInherited(int32_t handle) {
    int flags = fcntl(handle, F_GETFD);
    // A descriptor passes to a started program unless close-on-exec is set; a closed one counts as
    // not inherited.
    return flags != -1 && (flags & FD_CLOEXEC) == 0;
}
bool setHandleLength(int32_t handle, int64_t length) {
    // ftruncate leaves the file offset alone, so nothing has to be saved or restored here.
    return ftruncate(handle, length) == 0;
}
#endif

std::vector<uint8_t> readFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    // Stream buffer iterators take the bytes as they are, without skipping whitespace; an empty
    // file gives an empty vector.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>());
}

void writeFile(const std::string &path, const std::vector<uint8_t> &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // A failed open leaves the stream in a failed state through the write, so this one check
    // covers both.
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::string testdataPath(const std::string &relative) {
    return std::string(ZIRCONV_TESTDATA_DIR) + "/" + relative;
}

bool testdataAvailable() {
    std::error_code error;
    // With the error code, a missing directory gives false instead of an exception.
    return fs::is_directory(ZIRCONV_TESTDATA_DIR, error);
}

}  // namespace zirconv_test
