/*
 * Tests the per-thread last-error record behind the C API. SetLastError stores a code with its
 * text, and SetLastErrorCode stores a code whose text comes from the error table. GetLastErrorImpl
 * copies the record out, reporting the size needed for the text and its terminating zero.
 * ResetLastError clears the calling thread's record, after which a read reports success with "No
 * Error". The table tests fix the text for each code, including the fallbacks for unknown,
 * implementation-specific and positive codes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "capi/LastError.h"

namespace {

struct LastError {
    GC_ERROR code;
    std::string text;
};

// code starts at 1, which matches none of the expected codes, so a read that left it untouched
// fails the checks.
LastError ReadLastError() {
    GC_ERROR code = 1;
    char text[256];
    size_t size = sizeof text;
    EXPECT_EQ(GetLastErrorImpl(&code, text, &size), GC_ERR_SUCCESS);
    // On success, size becomes the text's length plus its terminating zero.
    EXPECT_EQ(size, std::string(text).size() + 1);
    return {code, text};
}

// Each test starts from a thread without record.
class LastErrorTest : public testing::Test {
protected:
    // Resets both before and after, since the record belongs to the thread and these tests share
    // one thread.
    void SetUp() override { ResetLastError(); }
    void TearDown() override { ResetLastError(); }
};

TEST_F(LastErrorTest, ThreadWithoutRecordReadsNoError) {
    const LastError e = ReadLastError();
    EXPECT_EQ(e.code, GC_ERR_SUCCESS);
    EXPECT_EQ(e.text, "No Error");
}

TEST_F(LastErrorTest, ImplementationSpecificCodeKeepsTheRecordedError) {
    EXPECT_EQ(SetLastError(GC_ERR_INVALID_PARAMETER, "Width out of range"), GC_ERR_INVALID_PARAMETER);
    // A code in the implementation-specific range is returned to the caller but does not replace
    // the record set above.
    EXPECT_EQ(SetLastErrorCode(-10001), -10001);
    const LastError e = ReadLastError();
    EXPECT_EQ(e.code, GC_ERR_INVALID_PARAMETER);
    EXPECT_EQ(e.text, "Width out of range");
}

TEST_F(LastErrorTest, LaterCodeWithoutTextReadsTheTableText) {
    SetLastError(GC_ERR_ERROR, "Failed to open the V4L device");
    // A later code without text drops the earlier custom text, and the read then gives the table
    // text for the new code.
    SetLastErrorCode(GC_ERR_NOT_AVAILABLE);
    const LastError e = ReadLastError();
    EXPECT_EQ(e.code, GC_ERR_NOT_AVAILABLE);
    EXPECT_EQ(e.text, "Resource or information is not available at a given time in a current state");
}

TEST_F(LastErrorTest, ExplicitEmptyTextIsKept) {
    // An empty text given explicitly is stored as it is, not replaced by the table text.
    SetLastError(GC_ERR_ERROR, "");
    const LastError e = ReadLastError();
    EXPECT_EQ(e.code, GC_ERR_ERROR);
    EXPECT_EQ(e.text, "");
}

TEST_F(LastErrorTest, CodeOutsideTheTableReadsUnknownError) {
    // The table has no text for this code, so the read falls back to "Unknown error".
    SetLastErrorCode(GC_ERR_BUFFER_TOO_SMALL);
    const LastError e = ReadLastError();
    EXPECT_EQ(e.code, GC_ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(e.text, "Unknown error");
}

TEST_F(LastErrorTest, ResetForgetsTheRecord) {
    SetLastError(GC_ERR_TIMEOUT, "late");
    ResetLastError();
    const LastError e = ReadLastError();
    EXPECT_EQ(e.code, GC_ERR_SUCCESS);
    EXPECT_EQ(e.text, "No Error");
}

TEST_F(LastErrorTest, ThreadsKeepTheirOwnRecords) {
    SetLastError(GC_ERR_ABORT, "main");
    LastError other{};
    LastError fresh{};
    // A new thread starts without a record and sees success, whatever the main thread set. Its own
    // SetLastError leaves the main thread's record untouched.
    std::thread worker([&] {
        fresh = ReadLastError();
        SetLastError(GC_ERR_TIMEOUT, "worker");
        other = ReadLastError();
    });
    worker.join();
    EXPECT_EQ(fresh.code, GC_ERR_SUCCESS);
    EXPECT_EQ(other.code, GC_ERR_TIMEOUT);
    EXPECT_EQ(other.text, "worker");
    const LastError mine = ReadLastError();
    EXPECT_EQ(mine.code, GC_ERR_ABORT);
    EXPECT_EQ(mine.text, "main");
}

TEST_F(LastErrorTest, SizeProtocolOfTheText) {
    SetLastErrorCode(GC_ERR_TIMEOUT);
    const std::string full = GetErrorText(GC_ERR_TIMEOUT);
    GC_ERROR code = 0;
    size_t size = 0;

    // A null buffer asks for the size only: the call succeeds, sets size to the text length plus
    // one and still fills in the code.
    EXPECT_EQ(GetLastErrorImpl(&code, nullptr, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(size, full.size() + 1);
    EXPECT_EQ(code, GC_ERR_TIMEOUT);

    char buffer[128];
    std::memset(buffer, 'x', sizeof buffer);
    size = 0;
    // A size of 0 with a buffer gives BUFFER_TOO_SMALL and the needed size, and writes nothing.
    EXPECT_EQ(GetLastErrorImpl(&code, buffer, &size), GC_ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(size, full.size() + 1);
    EXPECT_EQ(buffer[0], 'x');

    // One byte short: the text is cut to fit with its terminating zero, so "abc" with size 3
    // leaves "ab", and the needed size is still reported.
    size = full.size();  // one byte short
    EXPECT_EQ(GetLastErrorImpl(&code, buffer, &size), GC_ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(size, full.size() + 1);
    EXPECT_EQ(std::string(buffer), full.substr(0, full.size() - 1));

    size = sizeof buffer;
    // With enough room, the whole text is copied and size reports exactly the bytes used.
    EXPECT_EQ(GetLastErrorImpl(&code, buffer, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(size, full.size() + 1);
    EXPECT_EQ(std::string(buffer), full);

    // Reading changes nothing.
    EXPECT_EQ(ReadLastError().code, GC_ERR_TIMEOUT);
}

struct TextCase {
    GC_ERROR code;
    const char* text;
};

class ErrorTextTest : public testing::TestWithParam<TextCase> {};

TEST_P(ErrorTextTest, GetErrorText) {
    EXPECT_STREQ(GetErrorText(GetParam().code), GetParam().text);
}

// Codes -1001 to -1015 have their own texts. Other negative codes down to -9999 read "Unknown
// error", -10000 and -10001 read the implementation-specific text, and the positive code 5 reads
// "Invalid error code".
INSTANTIATE_TEST_SUITE_P(
    Codes, ErrorTextTest,
    testing::Values(TextCase{0, "No Error"}, TextCase{-1001, "Unspecified runtime error"},
                    TextCase{-1002, "Module not initialized"},
                    TextCase{-1003, "Requested operation is not implemented"},
                    TextCase{-1004, "Requested resource is already in use"},
                    TextCase{-1005, "Requested operation is not allowed"},
                    TextCase{-1006, "Given handle does not support the operation"},
                    TextCase{-1007, "ID could not be connected to a resource"},
                    TextCase{-1008, "The function has no data to work on"},
                    TextCase{-1009, "One of the parameter given was not valid or out of range"},
                    TextCase{-1010, "Communication error has occurred"},
                    TextCase{-1011, "An operation's timeout time expired before it could be completed"},
                    TextCase{-1012, "An operation has been aborted before it could be completed"},
                    TextCase{-1013, "No Buffer announced or one or more buffers with invalid buffer size"},
                    TextCase{-1014, "Resource or information is not available at a given time in a current state"},
                    TextCase{-1015, "A given address is out of range or invalid for internal reasons"},
                    TextCase{-1016, "Unknown error"}, TextCase{-1017, "Unknown error"},
                    TextCase{-1022, "Unknown error"}, TextCase{-1, "Unknown error"}, TextCase{-9999, "Unknown error"},
                    TextCase{-10000, "Implementation specific error occurred"},
                    TextCase{-10001, "Implementation specific error occurred"}, TextCase{5, "Invalid error code"}));

// GetGenTLErrorText uses only the table, so positive and implementation-specific codes both read
// "Unknown error", unlike in GetErrorText.
TEST(GenTLErrorTextTest, PositiveAndImplementationCodesAreUnknownInTheTable) {
    EXPECT_STREQ(GetGenTLErrorText(5), "Unknown error");
    EXPECT_STREQ(GetGenTLErrorText(-10001), "Unknown error");
    EXPECT_STREQ(GetGenTLErrorText(-1015), "A given address is out of range or invalid for internal reasons");
}

}  // namespace
