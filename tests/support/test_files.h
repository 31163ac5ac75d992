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
    // Opens the file read-only (or read-write) and returns the descriptor.
    int openForReading() const;
    int openForWriting() const;

private:
    std::string dir_;
    std::string path_;
};

std::vector<uint8_t> readFile(const std::string &path);
void writeFile(const std::string &path, const std::vector<uint8_t> &bytes);

// Root of the conformance data shared with the project (../shared/testdata).
std::string testdataPath(const std::string &relative);
bool testdataAvailable();

}  // namespace zirconv_test
