// The library functions and the library file itself: initialisation, the last
// error, the symbol table and the version banner.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <sstream>
#include <string>

#include "exported/ProducerFixture.h"

namespace {

std::string RunCommand(const std::string& command, int* status = nullptr) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return out;
    }
    char chunk[512];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0) {
        out.append(chunk, n);
    }
    const int rc = pclose(pipe);
    if (status != nullptr) {
        *status = rc;
    }
    return out;
}

using LibraryFunctions = ProducerTest;

TEST_F(LibraryFunctions, InitLibTwiceIsInUse) {
    EXPECT_EQ(g.GCInitLib(), kInUse);
    const LastError last = ReadLastError(g);
    EXPECT_EQ(last.code, kInUse);
    EXPECT_EQ(last.text, "Requested resource is already in use");
}

TEST_F(LibraryFunctions, GetLastErrorCopiesBySizeProtocol) {
    ASSERT_EQ(g.TLClose(nullptr), kBadHandle);
    const std::string text = "Given handle does not support the operation";
    const size_t needed = text.size() + 1;

    GC_ERROR code = 0;
    size_t size = 3;
    ASSERT_EQ(g.GCGetLastError(&code, nullptr, &size), kOk);  // size query
    EXPECT_EQ(code, kBadHandle);
    EXPECT_EQ(size, needed);

    char buffer[128];
    memset(buffer, 'x', sizeof buffer);
    size = 0;
    EXPECT_EQ(g.GCGetLastError(&code, buffer, &size), GC_ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(size, needed);
    EXPECT_EQ(buffer[0], 'x');  // nothing written

    size = needed - 1;
    EXPECT_EQ(g.GCGetLastError(&code, buffer, &size), GC_ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(std::string(buffer), text.substr(0, text.size() - 1));
    EXPECT_EQ(size, needed);

    size = needed;
    ASSERT_EQ(g.GCGetLastError(&code, buffer, &size), kOk);
    EXPECT_EQ(std::string(buffer), text);
    EXPECT_EQ(code, kBadHandle);  // reading never records or clears
}

TEST_F(LibraryFunctions, GetInfoAnswersTheProducerRecord) {
    INFO_DATATYPE type = 0;
    size_t size = 0;
    ASSERT_EQ(g.GCGetInfo(TL_INFO_VENDOR, &type, nullptr, &size), kOk);
    EXPECT_EQ(type, INFO_DATATYPE_STRING);
    EXPECT_GT(size, 1u);
    std::string vendor(size, '\0');
    ASSERT_EQ(g.GCGetInfo(TL_INFO_VENDOR, &type, &vendor[0], &size), kOk);
    EXPECT_EQ(vendor, std::string("Halvik") + '\0');
}

// A fresh instance of the library (a copy of the file is a library of its own):
// the thread that initialises it first reads "No Error", although loading
// recorded "not initialised".
TEST(FreshLibrary, FirstInitLibSeedsTheLastError) {
    char path[] = "/tmp/xolm-fresh-XXXXXX.cti";
    const int fd = mkstemps(path, 4);
    ASSERT_GE(fd, 0);
    close(fd);
    int rc = -1;
    RunCommand(std::string("cp '") + TEST_PRODUCER_PATH + "' " + path, &rc);
    ASSERT_EQ(rc, 0);
    GenTLApi fresh;
    std::string error;
    ASSERT_TRUE(LoadGenTL(path, fresh, error)) << error;
    unlink(path);
    GC_ERROR code = 0;
    size_t size = 0;
    EXPECT_EQ(fresh.GCGetLastError(&code, nullptr, &size), kNotInitialized);
    ASSERT_EQ(fresh.GCInitLib(), kOk);
    const LastError last = ReadLastError(fresh);
    EXPECT_EQ(last.code, kOk);
    EXPECT_EQ(last.text, "No Error");
    EXPECT_EQ(fresh.GCCloseLib(), kOk);
}

TEST(LibraryFile, ExportsExactlyTheGenTLFunctions) {
    int rc = -1;
    const std::string out = RunCommand(std::string("nm -D --defined-only '") + TEST_PRODUCER_PATH + "'", &rc);
    ASSERT_EQ(rc, 0);
    std::set<std::string> exported;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        exported.insert(line.substr(line.rfind(' ') + 1));
    }
    std::set<std::string> expected;
#define GENTL_NAME(name) expected.insert(#name);
    GENTL_FUNCTIONS(GENTL_NAME)
#undef GENTL_NAME
    EXPECT_EQ(expected.size(), 57u);
    EXPECT_EQ(exported, expected);
}

TEST(LibraryFile, RunAsAProgramPrintsTheBanner) {
    int rc = -1;
    const std::string out = RunCommand(std::string("'") + TEST_PRODUCER_PATH + "'", &rc);
    EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0);
    EXPECT_EQ(out.rfind("GenTLProducer\nVersion ", 0), 0u) << out;
    EXPECT_NE(out.find("\nCommit: "), std::string::npos) << out;
}

}  // namespace
