// Worked-example tables for the register accessors: each setter case gives the
// register contents before the call and the exact bus traffic that must follow
// (a plain write, a read then a write, or nothing but the range error); each
// getter case gives a register word and the decoded value.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "FakeIspBus.h"
#include "ap1302regs/Ap1302Registers.h"

namespace accessor_cases {

enum class Traffic { kWrite, kReadWrite, kRefused };

struct SetterCase {
    const char* call;
    std::function<void(IspSensor&)> run;
    std::uint16_t address;
    int bytes;             // register width in bytes
    std::uint32_t before;  // register contents before the call
    Traffic traffic;
    std::uint32_t after;  // the word written (kWrite, kReadWrite)
    std::string error;    // the range error's text (kRefused)
};

struct GetterCase {
    const char* call;
    std::function<double(IspSensor&)> run;
    std::uint16_t address;
    int bytes;
    std::uint32_t word;
    double expected;
};

#define SET(expr) #expr, [](IspSensor & isp) { expr; }
#define GET(expr) #expr, [](IspSensor & isp) -> double { return expr; }

inline void PrintTo(const SetterCase& c, std::ostream* os) {
    *os << c.call;
}
inline void PrintTo(const GetterCase& c, std::ostream* os) {
    *os << c.call;
}

inline void CheckSetter(const SetterCase& c) {
    auto bridge = std::make_shared<RegisterFileBridge>();
    bridge->Store(c.address, c.before, c.bytes);
    IspSensor isp = MakeIspSensor(bridge);

    std::vector<Transfer> expected;
    if (c.traffic == Traffic::kRefused) {
        try {
            c.run(isp);
            ADD_FAILURE() << c.call << " was not refused";
        } catch (const std::range_error& e) {
            EXPECT_EQ(e.what(), c.error) << c.call;
        }
    } else {
        c.run(isp);
        if (c.traffic == Traffic::kReadWrite) {
            expected.push_back({false, c.address, RegisterFileBridge::Bytes(c.before, c.bytes)});
        }
        expected.push_back({true, c.address, RegisterFileBridge::Bytes(c.after, c.bytes)});
    }
    EXPECT_EQ(bridge->transfers, expected) << c.call;
}

inline void CheckGetter(const GetterCase& c) {
    auto bridge = std::make_shared<RegisterFileBridge>();
    bridge->Store(c.address, c.word, c.bytes);
    IspSensor isp = MakeIspSensor(bridge);
    EXPECT_EQ(c.run(isp), c.expected) << c.call;
    const std::vector<Transfer> expected{{false, c.address, RegisterFileBridge::Bytes(c.word, c.bytes)}};
    EXPECT_EQ(bridge->transfers, expected) << c.call;
}

}  // namespace accessor_cases
