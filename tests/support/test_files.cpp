#include "support/test_files.h"

#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace zirconv_test {

TempFile::TempFile(const std::string &name) {
    const char *tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/zirconv-test-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    dir_ = buf.data();
    path_ = dir_ + "/" + name;
}

TempFile::TempFile(const std::vector<uint8_t> &contents, const std::string &name) : TempFile(name) {
    writeFile(path_, contents);
}

TempFile::~TempFile() {
    std::remove(path_.c_str());
    rmdir(dir_.c_str());
}

int TempFile::openForReading() const { return open(path_.c_str(), O_RDONLY); }
int TempFile::openForWriting() const { return open(path_.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644); }

std::vector<uint8_t> readFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string &path, const std::vector<uint8_t> &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::string testdataPath(const std::string &relative) {
    return std::string(ZIRCONV_TESTDATA_DIR) + "/" + relative;
}

bool testdataAvailable() {
    struct stat st;
    return stat(ZIRCONV_TESTDATA_DIR, &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace zirconv_test
