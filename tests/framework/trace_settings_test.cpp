// Runs with GENTL_TRACE_FLAGS=0x202 and GENTL_TRACE_LEVEL=-1 in its environment
// (tests/framework/CMakeLists.txt): the settings are those read at load time.
#include <gtest/gtest.h>

#include <cstdlib>

#include "framework/Trace.h"

TEST(TraceSettingsAtLoadTest, ReadFromTheEnvironmentOnce) {
    EXPECT_EQ(TraceFlags(), 0x202u);
    EXPECT_EQ(TraceLevel(), 0xFFFFFFFFu);
    EXPECT_TRUE(TraceEnabled(kTraceInfo, 5));
    EXPECT_TRUE(TraceEnabled(kTraceEvent, 2));
    EXPECT_FALSE(TraceEnabled(kTraceEntryExit, 4));

    setenv("GENTL_TRACE_FLAGS", "0", 1);
    EXPECT_EQ(TraceFlags(), 0x202u);
}
