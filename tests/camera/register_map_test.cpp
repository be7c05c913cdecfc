/*
 * Tests how RegisterMap routes reads and writes through a two-level tree: a root map with default
 * status handling that holds a bootstrap map with its own config. A request may span nodes and
 * gaps; the map splits it into pieces, hands each to a node, a nested map or the gap handling, and
 * translates each node's status through its config. That is why the same node fault reads as
 * success with zeros at the root but as an error inside the bootstrap map. The last tests cover
 * Find's binary search, the two translation tables, and the flag, index and trigger helpers in
 * RegisterUtils.
 */
#include <gtest/gtest.h>

#include <vector>

#include "RegisterNodeFixtures.h"
#include "camera/regmodel/RegisterMap.h"
#include "camera/regmodel/RegisterStatus.h"
#include "camera/regmodel/RegisterUtils.h"

using namespace RegisterStatus;

namespace {

using Words = std::vector<std::uint32_t>;

// Root map (default configuration) holding a bootstrap map at 0:
//   bootstrap 0x00 version (RO, 0x00010002), 0x04..0x07 gap, 0x08 bool (not
//   implemented), 0x0C bool (not available), 0x10 serial (RO string, 8 chars)
//   root 0x100 numeric RW {0, 100, 5, 25}, 0x110 bool RW, 0x114 bool RW not
//   implemented, 0x118 numeric RO 7; everything else gaps.
struct RegisterTree : ::testing::Test {
    // A flags value of 0 makes a node not implemented; Implemented alone makes it present but not
    // available.
    RegisterTree() {
        version.value = 0x00010002;
        unimplemented.flags = 0;
        unavailable.flags = RegisterFlags::Implemented;
        rootUnimplemented.flags = 0;
        readOnly.value = 7;
    }

    TestNumericRO version;
    TestBoolRW unimplemented, unavailable;
    TestStringRO serial{8, "SN123"};
    // Entries are in ascending address order, which Find's search on entry ends relies on;
    // 0x04..0x07 and 0x18 up to the map's 0x20 bytes are gaps.
    RegisterMapEntry bootstrapEntries[4] = {
        {0x00, &version}, {0x08, &unimplemented}, {0x0C, &unavailable}, {0x10, &serial}};
    BootstrapRegisterConfig bootstrapConfig;
    RegisterMap bootstrap{0x20, bootstrapEntries, 4, &bootstrapConfig};

    TestNumericRW<unsigned int> numeric{0, 100, 5, 25};
    TestBoolRW flag, rootUnimplemented;
    TestNumericRO readOnly;
    RegisterMapEntry rootEntries[5] = {
        {0x000, &bootstrap}, {0x100, &numeric}, {0x110, &flag}, {0x114, &rootUnimplemented}, {0x118, &readOnly}};
    RegisterMap root{0x1000, rootEntries, 5};

    Words Read(std::uint32_t address, std::uint32_t length, std::uint16_t expectedStatus) {
        // Prefilled with 0xDEADBEEF so a test can see which words the map actually wrote; length
        // is in bytes and is taken as whole words.
        Words words(length / 4, 0xDEADBEEF);
        EXPECT_EQ(root.Read(address, words.data(), length), expectedStatus) << std::hex << address;
        return words;
    }
    std::uint16_t Write(std::uint32_t address, Words words) {
        // The word count is turned into a byte length for the map.
        return root.Write(address, words.data(), static_cast<std::uint32_t>(words.size() * 4));
    }
};

TEST_F(RegisterTree, Reads) {
    struct Case {
        const char* what;
        std::uint32_t address, length;
        std::uint16_t status;
        Words expected;  // checked on success
    };
    // Worked example: 0x110 for 12 bytes crosses three nodes and returns 0 from the false flag, 0
    // from the not-implemented node and 7 from the read-only node. At the root, gaps and
    // not-implemented nodes read as zeros with success; in the bootstrap map the same cases fail
    // with an invalid address, and an unavailable node fails with access denied.
    const Case cases[] = {
        {"root gap reads zeros", 0x80, 8, kSuccess, {0, 0}},
        {"gap then node", 0xFC, 8, kSuccess, {0, 0}},
        {"node then gap", 0x10C, 8, kSuccess, {25, 0}},
        {"header and value", 0x100, 16, kSuccess, {0, 100, 5, 25}},
        {"several nodes", 0x110, 12, kSuccess, {0, 0, 7}},
        {"after the last entry", 0x200, 4, kSuccess, {0}},
        {"beyond the map's size", 0x2000, 4, kSuccess, {0}},
        {"root: not implemented reads zeros", 0x114, 4, kSuccess, {0}},
        {"bootstrap node", 0x00, 4, kSuccess, {0x00010002}},
        {"bootstrap gap", 0x04, 4, kGenCpInvalidAddress, {}},
        {"bootstrap node then gap", 0x00, 8, kGenCpInvalidAddress, {}},
        {"bootstrap gap after last entry", 0x18, 4, kGenCpInvalidAddress, {}},
        {"bootstrap not implemented", 0x08, 4, kGenCpInvalidAddress, {}},
        {"bootstrap not available", 0x0C, 4, kGenCpAccessDenied, {}},
    };
    for (const auto& c : cases) {
        const Words words = Read(c.address, c.length, c.status);
        // Only the status of a failed read is checked here; the buffer contents after a failure
        // are checked separately.
        if (c.status == kSuccess) {
            EXPECT_EQ(words, c.expected) << c.what;
        }
    }
}

TEST_F(RegisterTree, StringThroughTwoMaps) {
    char text[8];
    // Address 0x10 passes from the root into the bootstrap map, which hands it to the serial node;
    // the 5 characters come back padded with zeros to the 8-byte capacity.
    ASSERT_EQ(root.Read(0x10, text, 8), kSuccess);
    EXPECT_EQ(std::string(text, 8), std::string("SN123\0\0\0", 8));
}

TEST_F(RegisterTree, FailedReadKeepsBytesBeforeTheFailureAndZerosAfter) {
    // The version word is copied before the gap at 0x04 fails, and the word after it is zeroed
    // rather than left as the 0xDEADBEEF fill.
    const Words words = Read(0x00, 8, kGenCpInvalidAddress);
    EXPECT_EQ(words, (Words{0x00010002, 0}));
}

TEST_F(RegisterTree, EmptyRequestTouchesNoNode) {
    // A zero length succeeds before any node or gap is consulted, even at a bootstrap gap address
    // that fails for any nonzero length.
    EXPECT_EQ(root.Read(0x118, nullptr, 0), kSuccess);
    EXPECT_EQ(root.Write(0x04, nullptr, 0), kSuccess);
    EXPECT_EQ(readOnly.gets, 0);
}

TEST_F(RegisterTree, Writes) {
    struct Case {
        const char* what;
        std::uint32_t address;
        Words words;
        std::uint16_t status;
    };
    // Root gaps swallow writes and a not-implemented root node succeeds without its Set being
    // called. Node errors are translated: the numeric header is write-protected, and 31 lies off
    // the increment of 5 above the minimum 0, so it becomes an invalid parameter.
    const Case cases[] = {
        {"root gap swallows", 0x80, {1, 2}, kSuccess},
        {"value", 0x10C, {30}, kSuccess},
        {"header", 0x100, {1}, kGenCpWriteProtect},
        {"invalid value", 0x10C, {31}, kGenCpInvalidParameter},
        {"root: not implemented succeeds", 0x114, {1}, kSuccess},
        {"root: read-only", 0x118, {1}, kGenCpWriteProtect},
        {"bootstrap gap", 0x04, {1}, kGenCpInvalidAddress},
        {"bootstrap read-only", 0x00, {1}, kGenCpWriteProtect},
        {"bootstrap not implemented", 0x08, {1}, kGenCpInvalidAddress},
        {"bootstrap not available", 0x0C, {1}, kGenCpAccessDenied},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Write(c.address, c.words), c.status) << c.what;
    }
}

TEST_F(RegisterTree, WriteAcrossNodesAndGapKeepsPiecesBeforeAFailure) {
    // gap 0xF8..0xFF swallowed, then the numeric header refuses.
    EXPECT_EQ(Write(0xF8, {1, 2, 3}), kGenCpWriteProtect);
    // bool at 0x110 set, unimplemented at 0x114 swallowed, read-only at 0x118 refuses.
    EXPECT_EQ(Write(0x110, {1, 1, 9}), kGenCpWriteProtect);
    // The bool piece before the failing node stays written, so a failed multi-node write is not
    // undone.
    EXPECT_TRUE(flag.value);
    // The not-implemented node was skipped, not set.
    EXPECT_EQ(rootUnimplemented.sets, 0);
}

// Find returns the first entry whose end lies beyond the address, even when the address falls in a
// gap before that entry starts. The entries end at 4, 8 and 32, so 8 yields c although c begins at
// 16, and 32 yields nothing although the map spans 64 bytes.
TEST(RegisterMapFind, BinarySearchOnEntryEnds) {
    TestNumericRO a, b;
    TestNumericRW<unsigned int> c(0, 1, 1, 0);  // 16 bytes
    RegisterMapEntry entries[] = {{0, &a}, {4, &b}, {16, &c}};
    RegisterMap map(64, entries, 3);
    const std::pair<std::uint32_t, int> cases[] = {{0, 0}, {3, 0}, {4, 1}, {8, 2}, {16, 2}, {31, 2}, {32, -1}};
    for (const auto& [address, index] : cases) {
        const RegisterMapEntry* found = map.Find(address);
        EXPECT_EQ(found, index < 0 ? nullptr : &entries[index]) << address;
    }
    // A map with no entries and a null table finds nothing.
    RegisterMap empty(64, nullptr, 0);
    EXPECT_EQ(empty.Find(0), nullptr);
}

TEST(RegisterMapConfig, TranslationTables) {
    struct Case {
        std::uint16_t status, root, bootstrap;
    };
    // At the root, not-implemented and not-readable become 0, so those reads succeed with zeros;
    // in the bootstrap map every node fault becomes an error, and faults outside the write-protect
    // and read-locked cases all become access denied.
    const Case cases[] = {
        {0, 0, 0},
        {kNotImplemented, 0, kGenCpInvalidAddress},
        {kNotWritable, kGenCpWriteProtect, kGenCpAccessDenied},
        {kNotReadable, 0, kGenCpAccessDenied},
        {kWriteProtect, kGenCpWriteProtect, kGenCpWriteProtect},
        {kReadLocked, kGenCpAccessDenied, kGenCpAccessDenied},
        {kInvalidValue, kGenCpInvalidParameter, kGenCpAccessDenied},
        // Codes from a nested map cross unchanged.
        {kGenCpInvalidAddress, kGenCpInvalidAddress, kGenCpInvalidAddress},
        {kGenCpInvalidParameter, kGenCpInvalidParameter, kGenCpInvalidParameter},
    };
    DefaultRegisterConfig rootConfig;
    BootstrapRegisterConfig bootstrapConfig;
    for (const auto& c : cases) {
        EXPECT_EQ(rootConfig.TranslateStatus(c.status), c.root) << std::hex << c.status;
        EXPECT_EQ(bootstrapConfig.TranslateStatus(c.status), c.bootstrap) << std::hex << c.status;
    }
    // Gaps follow the same split: success at the root, invalid address in the bootstrap map.
    EXPECT_EQ(rootConfig.GapReadStatus(), 0);
    EXPECT_EQ(rootConfig.GapWriteStatus(), 0);
    EXPECT_EQ(bootstrapConfig.GapReadStatus(), kGenCpInvalidAddress);
    EXPECT_EQ(bootstrapConfig.GapWriteStatus(), kGenCpInvalidAddress);
}

TEST(RegisterUtils, PackFindScatter) {
    const std::uint8_t flags[] = {1, 0, 1, 1};
    // PackFlags sets bit i for each nonzero flag i, so {1, 0, 1, 1} gives 0b1101; a count of zero
    // or below gives 0.
    EXPECT_EQ(PackFlags(flags, 4), 0b1101u);
    EXPECT_EQ(PackFlags(flags, 0), 0u);
    EXPECT_EQ(PackFlags(flags, -1), 0u);

    const std::uint32_t table[] = {7, 8, 9, 8};
    // FindEntryIndex returns the first match, so 8 gives 1 and not 3; a missing value or an empty
    // table also gives 0, the same as a match at index 0.
    EXPECT_EQ(FindEntryIndex(table, 4, 8), 1u);
    EXPECT_EQ(FindEntryIndex(table, 4, 9), 2u);
    EXPECT_EQ(FindEntryIndex(table, 4, 7), 0u);
    EXPECT_EQ(FindEntryIndex(table, 4, 5), 0u);
    EXPECT_EQ(FindEntryIndex(table, 0, 8), 0u);

    const std::uint32_t target[] = {3, 0, 9};
    const std::uint8_t set[] = {1, 0, 1};
    std::uint8_t out[4] = {1, 1, 1, 1};
    ScatterFlags(target, set, 3, out, 4);  // target 9 lies outside out
    // out is cleared before scattering: untouched slots 1 and 2 end as 0, slot 0 takes the clear
    // flag, slot 3 the set one, and target 9 is skipped.
    EXPECT_EQ(std::vector<std::uint8_t>(out, out + 4), (std::vector<std::uint8_t>{0, 0, 0, 1}));

    BoolHolder holder;
    // A new BoolHolder reads false.
    EXPECT_FALSE(holder.Get());
    holder.Set(true);
    EXPECT_TRUE(holder.Get());
}

TEST(RegisterUtils, TriggerActivationAvailability) {
    struct Case {
        std::uint32_t index, sourceMask;
        bool edge, level, restriction;
        std::uint32_t expectedIndex, expectedMask;
    };
    // Index 1 with edge and level support gives the mask 0b11000, which the restriction flag or
    // missing level support empties. When the current index is not in a nonempty source mask, the
    // lowest available index replaces it; an empty mask keeps the index, and an index past the
    // table offers nothing.
    const Case cases[] = {
        {1, 0b111, true, true, false, 1, 0b11000},  // Line1: both levels
        {1, 0b111, true, true, true, 1, 0},         // restriction drops levels
        {1, 0b111, true, false, false, 1, 0},       // no level group
        {0, 0b111, true, true, false, 0, 0},        // Software offers none
        {2, 0b011, true, true, false, 0, 0},        // unavailable: lowest available (0)
        {0, 0b110, true, true, false, 1, 0b11000},  // moves to Line1
        {2, 0, true, true, false, 2, 0},            // empty mask: index stays
        {5, 0, true, true, false, 5, 0},            // beyond the table: nothing offered
    };
    for (const auto& c : cases) {
        const auto result = UpdateTriggerActivationAvailability(c.index, c.sourceMask, c.edge, c.level, c.restriction);
        EXPECT_EQ(result.sourceIndex, c.expectedIndex) << c.index << "/" << c.sourceMask;
        EXPECT_EQ(result.activationMask, c.expectedMask) << c.index << "/" << c.sourceMask;
    }
}

}  // namespace
