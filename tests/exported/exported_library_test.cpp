// The library functions and the library file itself: initialisation, the last
// error, the symbol table and the version banner.
#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <set>
#include <string>

#include "exported/LibraryFile.h"
#include "exported/ProducerFixture.h"

namespace {

using LibraryFunctions = ProducerTest;

// GCInitLib on a library that is already initialised must fail with the in-use status, and that
// status, with its fixed text, becomes the calling thread's last error.
TEST_F(LibraryFunctions, InitLibTwiceIsInUse) {
    EXPECT_EQ(g.GCInitLib(), kInUse);
    const LastError last = ReadLastError(g);
    EXPECT_EQ(last.code, kInUse);
    EXPECT_EQ(last.text, "Requested resource is already in use");
}

TEST_F(LibraryFunctions, GetLastErrorCopiesBySizeProtocol) {
    // TLClose on a null handle records the bad-handle error whose text is compared below; the
    // needed size counts the terminating NUL, so the 43-character text needs 44 bytes.
    ASSERT_EQ(g.TLClose(nullptr), kBadHandle);
    const std::string text = "Given handle does not support the operation";
    const size_t needed = text.size() + 1;

    GC_ERROR code = 0;
    // With a null buffer the call only reports the size: the starting value 3 is ignored and
    // overwritten with 44.
    size_t size = 3;
    ASSERT_EQ(g.GCGetLastError(&code, nullptr, &size), kOk);  // size query
    EXPECT_EQ(code, kBadHandle);
    EXPECT_EQ(size, needed);

    char buffer[128];
    // Filling with 'x' makes any write visible; a size of 0 leaves no room even for the NUL, so
    // nothing may be copied.
    memset(buffer, 'x', sizeof buffer);
    size = 0;
    EXPECT_EQ(g.GCGetLastError(&code, buffer, &size), GC_ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(size, needed);
    EXPECT_EQ(buffer[0], 'x');  // nothing written

    // One byte short: the call still fails with too-small, but copies a NUL-terminated prefix of
    // 42 characters and reports 44 again.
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
    // A size query with a null buffer, then a read into a string of exactly that size, so the
    // comparison includes the terminating NUL.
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
    // mkstemps keeps the 4-character ".cti" suffix and replaces the six X's; the file can be
    // unlinked once loaded, because the mapping outlives its file.
    char path[] = "/tmp/xolm-fresh-XXXXXX.cti";
    const int fd = mkstemps(path, 4);
    ASSERT_GE(fd, 0);
    close(fd);
    ASSERT_EQ(RunCommand(std::string("cp '") + TEST_PRODUCER_PATH + "' " + path).status, 0);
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

// Each producer file: the test producer and the two deliverables.
class LibraryFile : public ::testing::TestWithParam<const char*> {};

TEST_P(LibraryFile, ExportsExactlyTheGenTLFunctions) {
    std::set<std::string> expected;
// Each GENTL_FUNCTIONS entry expands to an insert of its stringified name; comparing whole sets
// catches extra exports as well as missing ones.
#define GENTL_NAME(name) expected.insert(#name);
    GENTL_FUNCTIONS(GENTL_NAME)
#undef GENTL_NAME
    EXPECT_EQ(expected.size(), 57u);
    EXPECT_EQ(DefinedDynamicSymbols(GetParam()), expected);
}

TEST_P(LibraryFile, RunAsAProgramPrintsTheBanner) {
    const CommandResult r = RunAsProgram(GetParam());
    EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) << r.status;
    EXPECT_EQ(r.out, ExpectedBanner());
}

INSTANTIATE_TEST_SUITE_P(Producers, LibraryFile,
                         ::testing::Values(TEST_PRODUCER_PATH, XOLM_BRIXMO_PRODUCER, XOLM_PLOMVEX_PRODUCER),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             // The test name is the base name without its extension, e.g.
                             // "/a/b/tl.cti" gives "tl"; without a slash, npos + 1 wraps to 0.
                             const std::string path = info.param;
                             const size_t name = path.rfind('/') + 1;
                             return path.substr(name, path.rfind('.') - name);
                         });

}  // namespace
