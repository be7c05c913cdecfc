// The catalogue files of the second and last thirds against the register map's
// own counts (per block: registers, writable registers, getters, setters; the
// 32-bit registers by kind), and the whole family of three thirds against the
// rules that bind all of it: no name twice, no two registers overlapping, no
// two fields of a register overlapping, bools exactly one bit wide, 32-bit
// registers read-only below 0x1000, the status block 0x0D50..0x0E32 read-only.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "CatalogueTables.h"

namespace {

using namespace catalogue;
using ap1302regs::Access;
using ap1302regs::Kind;

TEST(SecondThirdCatalogue, BlockCounts) {
    const Counts expected[] = {
        {8, 8, 38, 38},        // camera module's registers
        {44, 0, 55, 0},        // status
        {10, 10, 35, 35},      // control, orientation, zoom, effect, JPEG control
        {109, 109, 327, 327},  // JPEG quantisation
        {32, 32, 67, 67},      // OSD, panorama, bracketing, face, interleave, bubble
        {13, 13, 45, 45},      // preview, snapshot, video context, system
        {17, 17, 31, 31},      // AE and AF
        {95, 95, 99, 99},      // AWB control and colour-correction calibration
        {39, 39, 39, 39},      // AWB calibration temperatures and reference points
        {46, 46, 111, 111},    // AWB zone bounds, skin, configuration, quality, snapshot
        {36, 36, 61, 61},      // image pipeline tuning
    };
    ASSERT_EQ(std::size(kSecond), std::size(expected));
    for (size_t b = 0; b < std::size(kSecond); ++b) {
        EXPECT_EQ(Count(kSecond[b].entries), expected[b]) << kSecond[b].name;
    }
    EXPECT_EQ(Count(Join(kSecond)), (Counts{449, 405, 908, 853}));
    for (const Entry& e : Join(kSecond)) {
        EXPECT_EQ(e.width, 16) << e.name;
        EXPECT_EQ(e.access == Access::R, 0x0D50 <= e.address && e.address <= 0x0E32) << e.name;
    }
}

TEST(LastThirdCatalogue, PartCounts) {
    const Counts expected[] = {
        {133, 131, 191, 189}, {129, 128, 189, 188}, {116, 111, 199, 185}, {115, 108, 210, 189}, {387, 72, 489, 174},
    };
    for (size_t b = 0; b < std::size(kLast); ++b) {
        EXPECT_EQ(Count(kLast[b].entries), expected[b]) << kLast[b].name;
    }
    std::vector<Entry> sixteen;
    for (size_t b = 0; b + 1 < std::size(kLast); ++b) {
        sixteen.insert(sixteen.end(), kLast[b].entries.begin(), kLast[b].entries.end());
    }
    EXPECT_EQ(Count(sixteen), (Counts{493, 478, 789, 751}));
    EXPECT_EQ(sixteen.front().name, std::string("Atm_ctrl_ATMG_MODE")) << "the last third starts at ATM_CTRL";
    EXPECT_EQ(sixteen.back().address, 0xFFFEu) << "and ends at 0xFFFE";
}

TEST(LastThirdCatalogue, ThirtyTwoBitRegistersByKind) {
    // Key: "whole" or "field", the kind with its fraction bits, and the access.
    std::map<std::string, int> getters;
    std::set<std::string> unchecked;
    for (const Entry& e : kLast[4].entries) {
        EXPECT_EQ(e.width, 32) << e.name;
        EXPECT_EQ(e.address % 4, 0u) << e.name;
        EXPECT_EQ(e.access == Access::R, e.address < 0x1000) << e.name;
        const char* kinds[] = {"u", "b", "u.", "s."};
        std::string key = std::string(Whole(e) ? "whole " : "field ") + kinds[static_cast<int>(e.kind)];
        if (e.kind == Kind::UF || e.kind == Kind::SF) {
            key += std::to_string(e.fractionBits);
        }
        ++getters[key];
        if (e.access == Access::RWU) {
            unchecked.insert(e.name);
        }
    }
    const std::map<std::string, int> expected{
        {"whole u", 327}, {"whole s.10", 24}, {"whole s.16", 20}, {"whole s.0", 5}, {"whole u.16", 3}, {"whole s.8", 2},
        {"whole u.8", 2}, {"whole u.32", 2},  {"field b", 48},    {"field u", 32},  {"field u.1", 24},
    };
    EXPECT_EQ(getters, expected);
    // Only the five writable signed fixed-point whole registers go unchecked.
    EXPECT_EQ(unchecked, (std::set<std::string>{"REG_1188", "REG_5418", "REG_6020", "REG_6024", "REG_6028"}));
}

TEST(AccessorFamily, ThreeThirdsFormOneConsistentMap) {
    std::vector<Entry> all = Join(kFirst);
    for (const auto& third : {Join(kSecond), Join(kLast)}) {
        all.insert(all.end(), third.begin(), third.end());
    }
    std::set<std::string> names;
    std::map<unsigned, int> widthAt;
    std::map<unsigned, std::uint32_t> fieldBits;
    std::map<unsigned, std::set<Access>> accessAt;
    std::map<int, std::set<int>> fractionBits;  // by register width
    for (const Entry& e : all) {
        EXPECT_TRUE(names.insert(e.name).second) << "name used twice: " << e.name;
        auto [it, added] = widthAt.emplace(e.address, e.width);
        EXPECT_TRUE(added || it->second == e.width) << e.name << ": register width differs";
        EXPECT_EQ(e.address % (e.width / 8), 0u) << e.name << ": misaligned";
        EXPECT_TRUE(0 <= e.lo && e.lo <= e.hi && e.hi < e.width) << e.name;
        EXPECT_EQ(e.kind == Kind::B, e.hi == e.lo) << e.name << ": bools are exactly the one-bit fields";
        EXPECT_TRUE(e.fractionBits == 0 || e.kind == Kind::UF || e.kind == Kind::SF) << e.name;
        EXPECT_LE(e.fractionBits, e.hi - e.lo + 1) << e.name;
        EXPECT_TRUE(e.access != Access::RWU || (e.kind == Kind::SF && e.width == 32 && Whole(e))) << e.name;
        accessAt[e.address].insert(e.access == Access::R ? Access::R : Access::RW);
        if (e.kind == Kind::UF || e.kind == Kind::SF) {
            fractionBits[e.width].insert(e.fractionBits);
        }
        if (!Whole(e)) {
            const std::uint32_t mask =
                static_cast<std::uint32_t>(((std::uint64_t{1} << (e.hi - e.lo + 1)) - 1) << e.lo);
            EXPECT_EQ(fieldBits[e.address] & mask, 0u) << e.name << ": overlaps another field";
            fieldBits[e.address] |= mask;
        }
        if (0x0D50 <= e.address && e.address <= 0x0E32) {
            EXPECT_EQ(e.access, Access::R) << e.name << ": the status block is read-only";
        }
    }
    const std::map<int, std::set<int>> expectedFractionBits{
        {16, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 14, 15, 16}},
        {32, {0, 1, 8, 10, 16, 32}},
    };
    EXPECT_EQ(fractionBits, expectedFractionBits);
    // A register is read-only or writable as a whole.
    for (const auto& [address, accesses] : accessAt) {
        EXPECT_EQ(accesses.size(), 1u) << "register 0x" << std::hex << address;
    }
    // No two registers share a byte.
    unsigned end = 0;
    for (const auto& [address, width] : widthAt) {
        EXPECT_GE(address, end) << "register 0x" << std::hex << address << " overlaps its predecessor";
        end = address + width / 8;
    }
    int sixteen = 0, thirtyTwo = 0;
    for (const auto& [address, width] : widthAt) {
        (width == 16 ? sixteen : thirtyTwo)++;
    }
    EXPECT_EQ(sixteen, 2456);
    EXPECT_EQ(thirtyTwo, 387);
    std::set<unsigned> writable16;
    for (const Entry& e : all) {
        if (e.width == 16 && e.access != Access::R) {
            writable16.insert(e.address);
        }
    }
    EXPECT_EQ(writable16.size(), 1283u);
}

// Runs of like registers are split between the thirds; together the thirds
// hold every member once, at the address its index gives.
TEST(AccessorFamily, RunsSplitBetweenThirdsAreComplete) {
    std::map<std::string, unsigned> whole;
    for (const auto& blocks : {Join(kFirst), Join(kSecond), Join(kLast)}) {
        for (const Entry& e : blocks) {
            if (Whole(e)) {
                whole.emplace(e.name, e.address);
            }
        }
    }
    const struct {
        const char* prefix;
        bool pairs;  // NAME_<n>_<n+1> for even n, else NAME_<n>
        int count;   // registers in the run
        unsigned base, stride;
    } runs[] = {
        {"JPEGQ_", true, 128, 0x101A, 2},
        {"OSD_TEXT_", true, 16, 0x112C, 2},
        {"CURVE_", true, 16, 0x712A, 2},
        {"ACT_LUT_", false, 17, 0x607A, 2},
        {"AWB_CALIB_CC_", false, 96, 0x515E, 2},
        {"PCR_LUT_", false, 32, 0x7150, 2},
        {"AWB_CALIB_REF_QY_", false, 8, 0x523E, 2},
    };
    for (const auto& run : runs) {
        for (int k = 0; k < run.count; ++k) {
            const int n = run.pairs ? 2 * k : k;
            std::string name = run.prefix + std::to_string(n);
            if (run.pairs) {
                name += "_" + std::to_string(n + 1);
            }
            const auto it = whole.find(name);
            ASSERT_NE(it, whole.end()) << name << " is in no third";
            EXPECT_EQ(it->second, run.base + run.stride * k) << name;
        }
    }
}

}  // namespace
