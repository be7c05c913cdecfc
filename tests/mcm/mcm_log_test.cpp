// The module log: settings, statement gates and the console output of both kinds
// of message.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "mcm/LogStream.h"

namespace {

// Every digit as 'D', so that time stamps compare as text.
std::string Mask(std::string text) {
    std::replace_if(
        text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c) != 0; }, 'D');
    return text;
}

class McmLog : public ::testing::Test {
protected:
    void SetUp() override { saved_ = GetMcmLogSettings(); }
    void TearDown() override { SetMcmLogSettingsForTesting(saved_); }

    static void Use(int syslog, int console, int kernel, int flags) {
        McmLogSettings s;
        s.syslogLevel = syslog;
        s.consoleLevel = console;
        s.kernelLevel = kernel;
        s.flags = flags;
        SetMcmLogSettingsForTesting(s);
    }

private:
    McmLogSettings saved_;
};

struct EnvCase {
    const char* value;  // null: unset
    int expected;
};

TEST_F(McmLog, ReadsIntegersLikeScanfPercentI) {
    const EnvCase cases[] = {{nullptr, 42}, {"", 42},   {"abc", 42}, {"7", 7},
                             {"0x8", 8},    {"010", 8}, {"-1", -1},  {"5 trailing", 5}};
    for (const EnvCase& c : cases) {
        if (c.value == nullptr) {
            unsetenv("XOLM_TEST_ENV_INT");
        } else {
            setenv("XOLM_TEST_ENV_INT", c.value, 1);
        }
        EXPECT_EQ(ReadEnvIntDefault("XOLM_TEST_ENV_INT", 42), c.expected) << (c.value ? c.value : "(unset)");
    }
    unsetenv("XOLM_TEST_ENV_INT");
}

TEST_F(McmLog, DefaultsWhenNothingIsSet) {
    for (const char* name :
         {"MCM_TRACE_LEVEL_SYSLOG", "MCM_TRACE_LEVEL_CONSOLE", "MCM_TRACE_LEVEL_KERNEL", "MCM_TRACE_FLAGS"}) {
        unsetenv(name);
    }
    const McmLogSettings s = LoadMcmLogSettings();
    EXPECT_EQ(s.syslogLevel, 2);
    EXPECT_EQ(s.consoleLevel, 5);
    EXPECT_EQ(s.kernelLevel, 2);
    EXPECT_EQ(s.flags, -1);
}

struct GateCase {
    int syslog, console, kernel, flags;
    std::uint32_t category;
    int level;
    bool formed;
};

TEST_F(McmLog, StatementGates) {
    const GateCase cases[] = {
        {2, 5, 2, -1, 0, kMcmError, true},   // defaults: console takes ERROR..NOTICE
        {2, 5, 2, -1, 0, kMcmNotice, true},  //
        {2, 5, 2, -1, 2, kMcmInfo, false},   // ... but no INFO
        {2, 0, 2, -1, 0, kMcmError, false},  // console silenced, nothing else takes it
        {2, 7, 2, 4, 4, kMcmDebug, true},    // register traffic only
        {2, 7, 2, 4, 8, kMcmDebug, false},   //
        {2, 7, 2, 0, 2, kMcmInfo, false},    // no flags: no INFO/DEBUG ...
        {2, 7, 2, 0, 0, kMcmWarning, true},  // ... ERROR/WARNING/NOTICE still pass
        {2, 2, 7, -1, 2, kMcmDebug, false},  // kernel level alone never forms DEBUG
        {2, 2, 7, -1, 0, kMcmError, true},   // ... but forms ERROR
        {7, 2, 2, 1, 3, kMcmDebug, false},   // every bit of the category must be set
        {6, 2, 2, -1, 1, kMcmInfo, true},    // syslog level admits INFO
    };
    for (const GateCase& c : cases) {
        Use(c.syslog, c.console, c.kernel, c.flags);
        EXPECT_EQ(McmLogEnabled(c.category, c.level), c.formed)
            << c.syslog << "/" << c.console << "/" << c.kernel << " flags " << c.flags << " cat " << c.category
            << " level " << c.level;
    }
}

TEST_F(McmLog, ConsoleLinesOfBothKinds) {
    Use(2, 7, 2, 1);
    testing::internal::CaptureStderr();
    McmTrace(kMcmWarning, 0, "WARNING: %s %d%%\n", "value", 5);
    McmTrace(kMcmDebug, 3, "DEBUG: masked\n");  // bit 2 of the category is not set
    McmTrace(kMcmDebug, 1, "DEBUG: %s\n", "shown");
    { LogStream(kMcmCatMapping, kMcmInfo) << "INFO: mapped 0x" << std::hex << 255 << "\n"; }
    { LogStream(kMcmCatRegister, kMcmDebug); }
    Use(2, 5, 2, -1);
    McmTrace(kMcmDebug, 0, "DEBUG: above the console level\n");
    { LogStream(kMcmCatGeneral, kMcmDebug) << "DEBUG: above the console level\n"; }
    const std::string out = testing::internal::GetCapturedStderr();

    const std::string stamp = "[+    D.DDDDDD]";
    EXPECT_EQ(Mask(out), stamp + "[DDDDDD][            ] WARNING: value D%\n" + stamp +
                             "[DDDDDD][            ] DEBUG: shown\n" + stamp + "[DDDDDD] INFO: mapped Dxff\n" + stamp +
                             "[DDDDDD] ");
    EXPECT_NE(out.find("][000000][ "), std::string::npos);
    EXPECT_NE(out.find("][000001][ "), std::string::npos);
    EXPECT_NE(out.find("][000008] "), std::string::npos);
    EXPECT_NE(out.find("][000004] "), std::string::npos);
}

TEST_F(McmLog, TimestampFormat) {
    const std::string stamp = McmTimestamp();
    EXPECT_EQ(Mask(stamp), "+    D.DDDDDD");
}

// Console lines of several threads at once: a stamp formed in one thread is not
// overwritten by a stamp another thread forms before the first line is written.
TEST_F(McmLog, EachThreadFormsItsStampInItsOwnBuffer) {
    const char* mine = McmTimestamp();
    const std::string before = mine;
    bool sameBuffer = true;
    std::thread([&] {
        const char* theirs = McmTimestamp();
        sameBuffer = theirs == mine;
    }).join();
    EXPECT_FALSE(sameBuffer);
    EXPECT_EQ(mine, before);
}

}  // namespace
