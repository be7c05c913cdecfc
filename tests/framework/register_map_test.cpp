/*
 * Tests CRegisterMap, a byte store of declared registers, each with an address, a size, access
 * rights and an optional IRegisterSpace hook. Read and Write check the address, the rights and the
 * range, and report each failure as an exception. Classify turns that exception into an Error
 * value plus its message. WriteUnchecked, WriteUInt32 and ReadUInt32 skip the rights checks and
 * the hooks. Hooks see every checked access by the register's start address, and a write that its
 * hook rejects leaves the register as it was.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "framework/RegisterMap.h"

namespace {

// All-ones address: Read, Write and Declare reject it with "Address is invalid." before any
// register lookup.
constexpr uint64_t kInvalid = 0xFFFFFFFFFFFFFFFFull;

// Register layout: a 256-byte string at 0x100, a 4-byte value at 4, a 4-byte value
// at 8 (adjacent), a write-only command at 0x20, a 1-byte register at 0x40.
class RegisterMapTest : public testing::Test {
protected:
    // Runs before each test, so every test starts from these five registers; 4 and 8 touch end to
    // start, so a read at 6 of 4 bytes crosses from one into the next.
    void SetUp() override {
        map.DeclareString(0x100, CRegisterMap::kReadOnly, "ABCDEFGH", 256, nullptr);
        // The cases read this value back low byte first, 0x44 at address 4.
        map.DeclareUInt32(4, CRegisterMap::kReadWrite, 0x11223344, nullptr);
        map.DeclareUInt32(8, CRegisterMap::kReadWrite, 0x55667788, nullptr);
        map.DeclareUInt32(0x20, CRegisterMap::kWriteOnly, 0, nullptr);
        const uint8_t one = 0xAB;
        // Declared through the generic Declare with one initial byte; a 4-byte read still
        // succeeds, giving 0xAB and three zeros.
        map.Declare(0x40, CRegisterMap::kReadOnly, &one, 1, nullptr);
    }
    CRegisterMap map;
};

// Which exception Classify caught, or kNone when the call returned normally.
enum class Error { kNone, kInvalidArgument, kOutOfRange, kAccess };

struct ReadCase {
    const char* name;
    uint64_t address;
    size_t length;
    std::vector<uint8_t> expected;
    Error error;
    const char* message;
};

// The catch order decides the result when an exception matches more than one clause; access_error
// is tried first.
Error Classify(const std::function<void()>& call, std::string& message) {
    try {
        call();
    } catch (const CRegisterMap::access_error& e) {
        message = e.what();
        return Error::kAccess;
    } catch (const std::out_of_range& e) {
        message = e.what();
        return Error::kOutOfRange;
    } catch (const std::invalid_argument& e) {
        message = e.what();
        return Error::kInvalidArgument;
    }
    // message is left as it was when nothing throws, so a caller that expects "" must pass a fresh
    // string.
    return Error::kNone;
}

TEST_F(RegisterMapTest, CheckedReads) {
    // Messages print addresses in decimal: 0x30 is "Register 48", 0x20 is "Register 32". "across
    // adjacent registers" ends at 6+4=10, past register 4's end at 8. "huge length" makes
    // 4+SIZE_MAX wrap around, yet it must still be a range error.
    const ReadCase cases[] = {
        {"inside string", 0x102, 4, {'C', 'D', 'E', 'F'}, Error::kNone, ""},
        {"whole value", 4, 4, {0x44, 0x33, 0x22, 0x11}, Error::kNone, ""},
        {"upper half", 6, 2, {0x22, 0x11}, Error::kNone, ""},
        {"size 1 rounds to 4", 0x40, 4, {0xAB, 0, 0, 0}, Error::kNone, ""},
        {"zero length", 4, 0, {}, Error::kNone, ""},
        {"longer than register", 4, 8, {}, Error::kOutOfRange, "Register 4 read access range error."},
        {"across adjacent registers", 6, 4, {}, Error::kOutOfRange, "Register 6 read access range error."},
        {"huge length", 4, SIZE_MAX, {}, Error::kOutOfRange, "Register 4 read access range error."},
        {"gap", 0x30, 4, {}, Error::kInvalidArgument, "Register 48 is not available."},
        {"below first", 0, 4, {}, Error::kInvalidArgument, "Register 0 is not available."},
        {"write-only", 0x20, 4, {}, Error::kAccess, "Register 32 is not readable."},
        {"invalid address", kInvalid, 4, {}, Error::kInvalidArgument, "Address is invalid."},
    };
    for (const auto& c : cases) {
        // Eight spare 0xEE bytes past the expected data let the check below catch a copy longer
        // than requested; with zero length, buffer[0] itself must stay 0xEE.
        std::vector<uint8_t> buffer(c.expected.size() + 8, 0xEE);
        std::string message;
        const Error error = Classify([&] { map.Read(c.address, buffer.data(), c.length); }, message);
        EXPECT_EQ(error, c.error) << c.name;
        EXPECT_EQ(message, c.message) << c.name;
        if (c.error == Error::kNone) {
            EXPECT_TRUE(std::equal(c.expected.begin(), c.expected.end(), buffer.begin())) << c.name;
            // The byte just past the requested length must still hold the 0xEE fill.
            EXPECT_EQ(buffer[c.length], 0xEE) << c.name;
        }
    }
}

TEST_F(RegisterMapTest, WriteAccessRightsAndUncheckedWrites) {
    const uint32_t value = 7;
    std::string message;
    // A checked write to the read-only string is refused with an access error.
    EXPECT_EQ(Classify([&] { map.Write(0x100, &value, 4); }, message), Error::kAccess);
    EXPECT_EQ(message, "Register 256 is not writable.");
    // The unchecked write goes through despite the register being read-only.
    map.WriteUnchecked(0x100, "xy", 2);
    // The 1-byte read-only register takes a full 4-byte value through WriteUInt32 and returns it
    // whole.
    map.WriteUInt32(0x40, 9);
    EXPECT_EQ(map.ReadUInt32(0x40), 9u);
    map.Write(0x20, &value, 4);  // write-only command register
    // ReadUInt32 ignores the write-only right and returns the stored command value.
    EXPECT_EQ(map.ReadUInt32(0x20), 7u);
    EXPECT_EQ(Classify([&] { map.Write(8, &value, 8); }, message), Error::kOutOfRange);
    EXPECT_EQ(message, "Register 8 write access range error.");
    // An 8-byte write to the 4-byte register at 8 is refused and leaves its contents unchanged.
    EXPECT_EQ(map.ReadUInt32(8), 0x55667788u);
    EXPECT_EQ(Classify([&] { map.Write(kInvalid, &value, 4); }, message), Error::kInvalidArgument);
    EXPECT_EQ(message, "Address is invalid.");
}

TEST_F(RegisterMapTest, DeclarationErrors) {
    std::string message;
    // Caught as std::runtime_error, so any type derived from it passes.
    try {
        map.DeclareUInt32(4, CRegisterMap::kReadWrite, 0, nullptr);
        ADD_FAILURE() << "declared twice";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Register 4 already declared.");
    }
    EXPECT_EQ(Classify([&] { map.DeclareUInt32(kInvalid, CRegisterMap::kReadWrite, 0, nullptr); }, message),
              Error::kInvalidArgument);
    EXPECT_EQ(message, "Address is invalid.");
    // A register starting inside another is accepted and found by its exact start.
    map.DeclareUInt32(0x104, CRegisterMap::kReadWrite, 0xCAFE, nullptr);
    EXPECT_EQ(map.ReadUInt32(0x104), 0xCAFEu);
    // Clear removes every register, so address 4 reads as not available and can be declared again.
    map.Clear();
    EXPECT_EQ(Classify([&] { map.ReadUInt32(4); }, message), Error::kInvalidArgument);
    map.DeclareUInt32(4, CRegisterMap::kReadWrite, 1, nullptr);
    EXPECT_EQ(map.ReadUInt32(4), 1u);
}

TEST_F(RegisterMapTest, DeclarationWithoutInitialBytesIsZeroFilled) {
    // A null initial-bytes pointer gives six zero bytes.
    map.Declare(0x200, CRegisterMap::kReadWrite, nullptr, 6, nullptr);
    std::vector<uint8_t> bytes(6, 0xEE);
    map.Read(0x200, bytes.data(), bytes.size());
    EXPECT_EQ(bytes, std::vector<uint8_t>(6, 0));
    const uint8_t written[6] = {1, 2, 3, 4, 5, 6};
    map.Write(0x200, written, sizeof written);
    map.Read(0x200, bytes.data(), bytes.size());
    EXPECT_EQ(bytes, std::vector<uint8_t>(written, written + 6));
}

TEST_F(RegisterMapTest, StringRegisters) {
    CRegisterMap strings;
    // Ten characters into an 8-byte register keep the first eight, with no room left for a
    // terminator.
    strings.DeclareString(0, CRegisterMap::kReadOnly, "0123456789", 8, nullptr);  // cut, no NUL
    char text[9] = {};
    strings.Read(0, text, 8);
    EXPECT_EQ(std::string(text, 8), "01234567");

    strings.DeclareString(0x10, CRegisterMap::kReadWrite, "abcdef", 8, nullptr);
    // WriteString stores 'x', 'y' and a NUL, 3 bytes, and leaves "def" behind them, as the
    // expected "xy\0def\0\0" shows.
    strings.WriteString(0x10, "xy");
    strings.Read(0x10, text, 8);
    EXPECT_EQ(std::string(text, 8), std::string("xy\0def\0\0", 8));

    std::string message;
    // "12345678" plus its NUL needs 9 bytes in an 8-byte register: a range error, with the old
    // contents kept.
    EXPECT_EQ(Classify([&] { strings.WriteString(0x10, "12345678"); }, message), Error::kOutOfRange);
    strings.Read(0x10, text, 8);
    EXPECT_EQ(std::string(text, 8), std::string("xy\0def\0\0", 8));
}

// Records the calls it gets; can be told to throw or to change the register.
struct Hook : IRegisterSpace {
    // Records the address before it may throw, so a rejected write is still logged; size is the
    // whole register's size, not the access length.
    GC_ERROR OnRegisterWrite(uint64_t address, void* bytes, size_t size) override {
        writes.push_back(address);
        if (fail) {
            throw std::runtime_error("rejected");
        }
        seenSize = size;
        std::memcpy(&seenValue, bytes, 4);
        return GC_ERR_SUCCESS;
    }
    GC_ERROR OnRegisterRead(uint64_t address, void* bytes, size_t) override {
        reads.push_back(address);
        // Overwrites the register's first 4 bytes before the copy out, so every checked read
        // returns readValue.
        std::memcpy(bytes, &readValue, 4);
        return GC_ERR_SUCCESS;
    }
    std::vector<uint64_t> writes, reads;
    bool fail = false;
    size_t seenSize = 0;
    uint32_t seenValue = 0;
    uint32_t readValue = 0x12345678;
};

TEST(RegisterMapHookTest, HooksRunOnCheckedAccessOnly) {
    Hook hook;
    CRegisterMap map;
    map.DeclareUInt64(0x10, CRegisterMap::kReadWrite, 0, &hook);

    uint32_t value = 0;
    // Read at offset 4 inside the 8-byte register at 0x10.
    map.Read(0x14, &value, 4);  // hook gets the register's start
    EXPECT_EQ(hook.reads, std::vector<uint64_t>{0x10});
    map.Read(0x10, &value, 4);
    EXPECT_EQ(value, 0x12345678u);
    map.Read(0x10, &value, 0);  // length 0 still calls the hook
    EXPECT_EQ(hook.reads.size(), 3u);

    const uint32_t written = 42;
    map.Write(0x10, &written, 4);
    EXPECT_EQ(hook.writes, std::vector<uint64_t>{0x10});
    EXPECT_EQ(hook.seenValue, 42u);
    // The hook saw 8, the declared UInt64 size, although only 4 bytes were written.
    EXPECT_EQ(hook.seenSize, 8u);

    map.WriteUInt32(0x10, 5);
    EXPECT_EQ(map.ReadUInt32(0x10), 5u);
    // The UInt32 accessors called neither hook: the counts are still 1 and 3.
    EXPECT_EQ(hook.writes.size(), 1u);
    EXPECT_EQ(hook.reads.size(), 3u);
}

TEST(RegisterMapHookTest, FailingWriteHookRestoresTheRegister) {
    Hook hook;
    CRegisterMap map;
    map.DeclareUInt32(0x10, CRegisterMap::kReadWrite, 0xAAAA, &hook);
    hook.fail = true;
    const uint32_t written = 0xBBBB;
    try {
        // The hook's exception passes out of Write unchanged.
        map.Write(0x10, &written, 4);
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "rejected");
    }
    // After the rejected write the register still holds its declared 0xAAAA.
    EXPECT_EQ(map.ReadUInt32(0x10), 0xAAAAu);
}

}  // namespace
