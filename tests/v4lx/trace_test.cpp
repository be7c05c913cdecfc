// The V4L trace gate and line format, and the integer helpers.
#include <algorithm>
#include <cctype>
#include <string>

#include <gtest/gtest.h>

#include "mcm/LogStream.h"
#include "v4lx/AlignUp.h"
#include "v4lx/V4lTrace.h"

namespace {

// Each case sets flags and level, then checks that a trace is written only when the category
// passes the flags and the level reaches minLevel; 0xFFFFFFFF passes minLevel 5, so the levels
// compare as unsigned.
TEST(V4lTrace, GateByCategoryAndUnsignedLevel) {
    // Settings are global, so they are restored at the end for later tests.
    const V4lX::TraceSettings saved = V4lX::GetTraceSettings();
    struct Case {
        std::uint32_t flags, level, category, minLevel;
        bool written;
    };
    const Case cases[] = {
        {0xFFFFFFFF, 3, V4lX::kTraceDiscovery, 2, true},
        {0xFFFFFFFF, 3, V4lX::kTraceCapture, 3, true},
        {0xFFFFFFFF, 3, V4lX::kTraceDiscovery, 4, false},
        {0xFFFFFFFF, 0xFFFFFFFF, V4lX::kTraceCapture, 5, true},
        {0xFFFFFFFF, 1, V4lX::kTraceDiscovery, 2, false},
        {4, 5, V4lX::kTraceDiscovery, 2, false},
        {4, 5, V4lX::kTraceCapture, 5, true},
        {1, 5, V4lX::kTraceCapture, 2, false},
        {8, 5, V4lX::kTraceDiscovery, 2, false},
        {0, 5, V4lX::kTraceDiscovery, 2, false},
    };
    for (const Case& c : cases) {
        V4lX::SetTraceSettingsForTesting({c.flags, c.level});
        EXPECT_EQ(V4lX::TraceEnabled(c.category, c.minLevel), c.written)
            << c.flags << " " << c.level << " " << c.category << " " << c.minLevel;
    }
    V4lX::SetTraceSettingsForTesting(saved);
}

TEST(V4lTrace, SettingsFromTheEnvironment) {
    // Flags take C-style prefixes: "0x4" reads as hex 4 and "010" as octal 8.
    setenv("V4LXAPI_TRACE_FLAGS", "0x4", 1);
    // "-1" wraps to 0xFFFFFFFF.
    setenv("V4LXAPI_TRACE_LEVEL", "-1", 1);
    V4lX::TraceSettings s = V4lX::LoadTraceSettings();
    EXPECT_EQ(s.flags, 4u);
    EXPECT_EQ(s.level, 0xFFFFFFFFu);
    setenv("V4LXAPI_TRACE_FLAGS", "010", 1);
    // With the level unset it falls back to 3, and with the flags unset they fall back to all
    // bits.
    unsetenv("V4LXAPI_TRACE_LEVEL");
    s = V4lX::LoadTraceSettings();
    EXPECT_EQ(s.flags, 8u);
    EXPECT_EQ(s.level, 3u);
    unsetenv("V4LXAPI_TRACE_FLAGS");
    EXPECT_EQ(V4lX::LoadTraceSettings().flags, 0xFFFFFFFFu);
}

TEST(V4lTrace, LineFormatAndLength) {
    testing::internal::CaptureStderr();
    V4lX::LogMessage("%s=%d", "value", 7);
    V4lX::LogMessage("%s", std::string(600, 'm').c_str());
    const std::string out = testing::internal::GetCapturedStderr();
    // Digits become 'D' so the timestamp is checked by its shape, not its value.
    std::string masked = out;
    std::replace_if(
        masked.begin(), masked.end(), [](unsigned char c) { return std::isdigit(c) != 0; }, 'D');
    const std::string stamp = "DD.DD.DDDD DD:DD:DD.DDDDDD ";
    // The 600-character message is cut to 511 characters before the newline.
    EXPECT_EQ(masked, stamp + "value=D\n" + stamp + std::string(511, 'm') + "\n");
}

TEST(IntegerHelpers, AlignUpAndQuotients) {
    struct Case {
        std::uint32_t value, alignment, expected;
    };
    // AlignUp(0xFFFFFFFF, 4) wraps to 0, and alignment 0 returns the value unchanged.
    for (const Case& c : {Case{5, 4, 8}, Case{8, 4, 8}, Case{0, 4, 0}, Case{0xFFFFFFFF, 4, 0}, Case{7, 0, 7}}) {
        EXPECT_EQ(V4lX::AlignUp(c.value, c.alignment), c.expected) << c.value << "/" << c.alignment;
    }
    // 0x80000000 * 4 overflows 32 bits, yet the result is 0x40000000, so the product is held
    // wider.
    EXPECT_EQ(V4lX::MulDiv(0x80000000u, 4, 8), 0x40000000u);
    // 10 * 3 = 30, and 30 / 4 = 7.5 rounds up to 8.
    EXPECT_EQ(V4lX::MulDivRoundUp(10, 3, 4), 8u);
    EXPECT_EQ(V4lX::DivRoundUp(10, 4), 3u);
    // A zero divisor gives 0 in all three helpers.
    EXPECT_EQ(V4lX::MulDiv(1, 2, 0), 0u);
    EXPECT_EQ(V4lX::MulDivRoundUp(1, 2, 0), 0u);
    EXPECT_EQ(V4lX::DivRoundUp(1, 0), 0u);
}

}  // namespace
