// The first third's catalogue files against the register list's own counts:
// per block registers, writable registers, getters and setters, and the
// getters and setters of the whole third by kind.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "ap1302regs/AccessorKinds.h"

namespace {

using ap1302regs::Access;
using ap1302regs::Kind;

struct Entry {
    const char* name;
    unsigned address;
    int width, hi, lo;
    Kind kind;
    int fractionBits;
    Access access;
};

#define AP1302_ACCESSOR(NAME, ADDR, WIDTH, HI, LO, KIND, F, ACCESS) \
    {#NAME, ADDR, WIDTH, HI, LO, Kind::KIND, F, Access::ACCESS},
const std::vector<Entry> kBlocks[] = {
    {
#include "ap1302regs/catalogue/first_block1.def"
    },
    {
#include "ap1302regs/catalogue/first_block2.def"
    },
    {
#include "ap1302regs/catalogue/first_block3.def"
    },
    {
#include "ap1302regs/catalogue/first_block4.def"
    },
    {
#include "ap1302regs/catalogue/first_block5.def"
    },
    {
#include "ap1302regs/catalogue/first_block6.def"
    },
};
#undef AP1302_ACCESSOR

bool Whole(const Entry& e) {
    return e.hi - e.lo + 1 == e.width;
}

struct Counts {
    int registers, writable, getters, setters;
    bool operator==(const Counts& o) const {
        return registers == o.registers && writable == o.writable && getters == o.getters && setters == o.setters;
    }
};

void PrintTo(const Counts& c, std::ostream* os) {
    *os << c.registers << " registers, " << c.writable << " writable, " << c.getters << " getters, " << c.setters
        << " setters";
}

TEST(FirstThirdCatalogue, BlockCounts) {
    const Counts expected[] = {
        {205, 75, 369, 155}, {342, 48, 706, 96},  {323, 70, 384, 119},
        {94, 88, 177, 159},  {144, 65, 342, 110}, {406, 54, 746, 94},
    };
    for (int b = 0; b < 6; ++b) {
        std::set<unsigned> registers, writable;
        Counts counts{0, 0, 0, 0};
        for (const Entry& e : kBlocks[b]) {
            registers.insert(e.address);
            ++counts.getters;
            if (e.access != Access::R) {
                writable.insert(e.address);
                ++counts.setters;
            }
        }
        counts.registers = static_cast<int>(registers.size());
        counts.writable = static_cast<int>(writable.size());
        EXPECT_EQ(counts, expected[b]) << "block " << b + 1;
    }
}

TEST(FirstThirdCatalogue, KindCountsAndScheme) {
    // Key: whole register or field, and the kind.
    std::map<std::string, int> getters, setters;
    std::set<std::string> names;
    for (const auto& block : kBlocks) {
        for (const Entry& e : block) {
            EXPECT_TRUE(names.insert(e.name).second) << "duplicate " << e.name;
            EXPECT_EQ(e.width, 16) << e.name;
            EXPECT_NE(e.access, Access::RWU) << e.name << ": 16-bit setters are all checked";
            EXPECT_EQ(e.kind == Kind::B, e.hi == e.lo) << e.name << ": every one-bit field is a bool";
            const char* kinds[] = {"U", "B", "UF", "SF"};
            const std::string key = std::string(Whole(e) ? "whole " : "field ") + kinds[static_cast<int>(e.kind)];
            ++getters[key];
            if (e.access != Access::R) {
                ++setters[key];
            }
        }
    }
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
