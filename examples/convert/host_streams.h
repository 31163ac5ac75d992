// The program's own ByteStream classes: what a host writes to keep image data
// in a container of its choosing. The library calls only Read, Write and Seek
// on them and never closes or destroys them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "zirconv.h"

namespace convert {

// A whole file mapped read-only into memory, with the system's own calls
// (posix/mapped_file.cpp, windows/mapped_file.cpp).
class MappedFile {
public:
    MappedFile() = default;
    ~MappedFile();
    MappedFile(const MappedFile &) = delete;
    MappedFile &operator=(const MappedFile &) = delete;

    // Fails (with the reason in `error`) for a missing, unreadable, empty or
    // over-2-GiB file: stream positions are signed 32-bit.
    bool open(const std::string &path, std::string &error);

    const uint8_t *data() const { return data_; }
    size_t size() const { return size_; }

private:
    const uint8_t *data_ = nullptr;
    size_t size_ = 0;
};

// Reads a MappedFile; writing is refused.
class MappedFileStream : public ByteStream {
public:
    explicit MappedFileStream(const MappedFile &file) : file_(file) {}

    int32_t Read(void *buffer, uint32_t count) override;
    int32_t Seek(int32_t offset, int32_t origin) override;
    int32_t Write(const void *, uint32_t) override { return 0; }
    int32_t Close() override { return 0; }
    int32_t IsOpen() override { return 1; }
    int32_t GetLength() override { return static_cast<int32_t>(file_.size()); }

private:
    const MappedFile &file_;
    int32_t position_ = 0;
};

// A file written (and read back, as the TIFF library does) through stdio.
class StdioFileStream : public ByteStream {
public:
    StdioFileStream() = default;
    ~StdioFileStream() override;

    // Creates or truncates `path` for reading and writing.
    bool create(const std::string &path, std::string &error);

    int32_t Read(void *buffer, uint32_t count) override;
    int32_t Seek(int32_t offset, int32_t origin) override;
    int32_t Write(const void *buffer, uint32_t count) override;
    // Flushes and closes; -1 when the data could not all be written.
    int32_t Close() override;
    int32_t IsOpen() override { return file_ ? 1 : 0; }
    int32_t GetLength() override;

private:
    FILE *file_ = nullptr;
};

}  // namespace convert
