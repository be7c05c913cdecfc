// The first third's catalogue files against the register list's own counts:
// per block registers, writable registers, getters and setters, and the
// getters and setters of the whole third by kind.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "CatalogueTables.h"

namespace {

using namespace catalogue;
using ap1302regs::Access;
using ap1302regs::Kind;

// Rows follow kFirst's block order. Each gives registers, writable registers, getters and setters
// as Count derives them: registers and writable count distinct addresses, while getters and
// setters count entries.
TEST(FirstThirdCatalogue, BlockCounts) {
    const Counts expected[] = {
        {205, 75, 369, 155}, {342, 48, 706, 96},  {323, 70, 384, 119},
        {94, 88, 177, 159},  {144, 65, 342, 110}, {406, 54, 746, 94},
    };
    // Guards the index pairing below against a block being added or dropped.
    ASSERT_EQ(std::size(kFirst), std::size(expected));
    for (std::size_t b = 0; b < std::size(kFirst); ++b) {
        EXPECT_EQ(Count(kFirst[b].entries), expected[b]) << kFirst[b].name;
    }
}

// Across the third, names must be unique, every entry must be 16 bits wide, and none may have
// Access::RWU. The bool rule holds both ways: a one-bit field is always B, and B is never wider.
// With width fixed at 16, no whole register can be B, so no whole B key can appear.
TEST(FirstThirdCatalogue, KindCountsAndScheme) {
    // Key: whole register or field, and the kind.
    std::map<std::string, int> getters, setters;
    std::set<std::string> names;
    for (const Block& block : kFirst) {
        for (const Entry& e : block.entries) {
            EXPECT_TRUE(names.insert(e.name).second) << "duplicate " << e.name;
            EXPECT_EQ(e.width, 16) << e.name;
            EXPECT_NE(e.access, Access::RWU) << e.name << ": 16-bit setters are all checked";
            EXPECT_EQ(e.kind == Kind::B, e.hi == e.lo) << e.name << ": every one-bit field is a bool";
            // Indexed by the Kind value, so this array must follow the order of the Kind
            // enumerators. Reordering either one mislabels the keys.
            const char* kinds[] = {"U", "B", "UF", "SF"};
            const std::string key = std::string(Whole(e) ? "whole " : "field ") + kinds[static_cast<int>(e.kind)];
            ++getters[key];
            if (e.access != Access::R) {
                ++setters[key];
            }
        }
    }
    // These totals agree with the block rows above: getters add up to 2724 and setters to 733
    // either way.
    const std::map<std::string, int> expectedGetters{{"whole U", 993},  {"field U", 961}, {"field B", 184},
                                                     {"whole SF", 430}, {"whole UF", 40}, {"field SF", 29},
                                                     {"field UF", 87}};
    const std::map<std::string, int> expectedSetters{{"whole U", 194},  {"field U", 136}, {"field B", 137},
                                                     {"whole SF", 132}, {"whole UF", 27}, {"field SF", 23},
                                                     {"field UF", 84}};
    EXPECT_EQ(getters, expectedGetters);
    EXPECT_EQ(setters, expectedSetters);
}

}  // namespace
