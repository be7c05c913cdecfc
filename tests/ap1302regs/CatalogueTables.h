// The accessor catalogue files as data for the tests: one entry per line of a
// .def file, grouped per file, and the counts the register list states per
// block (registers, writable registers, getters, setters).
#pragma once

#include <ostream>
#include <set>
#include <vector>

#include "ap1302regs/AccessorKinds.h"

namespace catalogue {

struct Entry {
    const char* name;
    unsigned address;
    int width, hi, lo;
    ap1302regs::Kind kind;
    int fractionBits;
    ap1302regs::Access access;
};

struct Block {
    const char* name;  // the catalogue file without .def
    std::vector<Entry> entries;
};

// The catalogue files of each third, in list order.
extern const std::vector<Block> kFirst;
extern const std::vector<Block> kSecond;
extern const std::vector<Block> kLast;

struct Counts {
    int registers, writable, getters, setters;
    bool operator==(const Counts& o) const {
        return registers == o.registers && writable == o.writable && getters == o.getters && setters == o.setters;
    }
};

inline void PrintTo(const Counts& c, std::ostream* os) {
    *os << c.registers << " registers, " << c.writable << " writable, " << c.getters << " getters, " << c.setters
        << " setters";
}

inline Counts Count(const std::vector<Entry>& entries) {
    std::set<unsigned> registers, writable;
    Counts counts{0, 0, 0, 0};
    for (const Entry& e : entries) {
        registers.insert(e.address);
        ++counts.getters;
        if (e.access != ap1302regs::Access::R) {
            writable.insert(e.address);
            ++counts.setters;
        }
    }
    counts.registers = static_cast<int>(registers.size());
    counts.writable = static_cast<int>(writable.size());
    return counts;
}

// The entries of all the blocks, in order.
inline std::vector<Entry> Join(const std::vector<Block>& blocks) {
    std::vector<Entry> all;
    for (const Block& b : blocks) {
        all.insert(all.end(), b.entries.begin(), b.entries.end());
    }
    return all;
}

// A whole register rather than a field of it.
inline bool Whole(const Entry& e) {
    return e.hi - e.lo + 1 == e.width;
}

}  // namespace catalogue
