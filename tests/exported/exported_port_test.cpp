// The port functions: the register-access exception table, stacked reads and
// writes, register failures of the module register maps, and a port operation
// that records its own error.
#include <cstring>
#include <functional>

#include "exported/ProducerFixture.h"
#include "exported/StderrCapture.h"

namespace {

using namespace testproducer;

class PortFunctions : public ProducerTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ProducerTest::SetUp());
        ASSERT_NO_FATAL_FAILURE(OpenDevice(t));
    }

    // Calls and keeps the trace the call wrote.
    template <class F>
    GC_ERROR Traced(F call) {
        StderrCapture capture;
        const GC_ERROR status = call();
        trace = capture.Stop();
        return status;
    }

    Tree t;
    std::string trace;
};

struct ExceptionCase {
    uint64_t address;
    GC_ERROR status;
    const char* traced;     // a line the call must trace
    const char* notTraced;  // a text it must not trace (null: none)
    const char* recorded;   // the last error's text
};

// What the register-access functions make of the exceptions of a port: the
// consumer reads the exception's text as the last error, whatever the trace says.
const ExceptionCase kExceptionTable[] = {
    {kThrowInvalidArgument, kBadAddress, "test invalid argument", nullptr, "test invalid argument"},
    {kThrowOutOfRange, kBadAddress, "test out of range", nullptr, "test out of range"},
    {kThrowAccessError, kDenied, "test access error", nullptr, "test access error"},
    {kThrowRuntimeError, kError, "Unknown exception.", "test runtime error", "test runtime error"},
    {kThrowNonStandard, kError, "Unknown exception.", nullptr, "Unspecified runtime error"},
};

TEST_F(PortFunctions, RegisterAccessTranslatesExceptionsByItsTable) {
    for (const ExceptionCase& c : kExceptionTable) {
        SCOPED_TRACE(c.traced);
        uint8_t data[4] = {};
        size_t size = sizeof data;
        PORT_REGISTER_STACK_ENTRY entries[2] = {{0, data, 4}, {c.address, data, 4}};
        size_t count = 2;
        const std::function<GC_ERROR()> calls[] = {
            [&] { return g.GCReadPort(t.port, c.address, data, &size); },
            [&] { return g.GCWritePort(t.port, c.address, data, &size); },
            [&] { return g.GCReadPortStacked(t.port, entries, &count); },
            [&] { return g.GCWritePortStacked(t.port, entries, &count); },
        };
        for (const auto& call : calls) {
            count = 2;
            EXPECT_EQ(Traced(call), c.status);
            EXPECT_NE(trace.find(std::string(c.traced) + "\n"), std::string::npos) << trace;
            if (c.notTraced != nullptr) {
                EXPECT_EQ(trace.find(c.notTraced), std::string::npos) << trace;
            }
            const LastError last = ReadLastError(g);
            EXPECT_EQ(last.code, c.status);
            EXPECT_EQ(last.text, c.recorded);
        }
        // The stacked read counts the entry that was read before the failure.
        count = 2;
        g.GCReadPortStacked(t.port, entries, &count);
        EXPECT_EQ(count, 1u);
    }
}

TEST_F(PortFunctions, OtherPortFunctionsReportExceptionsAsUnspecifiedErrors) {
    // Outside the register-access table every exception is GC_ERR_ERROR with its text,
    // traced and kept as the last error.
    struct {
        int32_t command;
        const char* traced;
        const char* recorded;  // the last error's text
    } const cases[] = {
        {kInfoThrowRuntimeError, "test info failure", "test info failure"},
        {kInfoThrowNonStandard, "Unknown exception.", "Unspecified runtime error"},
        {kInfoThrowInvalidArgument, "test info invalid argument", "test info invalid argument"},
        {kInfoThrowOutOfRange, "test info out of range", "test info out of range"},
        {kInfoThrowAccessError, "test info access error", "test info access error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.traced);
        INFO_DATATYPE type;
        char text[64];
        size_t size = sizeof text;
        EXPECT_EQ(
            Traced([&] { return g.GCGetPortInfo(t.port, static_cast<PORT_INFO_CMD>(c.command), &type, text, &size); }),
            kError);
        EXPECT_NE(trace.find(std::string(c.traced) + "\n"), std::string::npos) << trace;
        const LastError last = ReadLastError(g);
        EXPECT_EQ(last.code, kError);
        EXPECT_EQ(last.text, c.recorded);
    }
}

TEST_F(PortFunctions, PortOperationThatRecordsItsOwnErrorKeepsIt) {
    uint8_t data[4];
    size_t size = sizeof data;
    EXPECT_EQ(g.GCReadPort(t.port, kRecordOwnError, data, &size), kOwnRecord);
    const LastError last = ReadLastError(g);
    EXPECT_EQ(last.code, GC_ERR_IO);
    EXPECT_EQ(last.text, "test recorded error");
}

struct ModuleRegisterCase {
    const char* what;
    bool write;
    uint64_t address;
    size_t size;
    GC_ERROR status;
    const char* traced;
};

// Register failures of the system module's register map (0x4 InterfaceCount is
// read-only; the interface's 0x280 is write-only).
const ModuleRegisterCase kModuleRegisterCases[] = {
    {"write to a read-only register", true, 0x4, 4, kDenied, "Register 4 is not writable."},
    {"read beyond the register", false, 0x4, 8, kBadAddress, "Register 4 read access range error."},
    {"address without register", false, 0x3, 4, kBadAddress, "Register 3 is not available."},
};

TEST_F(PortFunctions, ModuleRegisterFailuresBecomeStatuses) {
    for (const ModuleRegisterCase& c : kModuleRegisterCases) {
        SCOPED_TRACE(c.what);
        uint8_t data[8] = {};
        size_t size = c.size;
        EXPECT_EQ(Traced([&] {
                      return c.write ? g.GCWritePort(t.system, c.address, data, &size)
                                     : g.GCReadPort(t.system, c.address, data, &size);
                  }),
                  c.status);
        EXPECT_NE(trace.find(std::string(c.traced) + "\n"), std::string::npos) << trace;
        EXPECT_EQ(ReadLastError(g).code, c.status);
    }
    uint8_t data[4];
    size_t size = sizeof data;
    EXPECT_EQ(Traced([&] { return g.GCReadPort(t.iface, 0x280, data, &size); }), kDenied);
    EXPECT_NE(trace.find("Register 640 is not readable.\n"), std::string::npos) << trace;
}

TEST_F(PortFunctions, StackedWriteStopsAtANullBufferAndKeepsTheCount) {
    uint32_t values[3] = {0x11111111, 0x22222222, 0x33333333};
    PORT_REGISTER_STACK_ENTRY entries[3] = {{0x10, &values[0], 4}, {0x20, nullptr, 4}, {0x30, &values[2], 4}};
    size_t count = 3;
    EXPECT_EQ(g.GCWritePortStacked(t.port, entries, &count), kBadParameter);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(ReadLastError(g).code, kBadParameter);

    uint32_t read[3] = {1, 1, 1};
    PORT_REGISTER_STACK_ENTRY readBack[3] = {{0x10, &read[0], 4}, {0x20, &read[1], 4}, {0x30, &read[2], 4}};
    count = 3;
    ASSERT_EQ(g.GCReadPortStacked(t.port, readBack, &count), kOk);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(read[0], 0x11111111u);  // written before the failing entry
    EXPECT_EQ(read[1], 0u);
    EXPECT_EQ(read[2], 0u);  // not reached
}

TEST_F(PortFunctions, StackedReadCountsTheEntriesRead) {
    uint32_t values[2] = {0xA1A2A3A4, 0xB1B2B3B4};
    PORT_REGISTER_STACK_ENTRY writes[2] = {{0x40, &values[0], 4}, {0x44, &values[1], 4}};
    size_t count = 2;
    ASSERT_EQ(g.GCWritePortStacked(t.port, writes, &count), kOk);

    uint32_t read[3] = {};
    PORT_REGISTER_STACK_ENTRY entries[3] = {
        {0x40, &read[0], 4}, {0x44, &read[1], 4}, {kReturnAccessDenied, &read[2], 4}};
    count = 3;
    EXPECT_EQ(g.GCReadPortStacked(t.port, entries, &count), kDenied);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(read[0], values[0]);
    EXPECT_EQ(read[1], values[1]);

    entries[1].pBuffer = nullptr;  // a null buffer in the middle entry
    count = 3;
    EXPECT_EQ(g.GCReadPortStacked(t.port, entries, &count), kBadParameter);
    EXPECT_EQ(count, 1u);

    count = 0;
    EXPECT_EQ(g.GCReadPortStacked(t.port, entries, &count), kOk);
    EXPECT_EQ(count, 0u);

    count = 3;
    EXPECT_EQ(g.GCReadPortStacked(nullptr, entries, &count), kBadHandle);
    EXPECT_EQ(count, 0u);  // returned before the loop

    ASSERT_EQ(g.GCCloseLib(), kOk);
    count = 3;
    EXPECT_EQ(g.GCReadPortStacked(t.port, entries, &count), kNotInitialized);
    EXPECT_EQ(count, 0u);
}

}  // namespace
