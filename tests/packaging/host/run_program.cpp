/*
 * Runs the converter through the shell with its output streams redirected to temporary files, then
 * reads those files back, so a test gets the exit code and both texts in one result.
 */
#include "run_program.h"

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "support/test_files.h"

namespace host_test {

namespace {

std::string quoted(const std::string &text) {
    std::string q = "'";
    // A single quote cannot be escaped inside single quotes, so it closes the string, adds an
    // escaped quote and reopens it: a'b becomes 'a'\''b'.
    for (char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::string slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

ProgramResult runConvert(const std::vector<std::string> &arguments) {
    zirconv_test::TempFile out("stdout.txt");
    zirconv_test::TempFile err("stderr.txt");
    std::string command = quoted(ZIRCONV_CONVERT_PROGRAM);
    for (const std::string &a : arguments) command += " " + quoted(a);
    command += " </dev/null >" + quoted(out.path()) + " 2>" + quoted(err.path());
    int status = std::system(command.c_str());
    if (status == -1) throw std::runtime_error("cannot run " + command);
    ProgramResult result;
    // Death by a signal is reported the way shells do it, as 128 plus the signal number: signal 11
    // gives 139.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.out = slurp(out.path());
    result.err = slurp(err.path());
    return result;
}

std::string samplePath(const std::string &name) {
    return std::string(ZIRCONV_SAMPLES_DIR) + "/" + name;
}

}  // namespace host_test
