// The first-third accessors that the camera module and the firmware loader call:
// each exists with the expected types and reaches the expected register.
#include <gtest/gtest.h>

#include <functional>

#include "FakeIspBus.h"
#include "ap1302regs/Ap1302Registers.h"

namespace {

using IntGetter = int (*)(IspSensor&);
using DoubleGetter = double (*)(IspSensor&);
using BoolGetter = bool (*)(IspSensor&);
using IntSetter = void (*)(IspSensor&, int);
using DoubleSetter = void (*)(IspSensor&, double);
using BoolSetter = void (*)(IspSensor&, bool);

// One accessor call to try. It holds a name for failure messages, the call with any argument
// already bound, the address every transfer must hit, and whether the last transfer must be a
// write.
struct Use {
    const char* name;
    std::function<void(IspSensor&)> call;
    std::uint16_t address;
    bool writes;
};

// Wraps a getter so its result is discarded and every row shares one call type.
template <typename Fn>
std::function<void(IspSensor&)> Call(Fn fn) {
    return [fn](IspSensor& isp) { fn(isp); };
}
// Copies the setter's argument into the lambda, so each row carries its own value.
template <typename Fn, typename V>
std::function<void(IspSensor&)> Call(Fn fn, V value) {
    return [fn, value](IspSensor& isp) { fn(isp, value); };
}

// The static_cast to an exact function-pointer type fixes the accessor's signature at compile
// time. If get_NAME or set_NAME changes its result or parameter type, the cast no longer compiles,
// so type mismatches surface before any test runs.
#define GETTER(TYPE, NAME, ADDR) \
    { #NAME, Call(static_cast <TYPE>(&get_##NAME)), ADDR, false }
#define SETTER(TYPE, NAME, ADDR, V) \
    { #NAME, Call(static_cast <TYPE>(&set_##NAME), V), ADDR, true }

// Several rows share an address. PREVIEW_HINF_CTRL and Preview_hinf_ctrl_MIPI both sit at 0x2030,
// and the three Trigger_ctrl fields and TRIGGER_CTRL_bit10 all sit at 0x1186. Field setters among
// them read before they write, which the test allows.
const Use kUses[] = {
    GETTER(IntGetter, CHIP_VERSION_REG, 0x0000),
    GETTER(IntGetter, MANUFACTURER_ID, 0x0004),
    GETTER(IntGetter, FW_ID, 0x0042),
    GETTER(IntGetter, BOOTDATA_STAGE, 0x6002),
    GETTER(IntGetter, SENSOR_WIDTH_PHY, 0x00C0),
    GETTER(IntGetter, SENSOR_HEIGHT_PHY, 0x00C2),
    GETTER(IntGetter, SENSOR_WIDTH, 0x00C4),
    GETTER(IntGetter, SENSOR_HEIGHT, 0x00C6),
    GETTER(IntGetter, PREVIEW_SENSOR_MODE, 0x2014),
    GETTER(DoubleGetter, PREVIEW_MAX_FPS, 0x2020),
    GETTER(IntGetter, PREVIEW_HEIGHT, 0x2002),
    GETTER(IntGetter, PREVIEW_WIDTH, 0x2000),
    GETTER(DoubleGetter, AE_GAIN, 0x0192),
    GETTER(DoubleGetter, REG_01D0, 0x01D0),
    GETTER(DoubleGetter, REG_01D2, 0x01D2),
    GETTER(IntGetter, Dma_ctrl_MODE, 0x60AC),
    GETTER(IntGetter, BOOTDATA_CHECKSUM, 0x6134),
    GETTER(IntGetter, AWB_CALIB_NCC, 0x515C),
    GETTER(BoolGetter, ATOMIC_bit0, 0x1184),
    GETTER(IntGetter, PRIMARY_SENSOR_SIP, 0x604A),
    SETTER(IntSetter, BOOTDATA_STAGE, 0x6002, 1),
    SETTER(IntSetter, PREVIEW_SENSOR_MODE, 0x2014, 1),
    SETTER(IntSetter, Preview_hinf_ctrl_MIPI, 0x2030, 1),
    SETTER(IntSetter, PREVIEW_HINF_CTRL, 0x2030, 1),
    SETTER(DoubleSetter, PREVIEW_MAX_FPS, 0x2020, 30.0),
    SETTER(IntSetter, PREVIEW_HEIGHT, 0x2002, 1),
    SETTER(IntSetter, PREVIEW_WIDTH, 0x2000, 1),
    SETTER(DoubleSetter, PREVIEW_ROI_X0, 0x2004, 0.5),
    SETTER(DoubleSetter, PREVIEW_ROI_X1, 0x2008, 0.5),
    SETTER(DoubleSetter, PREVIEW_ROI_Y0, 0x2006, 0.5),
    SETTER(DoubleSetter, PREVIEW_ROI_Y1, 0x200A, 0.5),
    SETTER(DoubleSetter, BRIGHTNESS, 0x7000, 0.5),
    SETTER(IntSetter, DMA_CTRL, 0x60AC, 1),
    SETTER(IntSetter, BOOTDATA_CHECKSUM, 0x6134, 1),
    SETTER(IntSetter, AWB_CALIB_NCC, 0x515C, 1),
    SETTER(IntSetter, ATOMIC, 0x1184, 1),
    SETTER(DoubleSetter, AWB_OVERRIDE_GAIN_0, 0x510C, 1.0),
    SETTER(DoubleSetter, AWB_OVERRIDE_GAIN_1, 0x510E, 1.0),
    SETTER(DoubleSetter, AWB_OVERRIDE_GAIN_2, 0x5110, 1.0),
    SETTER(BoolSetter, TRIGGER_CTRL2_bit1, 0x6114, true),
    SETTER(BoolSetter, TRIGGER_CTRL_bit10, 0x1186, true),
    SETTER(IntSetter, Trigger_ctrl_GPIO_SEL, 0x1186, 1),
    SETTER(IntSetter, Trigger_ctrl_MODE, 0x1186, 1),
    SETTER(IntSetter, Trigger_ctrl_SYNC_MODE, 0x1186, 1),
    SETTER(IntSetter, TP_R_COLOR, 0x6042, 1),
    SETTER(IntSetter, TP_GR_COLOR, 0x6044, 1),
    SETTER(IntSetter, TP_B_COLOR, 0x6046, 1),
    SETTER(IntSetter, TP_GB_COLOR, 0x6048, 1),
};

// Each row gets a fresh bridge, so the log holds only that call's traffic. Every transfer must be
// two bytes at the listed address, which catches a neighbouring register being touched. Only the
// last transfer's direction is checked, because field setters read first.
TEST(FirstThirdCameraAccessors, ReachTheirRegisters) {
    for (const Use& use : kUses) {
        auto bridge = std::make_shared<RegisterFileBridge>();
        IspSensor isp = MakeIspSensor(bridge);
        use.call(isp);
        // ASSERT returns from the whole test, so one accessor that makes no traffic stops the
        // remaining rows.
        ASSERT_FALSE(bridge->transfers.empty()) << use.name;
        for (const Transfer& t : bridge->transfers) {
            EXPECT_EQ(t.address, use.address) << use.name;
            EXPECT_EQ(t.bytes.size(), 2u) << use.name;
        }
        EXPECT_EQ(bridge->transfers.back().write, use.writes) << use.name;
    }
}

}  // namespace
