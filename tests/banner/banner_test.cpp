#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <memory>
#include <set>
#include <string>

#include "BuildInfo.h"
#include "exported/LibraryFile.h"

namespace {

// Run as a program with standard output a pipe, the file prints the whole banner
// and exits with status 0.
TEST(VersionBanner, PrintsIntoAPipeAndExitsZero) {
    const CommandResult r = RunAsProgram(PROBE_PATH);
    ASSERT_TRUE(WIFEXITED(r.status));
    EXPECT_EQ(WEXITSTATUS(r.status), 0);
    EXPECT_EQ(r.out, ExpectedBanner());
}

TEST(VersionBanner, CommitIsEightHexDigitsAndDateIsRfc2822) {
    const std::string commit = XOLM_BUILD_COMMIT;
    EXPECT_EQ(commit.size(), 8u);
    EXPECT_EQ(commit.find_first_not_of("0123456789abcdef"), std::string::npos);
    // e.g. "Sun, 13 Dec 2026 07:29:56 +0000"
    const std::string date = XOLM_BUILD_DATE;
    ASSERT_GE(date.size(), 31u);
    EXPECT_EQ(date[3], ',');
    EXPECT_TRUE(date[date.size() - 5] == '+' || date[date.size() - 5] == '-');
}

// The same file still loads as a library: it is not a position-independent
// executable, which the dynamic loader would refuse.
TEST(ProducerLinking, LoadsWithDlopenAndExportsOnlyGenTLNames) {
    std::unique_ptr<void, int (*)(void*)> lib(dlopen(PROBE_PATH, RTLD_NOW | RTLD_LOCAL), dlclose);
    ASSERT_NE(lib.get(), nullptr) << dlerror();
    auto init = reinterpret_cast<int (*)()>(dlsym(lib.get(), "GCInitLib"));
    ASSERT_NE(init, nullptr);
    EXPECT_EQ(init(), 0);
    EXPECT_EQ(dlsym(lib.get(), "_Z26xolm_probe_internal_helperi"), nullptr);
    EXPECT_EQ(DefinedDynamicSymbols(PROBE_PATH), std::set<std::string>{"GCInitLib"});
}

}  // namespace
