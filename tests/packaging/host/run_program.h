// Runs zirconv-convert as a user would and collects what it said.
#pragma once

#include <string>
#include <vector>

namespace host_test {

struct ProgramResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs the example host with `arguments`, standard input empty and both
// outputs captured (so standard error is not a terminal).
ProgramResult runConvert(const std::vector<std::string> &arguments);

// A bundled sample image.
std::string samplePath(const std::string &name);

}  // namespace host_test
