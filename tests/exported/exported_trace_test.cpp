// The trace lines of the exported-call frame, with every line enabled.
#include <string>

#include "exported/ProducerFixture.h"
#include "exported/StderrCapture.h"

namespace {

// The settings are read when the producer loads, which happens at its first use.
const bool kTraceEnabled = (EnableFullTrace(), true);

// Fixture for the trace tests: each check runs one exported call while stderr is captured, then
// looks for whole trace lines in the captured text.
class FrameTrace : public ProducerTest {
protected:
    // Keeps the call's return value in `status` and hands back only the text, so a test can check
    // the returned code and the lines it printed.
    template <class F>
    std::string TraceOf(F call) {
        // Capture starts before the call and stops right after it, so the returned text holds only
        // what was written during this one call.
        StderrCapture capture;
        status = call();
        return capture.Stop();
    }
    // True when `lines` appear in this order, each as a whole line.
    static bool InOrder(const std::string& trace, std::initializer_list<std::string> lines) {
        // Search start; each expected line must be found at or after the end of the previous
        // match, so the lines must appear in order.
        size_t at = 0;
        for (const std::string& line : lines) {
            // Appending the newline makes the match end a line. The check on the character before
            // it makes the match start a line. For example, "hTL=(nil)" found inside
            // "phTL=(nil)\n" is rejected, because the character before it is 'p'.
            const size_t found = trace.find(line + "\n", at);
            if (found == std::string::npos || (found > 0 && trace[found - 1] != '\n')) {
                return false;
            }
            // Points at the newline that ends the match, so a line that comes right after it still
            // passes the start-of-line check.
            at = found + line.size();
        }
        return true;
    }

    // Return code of the most recent TraceOf call; 0 until the first one.
    GC_ERROR status = 0;
};

TEST_F(FrameTrace, EntryParametersStatusTextAndExit) {
    ASSERT_TRUE(kTraceEnabled);
    void* system = nullptr;
    std::string trace = TraceOf([&] { return g.TLOpen(&system); });
    ASSERT_EQ(status, kOk);
    char expected[64];
    // The parameter line shows the address given as phTL, so the expected text is built at run
    // time with %p.
    snprintf(expected, sizeof expected, "phTL=%p", static_cast<void*>(&system));
    EXPECT_TRUE(
        InOrder(trace, {"--> Entry to TLOpen:", expected, "No Error", "<-- Exit from TLOpen:", "Status = 0x00000000"}))
        << trace;

    // A null handle fails; the trace must still show the status text and the failing code as eight
    // hex digits before the exit line.
    trace = TraceOf([&] { return g.TLClose(nullptr); });
    EXPECT_TRUE(InOrder(trace, {"--> Entry to TLClose:", "hTL=(nil)", "Given handle does not support the operation",
                                "<-- Exit from TLClose:", "Status = 0xfffffc12"}))
        << trace;
}

// The system is still open when GCCloseLib runs, so TLClose's entry and exit lines must appear
// nested between GCCloseLib's own.
TEST_F(FrameTrace, CloseLibClosesTheOpenSystemWithItsOwnLines) {
    void* system = nullptr;
    ASSERT_EQ(g.TLOpen(&system), kOk);
    const std::string trace = TraceOf([&] { return g.GCCloseLib(); });
    EXPECT_EQ(status, kOk);
    EXPECT_TRUE(InOrder(trace, {"--> Entry to GCCloseLib",
                                "--> Entry to TLClose:", "<-- Exit from TLClose:", "<-- Exit from GCCloseLib:"}))
        << trace;
}

TEST_F(FrameTrace, ParameterLinesOfSpecialArguments) {
    Tree t;
    ASSERT_NO_FATAL_FAILURE(OpenTree(t));
    uint8_t data[4];
    // The null size pointer must be traced as iSize=-1, and the address in lowercase hex.
    std::string trace = TraceOf([&] { return g.GCReadPort(t.port, 0x1F0, data, nullptr); });
    EXPECT_EQ(status, kBadParameter);
    EXPECT_NE(trace.find(", iAddress=0x1f0, pBuffer="), std::string::npos) << trace;
    EXPECT_NE(trace.find(", iSize=-1\n"), std::string::npos) << trace;

    struct {
        int32_t operation;
        const char* name;
    } const flushes[] = {{0, "ACQ_QUEUE_INPUT_TO_OUTPUT"}, {4, "ACQ_QUEUE_ALL_DISCARD"}, {5, "<...>"}, {-1, "<...>"}};
    for (const auto& f : flushes) {
        trace = TraceOf([&] { return g.DSFlushQueue(t.stream, static_cast<ACQ_QUEUE_TYPE>(f.operation)); });
        EXPECT_NE(trace.find("iOperation=" + std::to_string(f.operation) + ":" + f.name + "\n"), std::string::npos)
            << trace;
    }

    trace = TraceOf([&] { return g.IFGetDeviceInfo(t.iface, nullptr, DEVICE_INFO_ID, nullptr, nullptr, nullptr); });
    // A null string argument is traced as 'NULL' in quotes.
    EXPECT_NE(trace.find("sDeviceID='NULL'"), std::string::npos) << trace;
}

TEST_F(FrameTrace, NumPortUrlsExitLineShowsTheCount) {
    Tree t;
    ASSERT_NO_FATAL_FAILURE(OpenDevice(t));
    // Starts at 99, so "Num=1" proves the call wrote the count.
    uint32_t count = 99;
    std::string trace = TraceOf([&] { return g.GCGetNumPortURLs(t.device, &count); });
    EXPECT_EQ(status, kOk);
    EXPECT_TRUE(InOrder(trace, {"<-- Exit from GCGetNumPortURLs:", "Status = 0x00000000  Num=1"})) << trace;
    // With a null count pointer the call fails, and the exit line then shows Num=0.
    trace = TraceOf([&] { return g.GCGetNumPortURLs(t.device, nullptr); });
    EXPECT_TRUE(InOrder(trace, {"Status = 0xfffffc0f  Num=0"})) << trace;
}

TEST_F(FrameTrace, NotInitialisedTracesItsText) {
    // After the library is closed, TLOpen fails as not initialized; its entry line and error text
    // must still be traced.
    ASSERT_EQ(g.GCCloseLib(), kOk);
    const std::string trace = TraceOf([&] { return g.TLOpen(nullptr); });
    EXPECT_EQ(status, kNotInitialized);
    EXPECT_TRUE(InOrder(trace, {"--> Entry to TLOpen:", "Module not initialized", "Status = 0xfffffc16"})) << trace;
}

}  // namespace
