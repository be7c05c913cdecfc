/*
 * Tests the trace helpers. ParseTraceSetting reads a C-style integer constant: it takes leading
 * spaces, a sign and a 0x or 0 base prefix. It returns 0 when there are no digits, stops at the
 * first non-digit, wraps negatives and caps overflow at 0xFFFFFFFF. TracePasses lets a line
 * through when its category is in the flags and the level is at least its threshold. TraceOut
 * formats to stderr; TraceText writes its text without formatting.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "framework/Trace.h"

namespace {

struct SettingCase {
    const char* text;
    uint32_t expected;
};

class TraceSettingTest : public testing::TestWithParam<SettingCase> {};

TEST_P(TraceSettingTest, ParsesLikeACIntegerConstant) {
    EXPECT_EQ(ParseTraceSetting(GetParam().text), GetParam().expected) << (GetParam().text ? GetParam().text : "null");
}

// "09" gives 0 because the leading 0 picks octal and 9 ends the digits; "-1" wraps to 0xFFFFFFFF;
// "0x100000000" and the long decimal both cap at 0xFFFFFFFF.
INSTANTIATE_TEST_SUITE_P(Texts, TraceSettingTest,
                         testing::Values(SettingCase{nullptr, 0}, SettingCase{"", 0}, SettingCase{"abc", 0},
                                         SettingCase{"-", 0}, SettingCase{"x10", 0}, SettingCase{"5", 5},
                                         SettingCase{"  7", 7}, SettingCase{"+3", 3}, SettingCase{"5abc", 5},
                                         SettingCase{"0x202", 0x202}, SettingCase{"0X400", 0x400},
                                         SettingCase{"010", 8}, SettingCase{"09", 0}, SettingCase{"0", 0},
                                         SettingCase{"0xFFFFFFFF", 0xFFFFFFFFu}, SettingCase{"4294967295", 0xFFFFFFFFu},
                                         SettingCase{"-1", 0xFFFFFFFFu}, SettingCase{"-2", 0xFFFFFFFEu},
                                         SettingCase{"0x100000000", 0xFFFFFFFFu},
                                         SettingCase{"99999999999999999999999", 0xFFFFFFFFu}));

TEST(TraceGateTest, CategoryAndAtLeastThreshold) {
    // Entry lines (threshold 4) pass at level 4, exit lines (threshold 5) do not.
    EXPECT_TRUE(TracePasses(0x400, 4, kTraceEntryExit, 4));
    EXPECT_FALSE(TracePasses(0x400, 4, kTraceEntryExit, 5));
    EXPECT_TRUE(TracePasses(0x400, 5, kTraceEntryExit, 5));
    // A negative level reads as the largest value and passes every threshold.
    EXPECT_TRUE(TracePasses(0x2, ParseTraceSetting("-1"), kTraceInfo, 0xFFFFFFFFu));
    // Octal 010 is 8: no category the code tests.
    for (uint32_t category :
         {kTraceInfo, kTraceLibraryPath, kTraceDevice, kTraceCapture, kTraceQueue, kTraceEvent, kTraceEntryExit}) {
        // A flags value of 8 enables none of the listed categories, whatever the level.
        EXPECT_FALSE(TracePasses(ParseTraceSetting("010"), 7, category, 1));
    }
    // 0x202 passes kTraceInfo and kTraceEvent but, as the next check shows, not kTraceQueue.
    EXPECT_TRUE(TracePasses(0x202, 7, kTraceInfo, 2));
    EXPECT_TRUE(TracePasses(0x202, 7, kTraceEvent, 2));
    EXPECT_FALSE(TracePasses(0x202, 7, kTraceQueue, 2));
    // With no flag bits set even threshold 0 is blocked.
    EXPECT_FALSE(TracePasses(0, 0, kTraceInfo, 0));
}

TEST(TraceOutTest, CutsLongLinesAt511Characters) {
    const std::string long_text(600, 'a');
    testing::internal::CaptureStderr();
    TraceOut("%s", long_text.c_str());
    // 600 characters come out as 511 plus a newline.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string(511, 'a') + "\n");
}

TEST(TraceOutTest, ComposedTextIsWrittenVerbatim) {
    testing::internal::CaptureStderr();
    // The % sequences are written as they stand and consume no arguments.
    TraceText("100%s done %d");
    TraceOut("value %d", 42);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "100%s done %d\nvalue 42\n");
}

TEST(LibraryPathTest, FileNameIsTheLastComponentOfThePath) {
    const std::string path = GetLibraryPath(kLibraryFullPath);
    const std::string name = GetLibraryPath(kLibraryFileName);
    ASSERT_FALSE(name.empty());
    EXPECT_EQ(name.find('/'), std::string::npos);
    ASSERT_GE(path.size(), name.size());
    // The full path must end with the file name.
    EXPECT_EQ(path.substr(path.size() - name.size()), name);
}

}  // namespace
