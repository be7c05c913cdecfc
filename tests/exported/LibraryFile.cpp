/*
 * Runs shell commands through popen and keeps their standard output and wait status. RunAsProgram
 * and DefinedDynamicSymbols both build on RunCommand. Each puts the path in single quotes and goes
 * through the build's target runner or nm, so a cross build uses the target's tools.
 */
#include "exported/LibraryFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "BuildInfo.h"

namespace {

std::string Quoted(const std::string& path) {
    return "'" + path + "'";
}

}  // namespace

CommandResult RunCommand(const std::string& command) {
    CommandResult r;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        // When popen fails, nothing runs and the result keeps an empty output with status -1.
        return r;
    }
    char chunk[512];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0) {
        r.out.append(chunk, n);
    }
    // pclose yields a wait status rather than an exit code, so callers decode it, for example with
    // WEXITSTATUS.
    r.status = pclose(pipe);
    return r;
}

std::string ExpectedBanner() {
    return std::string("GenTLProducer\nVersion ") + XOLM_BUILD_VERSION + "\nTag: " + XOLM_BUILD_TAG +
           "\nCommit: " + XOLM_BUILD_COMMIT + "\nDate: " + XOLM_BUILD_DATE + "\n";
}

CommandResult RunAsProgram(const std::string& path) {
    const std::string runner = XOLM_TARGET_RUNNER;
    // An empty runner means a native build, where the file is run directly.
    return RunCommand(runner.empty() ? Quoted(path) : runner + " " + Quoted(path));
}

std::set<std::string> DefinedDynamicSymbols(const std::string& path) {
    const CommandResult nm = RunCommand(Quoted(XOLM_NM) + " -D --defined-only " + Quoted(path));
    EXPECT_EQ(nm.status, 0) << XOLM_NM << " failed on " << path;
    std::set<std::string> names;
    std::istringstream lines(nm.out);
    std::string line;
    while (std::getline(lines, line)) {
        // For a line such as "0000000000001040 T GCInitLib", this keeps the text after the last
        // space. For a line with no space, rfind gives npos, npos + 1 wraps to 0, and the whole
        // line is kept.
        names.insert(line.substr(line.rfind(' ') + 1));
    }
    return names;
}
