/*
 * Exercises each register node type through its byte image. A node's image is little-endian: a
 * header of limits or availability words followed by the value, or just the value when ValueOnly
 * is set. The base checks the access flags before the node's Get or Set runs. Reads may start at
 * any byte offset with any length. A write merges its bytes into the current image, is refused if
 * it touches any header byte, and is validated before Set stores the result. Each case uses a
 * fresh node from RegisterNodeFixtures.h, whose counters show whether Set was reached.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "RegisterNodeFixtures.h"
#include "camera/regmodel/RegisterStatus.h"

using namespace RegisterStatus;

namespace {

constexpr std::uint8_t kDefault = RegisterFlags::Default;
// Implemented alone: the node is present but neither readable nor writable.
constexpr std::uint8_t kImplementedOnly = RegisterFlags::Implemented;
// No flags: the node counts as not implemented for reads and writes.
constexpr std::uint8_t kNone = 0;

std::vector<std::uint32_t> ReadWords(IRegister& node, std::uint32_t offset, std::uint32_t length,
                                     std::uint16_t* status = nullptr) {
    // Zeroed so untouched words read as 0; length is in bytes and is used here as whole words.
    std::vector<std::uint32_t> words(length / 4, 0);
    const std::uint16_t s = node.Read(offset, words.data(), length);
    // status is optional, for callers that only want the words.
    if (status != nullptr) {
        *status = s;
    }
    return words;
}

std::uint16_t WriteWord(IRegister& node, std::uint32_t offset, std::uint32_t value) {
    // Passes the 4 bytes of value at the given byte offset and returns the node's status
    // unchanged.
    return node.Write(offset, &value, 4);
}

using Words = std::vector<std::uint32_t>;

// ---- numeric ----

struct NumericReadCase {
    std::uint8_t flags;
    std::uint32_t offset, length;
    Words expected;
};

TEST(NumericRWRegister, ReadsHeaderAndValueInPieces) {
    // The 16-byte image is minimum, maximum, increment and value: offset 8 for 8 bytes gives
    // increment then value, and with ValueOnly the value moves to offset 0.
    const NumericReadCase cases[] = {
        {kDefault, 0, 16, {10, 1000, 10, 500}},
        {kDefault, 12, 4, {500}},
        {kDefault, 8, 8, {10, 500}},
        {kDefault, 4, 4, {1000}},
        {kDefault | RegisterFlags::ValueOnly, 0, 4, {500}},
    };
    for (const auto& c : cases) {
        TestNumericRW<unsigned int> node(10, 1000, 10, 500);
        node.flags = c.flags;
        // Starts at 0xFFFF so the success check cannot pass on the initial value.
        std::uint16_t status = 0xFFFF;
        EXPECT_EQ(ReadWords(node, c.offset, c.length, &status), c.expected) << "offset " << c.offset;
        EXPECT_EQ(status, kSuccess);
    }
}

TEST(NumericRWRegister, ImageSizeFollowsValueOnly) {
    TestNumericRW<unsigned int> node(0, 10, 1, 0);
    // 16 bytes for header plus value, 4 once ValueOnly drops the header.
    EXPECT_EQ(node.GetSize(), 16u);
    node.flags |= RegisterFlags::ValueOnly;
    EXPECT_EQ(node.GetSize(), 4u);
}

TEST(NumericRWRegister, ImageIsLittleEndianAndPartialReadsTakeTheirBytes) {
    TestNumericRW<unsigned int> node(0, 0xFFFFFFFF, 1, 0x11223344);
    std::uint8_t bytes[4] = {0xAA, 0xAA, 0xAA, 0xAA};
    // Offset 13 is byte 1 of the value 0x11223344, whose little-endian bytes are 44 33 22 11, so a
    // 2-byte read yields 0x33 then 0x22.
    ASSERT_EQ(node.Read(13, bytes, 2), kSuccess);
    EXPECT_EQ(bytes[0], 0x33);
    EXPECT_EQ(bytes[1], 0x22);
    EXPECT_EQ(bytes[2], 0xAA);  // beyond the request: untouched
}

struct NumericWriteCase {
    const char* what;
    std::uint8_t flags;
    std::uint32_t offset;
    std::uint32_t value;
    std::uint16_t status;
    unsigned int stored;
};

TEST(NumericRWRegister, WriteChecks) {
    constexpr std::uint8_t kValueOnly = kDefault | RegisterFlags::ValueOnly;
    constexpr std::uint8_t kUnchecked = kDefault | RegisterFlags::Unchecked;
    // With the limits 10..1000 and step 10, a value must satisfy 10 <= v <= 1000 with v - 10 a
    // multiple of 10; 505 lies 495 above the minimum and fails. A refused write keeps 500.
    // Unchecked skips the limits and, with no other flags, the access flags too; ValueOnly makes
    // offset 0 the value.
    const NumericWriteCase cases[] = {
        {"valid value", kDefault, 12, 730, kSuccess, 730},
        {"minimum", kDefault, 12, 10, kSuccess, 10},
        {"maximum", kDefault, 12, 1000, kSuccess, 1000},
        {"below min", kDefault, 12, 0, kInvalidValue, 500},
        {"above max", kDefault, 12, 1010, kInvalidValue, 500},
        {"off the increment", kDefault, 12, 505, kInvalidValue, 500},
        {"header word 0", kDefault, 0, 700, kWriteProtect, 500},
        {"header word 2", kDefault, 8, 700, kWriteProtect, 500},
        {"unchecked skips limits", kUnchecked, 12, 5, kSuccess, 5},
        {"value only at 0", kValueOnly, 0, 20, kSuccess, 20},
        {"value only, off increment", kValueOnly, 0, 21, kInvalidValue, 500},
        {"write locked", kDefault | RegisterFlags::WriteLocked, 12, 20, kWriteProtect, 500},
        {"not available", kImplementedOnly, 12, 20, kNotWritable, 500},
        {"not implemented", kNone, 12, 20, kNotImplemented, 500},
        {"unchecked ignores access flags", RegisterFlags::Unchecked, 12, 3, kSuccess, 3},
    };
    for (const auto& c : cases) {
        TestNumericRW<unsigned int> node(10, 1000, 10, 500);
        node.flags = c.flags;
        EXPECT_EQ(WriteWord(node, c.offset, c.value), c.status) << c.what;
        EXPECT_EQ(node.value, c.stored) << c.what;
        // Set runs exactly once for a stored write and never for a refused one.
        EXPECT_EQ(node.sets, c.status == kSuccess ? 1 : 0) << c.what;
    }
}

TEST(NumericRWRegister, HeaderWriteFailsEvenWhenItReachesTheValue) {
    TestNumericRW<unsigned int> node(0, 1000, 1, 5);
    const std::uint32_t image[4] = {0, 1000, 1, 7};
    // A write that covers the header is refused as a whole, so the valid value word 7 is not
    // stored either.
    EXPECT_EQ(node.Write(0, image, 16), kWriteProtect);
    EXPECT_EQ(node.value, 5u);
}

TEST(NumericRWRegister, PartialWriteReplacesOnlyItsBytes) {
    TestNumericRW<unsigned int> node(0, 0xFFFFFFFF, 1, 0x11223344);
    const std::uint8_t byte = 0x99;
    // Byte 13 is the value's second byte: the write merges into the current image, replacing 0x33
    // to give 0x11229944.
    ASSERT_EQ(node.Write(13, &byte, 1), kSuccess);
    EXPECT_EQ(node.value, 0x11229944u);
}

TEST(NumericRWRegisterInt, ChecksSignedAndFullWidthRanges) {
    struct Case {
        int min, max, inc, value;
        std::uint16_t status;
    };
    // With minimum -100 and step 10, -95 lies 95 above the minimum and fails the step check. With
    // INT_MIN..INT_MAX and step 2, INT_MAX lies 2^32 - 1 above the minimum, an odd number, so it
    // fails while INT_MAX - 1 passes.
    const Case cases[] = {
        {-100, 100, 10, -90, kSuccess},
        {-100, 100, 10, -95, kInvalidValue},
        {-100, 100, 10, -110, kInvalidValue},
        {-100, 100, 10, 100, kSuccess},
        // (v - min) exceeds INT_MAX: it must be computed wider than int.
        {INT_MIN, INT_MAX, 2, INT_MAX - 1, kSuccess},
        {INT_MIN, INT_MAX, 2, INT_MAX, kInvalidValue},
        {INT_MIN, INT_MAX, 1, INT_MAX, kSuccess},
        {INT_MIN, INT_MAX, 3, INT_MIN, kSuccess},
        {INT_MIN, INT_MAX, 3, INT_MAX, kSuccess},  // 2^32 - 1 is a multiple of 3
    };
    for (const auto& c : cases) {
        // The node starts at its minimum, and the value is passed as its two's complement bit
        // pattern.
        TestNumericRW<int> node(c.min, c.max, c.inc, c.min);
        EXPECT_EQ(WriteWord(node, 12, static_cast<std::uint32_t>(c.value)), c.status)
            << c.min << ".." << c.max << " step " << c.inc << " value " << c.value;
    }
}

TEST(NumericRWRegisterInt, HeaderCarriesSignedLimits) {
    TestNumericRW<int> node(-5, 5, 1, -3);
    // The signed limits appear as their bit patterns, so -5 reads as 0xFFFFFFFB.
    EXPECT_EQ(ReadWords(node, 0, 16), (Words{static_cast<std::uint32_t>(-5), 5, 1, static_cast<std::uint32_t>(-3)}));
}

// ---- access checks and read-only nodes ----

TEST(RegisterChecks, ReadStatusByFlags) {
    struct Case {
        std::uint8_t flags;
        std::uint16_t status;
    };
    // Reading needs both Implemented and Available: Available alone still counts as not
    // implemented, Implemented alone as not readable. ReadLocked refuses a read; WriteLocked
    // leaves reads alone.
    const Case cases[] = {
        {kDefault, kSuccess},
        {kImplementedOnly, kNotReadable},
        {kNone, kNotImplemented},
        {RegisterFlags::Available, kNotImplemented},
        {kDefault | RegisterFlags::ReadLocked, kReadLocked},
        {kDefault | RegisterFlags::WriteLocked, kSuccess},
    };
    for (const auto& c : cases) {
        TestNumericRW<unsigned int> node(0, 10, 1, 4);
        node.flags = c.flags;
        constexpr std::uint32_t kUntouched = 0xEEEEEEEE;
        std::uint32_t words[4] = {kUntouched, kUntouched, kUntouched, kUntouched};
        EXPECT_EQ(node.Read(0, words, 16), c.status) << int(c.flags);
        if (c.status != kSuccess) {
            // A refused read leaves the destination alone, header included.
            for (std::uint32_t word : words) {
                EXPECT_EQ(word, kUntouched) << int(c.flags);
            }
        }
    }
}

TEST(RegisterChecks, ReadOnlyNodesRefuseWrites) {
    struct Case {
        std::uint8_t flags;
        std::uint16_t status;
    };
    // A present and available read-only node of any kind refuses with write-protect, and Unchecked
    // does not lift that, even with no other flags. Missing flags give the same codes as on a
    // read-write node.
    const Case cases[] = {
        {kDefault, kWriteProtect},
        {kImplementedOnly, kNotWritable},
        {kNone, kNotImplemented},
        {RegisterFlags::Available, kNotImplemented},
        {kDefault | RegisterFlags::Unchecked, kWriteProtect},
        {RegisterFlags::Unchecked, kWriteProtect},
    };
    for (const auto& c : cases) {
        TestNumericRO numeric;
        TestBoolRO boolean;
        TestUint64 wide;
        TestStringRO text(8, "ab");
        // The same flags and expected status apply to all four read-only kinds.
        for (RegisterBase* node : std::initializer_list<RegisterBase*>{&numeric, &boolean, &wide, &text}) {
            node->flags = c.flags;
            EXPECT_EQ(WriteWord(*node, 0, 1), c.status) << int(c.flags);
        }
    }
}

// A node kind that keeps the base's Read.
struct BareNode : RegisterBase {
    // Only the size is supplied, so reads reach the base class's Read.
    std::uint32_t GetSize() override { return 4; }
};

TEST(RegisterChecks, BaseReadRefusesByFlags) {
    // The base Read refuses even a fully flagged node, with read-locked; missing flags yield their
    // own codes instead.
    const std::pair<std::uint8_t, std::uint16_t> cases[] = {
        {kDefault, kReadLocked}, {kImplementedOnly, kNotReadable}, {kNone, kNotImplemented}};
    for (const auto& [flags, status] : cases) {
        BareNode node;
        node.flags = flags;
        std::uint32_t word = 0;
        EXPECT_EQ(node.Read(0, &word, 4), status);
    }
}

// ---- boolean ----

TEST(BoolRWRegister, AnyNonzeroImageIsTrue) {
    // Any nonzero word stores true, and reading back gives 1, not the written word.
    const std::pair<std::uint32_t, bool> cases[] = {{1, true}, {0x80000000u, true}, {0x12345678, true}, {0, false}};
    for (const auto& [image, expected] : cases) {
        TestBoolRW node;
        // Starts at the opposite value, so the check proves that the write stored something.
        node.value = !expected;
        EXPECT_EQ(WriteWord(node, 0, image), kSuccess);
        EXPECT_EQ(node.value, expected) << image;
        EXPECT_EQ(ReadWords(node, 0, 4), Words{expected ? 1u : 0u});
    }
}

TEST(BoolRWRegister, PartialWriteMergesIntoCurrentImage) {
    TestBoolRW node;
    const std::uint8_t zero = 0;
    node.value = true;  // image 1: clearing byte 1 keeps it true
    ASSERT_EQ(node.Write(1, &zero, 1), kSuccess);
    EXPECT_TRUE(node.value);
    // Clearing byte 0 leaves the image 0, so the value turns false.
    ASSERT_EQ(node.Write(0, &zero, 1), kSuccess);
    EXPECT_FALSE(node.value);
}

TEST(BoolRWRegister, WriteLockedStoresNothing) {
    TestBoolRW node;
    node.flags |= RegisterFlags::WriteLocked;
    EXPECT_EQ(WriteWord(node, 0, 1), kWriteProtect);
    // A write-locked node never calls Set.
    EXPECT_EQ(node.sets, 0);
}

TEST(NumericRWRegister, IncrementBelowOneCountsAsOne) {
    // An increment of 0 acts as 1, so 731, off any step of 10, is accepted.
    TestNumericRW<unsigned int> node(10, 1000, 0, 500);
    EXPECT_EQ(WriteWord(node, 12, 731), kSuccess);
    EXPECT_EQ(node.value, 731u);
}

// ---- enumeration ----

const std::uint32_t kTable[] = {10, 20, 30, 40};

TEST(EnumRWRegister, ImageHasOneAvailabilityWordPerEntryThenTheValue) {
    // Mask 0b1011 marks entries 0, 1 and 3 available. The image has 32 availability words whatever
    // the table length, then the value word at offset 128: 33 words, 132 bytes. Index 1 reads as
    // its table value 20.
    TestEnumRW node(kTable, 4, 0b1011);
    node.index = 1;
    ASSERT_EQ(node.GetSize(), 132u);
    Words expected(33, 0);
    expected[0] = expected[1] = expected[3] = 1;
    expected[32] = 20;
    EXPECT_EQ(ReadWords(node, 0, 132), expected);
    EXPECT_EQ(ReadWords(node, 128, 4), Words{20});
    // Offset 8 covers words 2 and 3: 0 for the unavailable entry 2, 1 for entry 3.
    EXPECT_EQ(ReadWords(node, 8, 8), (Words{0, 1}));
    node.flags |= RegisterFlags::ValueOnly;
    EXPECT_EQ(node.GetSize(), 4u);
    EXPECT_EQ(ReadWords(node, 0, 4), Words{20});
}

TEST(EnumRWRegister, IndexBeyondTheTableReadsZero) {
    TestEnumRW node(kTable, 4, 0b1011);
    // Index 4 is past the 4-entry table, so the value reads as 0.
    node.index = 4;
    EXPECT_EQ(ReadWords(node, 128, 4), Words{0});
}

TEST(EnumRWRegister, WriteChecks) {
    struct Case {
        const char* what;
        const std::uint32_t* table;
        std::uint8_t flags;
        std::uint32_t offset, value;
        std::uint16_t status;
        unsigned int index;
    };
    constexpr std::uint8_t kUnchecked = kDefault | RegisterFlags::Unchecked;
    // Writing a table value stores its index, so 40 stores 3. An unavailable entry fails unless
    // Unchecked, but a value found in no entry fails either way. With no table the written value
    // is the index itself and is still checked against the mask; 32, past the 32 availability
    // words, fails even when unchecked.
    const Case cases[] = {
        {"available entry", kTable, kDefault, 128, 40, kSuccess, 3},
        {"unavailable entry", kTable, kDefault, 128, 30, kInvalidValue, 1},
        {"unchecked takes unavailable entry", kTable, kUnchecked, 128, 30, kSuccess, 2},
        {"value in no entry", kTable, kDefault, 128, 99, kInvalidValue, 1},
        {"value in no entry, unchecked", kTable, kUnchecked, 128, 99, kInvalidValue, 1},
        {"availability words", kTable, kDefault, 0, 1, kWriteProtect, 1},
        {"value only", kTable, kDefault | RegisterFlags::ValueOnly, 0, 10, kSuccess, 0},
        {"no table: value is the index", nullptr, kDefault, 128, 3, kSuccess, 3},
        {"no table: unavailable index", nullptr, kDefault, 128, 2, kInvalidValue, 1},
        {"no table: index 32", nullptr, kUnchecked, 128, 32, kInvalidValue, 1},
        {"write locked", kTable, kDefault | RegisterFlags::WriteLocked, 128, 40, kWriteProtect, 1},
    };
    for (const auto& c : cases) {
        TestEnumRW node(c.table, 4, 0b1011);
        // Every node starts at index 1, so a refused write shows up as an unchanged index.
        node.index = 1;
        node.flags = c.flags;
        EXPECT_EQ(WriteWord(node, c.offset, c.value), c.status) << c.what;
        EXPECT_EQ(node.index, c.index) << c.what;
    }
}

// ---- string ----

TEST(StringRWRegister, Reads) {
    struct Case {
        const char* what;
        std::uint8_t flags;
        std::uint32_t offset, length;
        std::vector<std::uint8_t> expected;
    };
    constexpr std::uint8_t kValueOnly = kDefault | RegisterFlags::ValueOnly;
    // With capacity 10, the image is a 4-byte header holding 10, then the text padded with zeros;
    // reads past the text return zeros. Offset 2 for 4 bytes takes the header's last two bytes and
    // then "he".
    const Case cases[] = {
        {"header", kDefault, 0, 4, {10, 0, 0, 0}},
        {"whole image", kDefault, 0, 16, {10, 0, 0, 0, 'h', 'e', 'l', 'l', 'o', 0, 0, 0, 0, 0, 0, 0}},
        {"middle", kDefault, 6, 2, {'l', 'l'}},
        {"header and first characters", kDefault, 2, 4, {0, 0, 'h', 'e'}},
        {"at the end of the string", kDefault, 9, 4, {0, 0, 0, 0}},
        {"beyond the string", kDefault, 12, 4, {0, 0, 0, 0}},
        {"value only", kValueOnly, 1, 4, {'e', 'l', 'l', 'o'}},
    };
    for (const auto& c : cases) {
        TestStringRW node(10, "hello");
        node.flags = c.flags;
        std::vector<std::uint8_t> bytes(c.length, 0);
        EXPECT_EQ(node.Read(c.offset, bytes.data(), c.length), kSuccess) << c.what;
        EXPECT_EQ(bytes, c.expected) << c.what;
    }
}

TEST(StringRWRegister, ShortReadWritesExactlyTheBytesAskedFor) {
    TestStringRW node(16, "abcdefghij");
    std::uint8_t bytes[8];
    std::memset(bytes, 0xEE, sizeof bytes);
    // Offset 4 is the first character; only the 3 requested bytes are written, and the rest of the
    // 0xEE-filled buffer is untouched.
    ASSERT_EQ(node.Read(4, bytes, 3), kSuccess);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 3), "abc");
    for (int i = 3; i < 8; ++i) {
        EXPECT_EQ(bytes[i], 0xEE) << i;
    }
}

TEST(StringRWRegister, SizesFollowCapacity) {
    // Capacity 10 rounds up to a 12-byte value area plus the 4-byte header; the read-only string
    // has no header, so its size equals its capacity of 64.
    TestStringRW node(10, "");
    EXPECT_EQ(node.GetSize(), 16u);
    node.flags |= RegisterFlags::ValueOnly;
    EXPECT_EQ(node.GetSize(), 12u);
    TestStringRO ro(64, "");
    EXPECT_EQ(ro.GetSize(), 64u);
}

TEST(StringRWRegister, Writes) {
    struct Case {
        const char* what;
        std::uint32_t offset;
        std::string bytes;
        std::uint16_t status;
        std::string stored;
    };
    // Writes merge into the zero-padded value area, and the stored string ends at the first zero
    // byte. Offset 9 is just past "hello", so "!" is appended; a zero at offset 6 cuts the text to
    // "he". A write that touches even part of the header is refused and changes nothing.
    const Case cases[] = {
        {"first character", 4, "J", kSuccess, "Jello"},
        {"past the end", 9, "!", kSuccess, "hello!"},
        {"zero ends the string early", 6, std::string("\0", 1), kSuccess, "he"},
        {"whole value", 4, std::string("world\0\0\0\0\0\0\0", 12), kSuccess, "world"},
        {"header", 0, "abcd", kWriteProtect, "hello"},
        {"header and value", 2, "abcd", kWriteProtect, "hello"},
    };
    for (const auto& c : cases) {
        TestStringRW node(10, "hello");
        EXPECT_EQ(node.Write(c.offset, c.bytes.data(), static_cast<std::uint32_t>(c.bytes.size())), c.status) << c.what;
        EXPECT_EQ(node.value, c.stored) << c.what;
    }
}

TEST(StringRWRegister, LongCapacityWrites) {
    // A capacity beyond the inline buffer of the write.
    TestStringRW node(2000, std::string(1500, 'x'));
    const std::string tail = "end";
    // Offset 4 + 1500 is just past the run of x; the 4 bytes include the terminating zero after
    // "end".
    ASSERT_EQ(node.Write(4 + 1500, tail.data(), 4), kSuccess);
    EXPECT_EQ(node.value, std::string(1500, 'x') + "end");
}

// ---- uint64 ----

TEST(Uint64RORegister, LittleEndianImage) {
    TestUint64 node;
    node.value = 0x1122334455667788ull;
    // The 64-bit value is two little-endian words with the low half first, so offset 4 reads the
    // high half.
    EXPECT_EQ(ReadWords(node, 0, 8), (Words{0x55667788u, 0x11223344u}));
    EXPECT_EQ(ReadWords(node, 4, 4), Words{0x11223344u});
}

}  // namespace
