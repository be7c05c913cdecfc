// The accessor scheme on the worked examples: the bus traffic each setter makes
// (or the exact range error it throws without any traffic), and the values the
// getters decode, over an in-memory ISP.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "AccessorCases.h"
#include "ap1302regs/AccessorScheme.h"

namespace {

using namespace accessor_cases;

// Non-finite inputs used by the setter rows and by the rounding test.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Result and argument types the camera module relies on.
static_assert(std::is_same_v<decltype(get_CHIP_VERSION_REG(std::declval<IspSensor&>())), int>);
// A changed result type, such as a one-bit field no longer returning bool or a 32-bit register no
// longer returning uint32_t, fails compilation here rather than converting silently at the call
// sites.
static_assert(std::is_same_v<decltype(get_ATOMIC_bit0(std::declval<IspSensor&>())), bool>);
static_assert(std::is_same_v<decltype(get_PREVIEW_MAX_FPS(std::declval<IspSensor&>())), double>);
static_assert(std::is_same_v<decltype(get_AE_EXP_TIME(std::declval<IspSensor&>())), std::uint32_t>);
// Only the return type is checked. The 0u argument just lets the call expression form inside
// decltype.
static_assert(std::is_same_v<decltype(set_REG_60A0(std::declval<IspSensor&>(), 0u)), void>);

// Each row runs one setter over a register preloaded with before. kWrite means a whole-register
// write with no read. kReadWrite means a read, then a rewrite with only the field changed:
// CROP_CTRL 0 on 0xFFFF clears bits 13..12 to give 0xCFFF, and Primary_sensor_sip_ID 127 on 0xFF01
// fills bits 7..1 while bit 0 stays set, giving 0xFFFF. kRefused means a std::range_error with no
// bus traffic at all. Bool setters read and write even when the bit already holds the value.
const SetterCase kSetterCases[] = {
    // Whole 16-bit integer registers take a signed int and check 0..65535.
    {SET(set_BOOTDATA_STAGE(isp, 65535)), 0x6002, 2, 0x1234, Traffic::kWrite, 0xFFFF, ""},
    {SET(set_BOOTDATA_STAGE(isp, 65536)), 0x6002, 2, 0, Traffic::kRefused, 0,
     "BOOTDATA_STAGE: Value 65536 outside range 0...65535."},
    {SET(set_BOOTDATA_STAGE(isp, -1)), 0x6002, 2, 0, Traffic::kRefused, 0,
     "BOOTDATA_STAGE: Value -1 outside range 0...65535."},
    {SET(set_ATOMIC(isp, std::numeric_limits<int>::min())), 0x1184, 2, 0, Traffic::kRefused, 0,
     "ATOMIC: Value -2147483648 outside range 0...65535."},
    // Integer fields: read-modify-write keeps every other bit.
    {SET(set_Preview_sensor_mode_CROP_CTRL(isp, 0)), 0x2014, 2, 0xFFFF, Traffic::kReadWrite, 0xCFFF, ""},
    {SET(set_Preview_sensor_mode_CROP_CTRL(isp, 3)), 0x2014, 2, 0x0000, Traffic::kReadWrite, 0x3000, ""},
    {SET(set_Preview_sensor_mode_CROP_CTRL(isp, 4)), 0x2014, 2, 0, Traffic::kRefused, 0,
     "Preview_sensor_mode_CROP_CTRL: Value 4 outside range 0...3."},
    {SET(set_BCC_REL_HI(isp, 15)), 0x701E, 2, 0x5A5A, Traffic::kReadWrite, 0x5A5F, ""},
    {SET(set_BCC_REL_HI(isp, 16)), 0x701E, 2, 0x5A5A, Traffic::kRefused, 0,
     "BCC_REL_HI: Value 16 outside range 0...15."},
    {SET(set_Video_dvs_sr_Y_SR(isp, 255)), 0x4042, 2, 0x5A5A, Traffic::kReadWrite, 0xFF5A, ""},
    {SET(set_Video_dvs_sr_Y_SR(isp, 256)), 0x4042, 2, 0x5A5A, Traffic::kRefused, 0,
     "Video_dvs_sr_Y_SR: Value 256 outside range 0...255."},
    {SET(set_Jpegq_42_43_JPEGQ_42(isp, 0x12)), 0x1044, 2, 0x5A5A, Traffic::kReadWrite, 0x125A, ""},
    {SET(set_Af_conf_PDAF_CHECK_FNUM(isp, 5)), 0x505A, 2, 0xFFFF, Traffic::kReadWrite, 0xDFFF, ""},
    {SET(set_Af_conf_PDAF_CHECK_FNUM(isp, -1)), 0x505A, 2, 0xFFFF, Traffic::kRefused, 0,
     "Af_conf_PDAF_CHECK_FNUM: Value -1 outside range 0...7."},
    {SET(set_UVDEN_BYPASS(isp, 5)), 0x70D0, 2, 0xABCD, Traffic::kReadWrite, 0xABC5, ""},
    {SET(set_BMG_BIAS(isp, 0x12)), 0x7020, 2, 0xFFFF, Traffic::kReadWrite, 0xFF12, ""},
    {SET(set_Trigger_ctrl_SYNC_MODE(isp, 2)), 0x1186, 2, 0xFFFF, Traffic::kReadWrite, 0xFFFB, ""},
    {SET(set_Trigger_ctrl_MODE(isp, 4)), 0x1186, 2, 0xFFFF, Traffic::kRefused, 0,
     "Trigger_ctrl_MODE: Value 4 outside range 0...3."},
    {SET(set_Primary_sensor_sip_ID(isp, 127)), 0x604A, 2, 0xFF01, Traffic::kReadWrite, 0xFFFF, ""},
    {SET(set_Primary_sensor_sip_ID(isp, 128)), 0x604A, 2, 0, Traffic::kRefused, 0,
     "Primary_sensor_sip_ID: Value 128 outside range 0...127."},
    // Bools: no check, read-modify-write of one bit, even when it already has the value.
    {SET(set_PREVIEW_SENSOR_MODE_bit4(isp, true)), 0x2014, 2, 0x0000, Traffic::kReadWrite, 0x0010, ""},
    {SET(set_PREVIEW_SENSOR_MODE_bit4(isp, false)), 0x2014, 2, 0xFFFF, Traffic::kReadWrite, 0xFFEF, ""},
    {SET(set_TRIGGER_CTRL2_bit1(isp, false)), 0x6114, 2, 0xFFFF, Traffic::kReadWrite, 0xFFFD, ""},
    {SET(set_SYS_START_bit8(isp, true)), 0x601A, 2, 0x5A5A, Traffic::kReadWrite, 0x5B5A, ""},
    {SET(set_SYS_START_bit8(isp, true)), 0x601A, 2, 0x5B5A, Traffic::kReadWrite, 0x5B5A, ""},
    // Signed fixed point: half away from zero on the scaled value.
    {SET(set_BRIGHTNESS(isp, std::ldexp(0.5, -12))), 0x7000, 2, 0x1234, Traffic::kWrite, 0x0001, ""},
    {SET(set_BRIGHTNESS(isp, std::ldexp(-0.5, -12))), 0x7000, 2, 0x1234, Traffic::kWrite, 0xFFFF, ""},
    {SET(set_BRIGHTNESS(isp, std::ldexp(0.49, -12))), 0x7000, 2, 0x1234, Traffic::kWrite, 0x0000, ""},
    {SET(set_BRIGHTNESS(isp, -0.0)), 0x7000, 2, 0x1234, Traffic::kWrite, 0x0000, ""},
    {SET(set_BRIGHTNESS(isp, kNaN)), 0x7000, 2, 0x1234, Traffic::kWrite, 0x0000, ""},
    {SET(set_AWB_MANUAL_QX(isp, std::ldexp(0.5 - std::ldexp(1.0, -54), -12))), 0x5102, 2, 0, Traffic::kWrite, 0x0001,
     ""},
    {SET(set_AWB_MANUAL_QX(isp, -std::ldexp(0.5 - std::ldexp(1.0, -54), -12))), 0x5102, 2, 0, Traffic::kWrite, 0xFFFF,
     ""},
    {SET(set_BRIGHTNESS(isp, 8.0)), 0x7000, 2, 0, Traffic::kRefused, 0,
     "BRIGHTNESS: Value 8 outside range -8...7.99976."},
    {SET(set_BRIGHTNESS(isp, 1e12)), 0x7000, 2, 0, Traffic::kRefused, 0,
     "BRIGHTNESS: Value 524288 outside range -8...7.99976."},
    {SET(set_BRIGHTNESS(isp, kInf)), 0x7000, 2, 0, Traffic::kRefused, 0,
     "BRIGHTNESS: Value 524288 outside range -8...7.99976."},
    {SET(set_BRIGHTNESS(isp, -kInf)), 0x7000, 2, 0, Traffic::kRefused, 0,
     "BRIGHTNESS: Value -524288 outside range -8...7.99976."},
    {SET(set_OIS_Y(isp, -1.0)), 0x613E, 2, 0, Traffic::kWrite, 0x8000, ""},
    {SET(set_OIS_Y(isp, 1.0)), 0x613E, 2, 0, Traffic::kRefused, 0, "OIS_Y: Value 1 outside range -1...0.999969."},
    {SET(set_PREVIEW_ROI_Y1(isp, 2.0)), 0x200A, 2, 0, Traffic::kRefused, 0,
     "PREVIEW_ROI_Y1: Value 2 outside range -2...1.99994."},
    {SET(set_SNR_OVERRIDE(isp, -128.0)), 0x5056, 2, 0, Traffic::kWrite, 0x8000, ""},
    {SET(set_AWB_OVERRIDE_GAIN_0(isp, -128.002)), 0x510C, 2, 0, Traffic::kRefused, 0,
     "AWB_OVERRIDE_GAIN_0: Value -128.004 outside range -128...127.996."},
    {SET(set_CDENOISE_VALUE(isp, 7.99995)), 0x71D0, 2, 0, Traffic::kRefused, 0,
     "CDENOISE_VALUE: Value 8 outside range -8...7.99976."},
    // F = 0: value and bounds print as integers.
    {SET(set_AFC_LOCK_MIN_SKIP(isp, 32768.0)), 0x50DA, 2, 0, Traffic::kRefused, 0,
     "AFC_LOCK_MIN_SKIP: Value 32768 outside range -32768...32767."},
    {SET(set_AFC_LOCK_MIN_SKIP(isp, -32768.49)), 0x50DA, 2, 0, Traffic::kWrite, 0x8000, ""},
    {SET(set_AFC_LOCK_MIN_SKIP(isp, -32768.5)), 0x50DA, 2, 0, Traffic::kRefused, 0,
     "AFC_LOCK_MIN_SKIP: Value -32769 outside range -32768...32767."},
    // Signed fixed-point fields: the raw value is masked into the field.
    {SET(set_Pcr_lut_14_PCR_ALPHA(isp, -2.0)), 0x716C, 2, 0xFFFF, Traffic::kReadWrite, 0xFF80, ""},
    {SET(set_Pcr_lut_14_PCR_BETA(isp, -2.0)), 0x716C, 2, 0x0000, Traffic::kReadWrite, 0x8000, ""},
    {SET(set_Pcr_lut_14_PCR_ALPHA(isp, -2.01)), 0x716C, 2, 0xFFFF, Traffic::kRefused, 0,
     "Pcr_lut_14_PCR_ALPHA: Value -2.01562 outside range -2...1.98438."},
    {SET(set_BL_OFF(isp, -4096.4)), 0x71BE, 2, 0xFFFF, Traffic::kReadWrite, 0xF000, ""},
    {SET(set_BL_OFF(isp, 4095.5)), 0x71BE, 2, 0xFFFF, Traffic::kRefused, 0,
     "BL_OFF: Value 4096 outside range -4096...4095."},
    // Unsigned fixed point.
    {SET(set_PREVIEW_MAX_FPS(isp, -0.0019)), 0x2020, 2, 0x1234, Traffic::kWrite, 0x0000, ""},
    {SET(set_PREVIEW_MAX_FPS(isp, -0.001953125)), 0x2020, 2, 0, Traffic::kRefused, 0,
     "PREVIEW_MAX_FPS: Value -0.00390625 outside range 0...255.996."},
    {SET(set_PREVIEW_MAX_FPS(isp, 1e12)), 0x2020, 2, 0, Traffic::kRefused, 0,
     "PREVIEW_MAX_FPS: Value 8.38861e+06 outside range 0...255.996."},
    {SET(set_PWM_DUTY_CYCLE(isp, 0.99999)), 0x60E2, 2, 0, Traffic::kWrite, 0xFFFF, ""},
    {SET(set_PWM_DUTY_CYCLE(isp, 1.0)), 0x60E2, 2, 0, Traffic::kRefused, 0,
     "PWM_DUTY_CYCLE: Value 1 outside range 0...0.999985."},
    {SET(set_AF_RCNT_TH(isp, -0.00001)), 0x5072, 2, 0, Traffic::kRefused, 0,
     "AF_RCNT_TH: Value -1.52588e-05 outside range 0...0.999985."},
    {SET(set_THROUGHPUT_LIMIT(isp, 1023.984375)), 0x6132, 2, 0, Traffic::kWrite, 0xFFFF, ""},
    {SET(set_THROUGHPUT_LIMIT(isp, 1024)), 0x6132, 2, 0, Traffic::kRefused, 0,
     "THROUGHPUT_LIMIT: Value 1024 outside range 0...1023.98."},
    {SET(set_TRIGGER_ACTIVE_MAX_ET(isp, -0.0002)), 0x6104, 2, 0, Traffic::kRefused, 0,
     "TRIGGER_ACTIVE_MAX_ET: Value -0.000244141 outside range 0...15.9998."},
    {SET(set_PREVIEW_ASPECT_FACTOR(isp, 16.0)), 0x200C, 2, 0, Traffic::kRefused, 0,
     "PREVIEW_ASPECT_FACTOR: Value 16 outside range 0...15.9998."},
    {SET(set_CHE_MAX(isp, 1.0)), 0x70FC, 2, 0, Traffic::kRefused, 0, "CHE_MAX: Value 1 outside range 0...0.996094."},
    {SET(set_BCC_2D_MIX(isp, 1.874)), 0x7052, 2, 0x5A5A, Traffic::kReadWrite, 0x5A5F, ""},
    {SET(set_BCC_2D_MIX(isp, 1.875)), 0x7052, 2, 0x5A5A, Traffic::kRefused, 0,
     "BCC_2D_MIX: Value 2 outside range 0...1.75."},
    {SET(set_Afs_stucksh_AFS_STUCKSH_R(isp, 1.0)), 0x509C, 2, 0x1234, Traffic::kReadWrite, 0x1240, ""},
    {SET(set_Afs_stucksh_AFS_STUCKSH_R(isp, 4.0)), 0x509C, 2, 0x1234, Traffic::kRefused, 0,
     "Afs_stucksh_AFS_STUCKSH_R: Value 4 outside range 0...3.98438."},
    {SET(set_YDEN_OFF_ABS(isp, 0.5)), 0x70B6, 2, 0xC000, Traffic::kReadWrite, 0xE000, ""},
    {SET(set_YDEN_OFF_ABS(isp, -0.00003)), 0x70B6, 2, 0xFFFF, Traffic::kReadWrite, 0xC000, ""},
    {SET(set_GAMC_TH(isp, 0.00390625)), 0x70FE, 2, 0, Traffic::kReadWrite, 0x0001, ""},
    {SET(set_GAMC_TH(isp, 0.00390624)), 0x70FE, 2, 0xFFFF, Traffic::kReadWrite, 0xFF80, ""},
    {SET(set_STG_SLOPE(isp, 3.96875)), 0x70F6, 2, 0, Traffic::kRefused, 0,
     "STG_SLOPE: Value 4 outside range 0...3.9375."},
    {SET(set_BSG_UNCERTAIN_HI(isp, 15.9375)), 0x7030, 2, 0xAB00, Traffic::kReadWrite, 0xABFF, ""},
    {SET(set_BSG_UNCERTAIN_HI(isp, -0.03125)), 0x7030, 2, 0xAB00, Traffic::kRefused, 0,
     "BSG_UNCERTAIN_HI: Value -0.0625 outside range 0...15.9375."},
    {SET(set_BCC_GRAD_HI_MIN(isp, -0.0625)), 0x7042, 2, 0, Traffic::kRefused, 0,
     "BCC_GRAD_HI_MIN: Value -0.125 outside range 0...3.875."},
    // 32-bit registers: fields narrower than the register are checked ...
    {SET(set_Preview_div_ipipe_DIV(isp, 127.74)), 0x2054, 4, 0xAAAAAA00, Traffic::kReadWrite, 0xAAAAAAFF, ""},
    {SET(set_Preview_div_ipipe_DIV(isp, -0.24)), 0x2054, 4, 0xAAAAAAFF, Traffic::kReadWrite, 0xAAAAAA00, ""},
    {SET(set_Preview_div_ipipe_DIV(isp, 127.76)), 0x2054, 4, 0, Traffic::kRefused, 0,
     "Preview_div_ipipe_DIV: Value 128 outside range 0...127.5."},
    {SET(set_Preview_div_ipipe_DIV(isp, -0.25)), 0x2054, 4, 0, Traffic::kRefused, 0,
     "Preview_div_ipipe_DIV: Value -0.5 outside range 0...127.5."},
    {SET(set_Preview_div_ipipe_SWITCH(isp, 3)), 0x2054, 4, 0x12345678, Traffic::kReadWrite, 0x12375678, ""},
    {SET(set_Preview_div_ipipe_SWITCH(isp, -1)), 0x2054, 4, 0, Traffic::kRefused, 0,
     "Preview_div_ipipe_SWITCH: Value -1 outside range 0...3."},
    // ... whole unsigned integer registers take any 32-bit value ...
    {SET(set_ADVANCED_BASE(isp, 0xFFFFFFFFu)), 0xF038, 4, 0, Traffic::kWrite, 0xFFFFFFFF, ""},
    // ... signed fixed-point whole registers saturate unchecked ...
    {SET(set_REG_6024(isp, 40000.0)), 0x6024, 4, 0, Traffic::kWrite, 0x7FFFFFFF, ""},
    {SET(set_REG_6024(isp, -1.5)), 0x6024, 4, 0, Traffic::kWrite, 0xFFFE8000, ""},
    {SET(set_REG_6024(isp, -kInf)), 0x6024, 4, 0, Traffic::kWrite, 0x80000000, ""},
    // ... and unsigned fixed-point whole registers round through 64 bits.
    {SET(set_PREVIEW_LINE_TIME(isp, 40000.0)), 0x201C, 4, 0, Traffic::kWrite, 0x9C400000, ""},
    {SET(set_PREVIEW_LINE_TIME(isp, 70000.0)), 0x201C, 4, 0, Traffic::kRefused, 0,
     "PREVIEW_LINE_TIME: Value 70000 outside range 0...65536."},
    {SET(set_PREVIEW_LINE_TIME(isp, -0.00001)), 0x201C, 4, 0, Traffic::kRefused, 0,
     "PREVIEW_LINE_TIME: Value -1.52588e-05 outside range 0...65536."},
    {SET(set_PWM_PERIOD(isp, 1.7e7)), 0x60E4, 4, 0, Traffic::kRefused, 0,
     "PWM_PERIOD: Value 1.7e+07 outside range 0...1.67772e+07."},
    {SET(set_TIMESTAMP_SEC_FRAC(isp, 0.5)), 0x612C, 4, 0, Traffic::kWrite, 0x80000000, ""},
    {SET(set_UVDEN_FIR_SOFS(isp, 3.6)), 0x70CE, 2, 0, Traffic::kRefused, 0,
     "UVDEN_FIR_SOFS: Value 4 outside range -4...3."},
};

// Fixed-point setters scale by 2^F, round half away from zero and range-check the rounded raw
// value, not the input. CDENOISE_VALUE 7.99995 times 4096 is 32767.80; it rounds to 32768 and is
// refused as 8. PREVIEW_MAX_FPS -0.0019 times 256 is -0.49; it rounds to 0 and is written. NaN
// also writes 0. AWB_MANUAL_QX with 0.5 - 2^-54 scaled writes 1, because the half is added in
// double arithmetic and the sum rounds to exactly 1.0.
class SetterTest : public ::testing::TestWithParam<SetterCase> {};

TEST_P(SetterTest, MakesExactlyTheExpectedTraffic) {
    // Signed fields are masked into place. PCR_ALPHA -2.0 is raw -128 with F = 6, and its low byte
    // 0x80 replaces the low byte of 0xFFFF to give 0xFF80. BL_OFF -4096 enters its 13-bit field as
    // 0x1000, turning 0xFFFF into 0xF000.
    CheckSetter(GetParam());
}

// ValuesIn makes one test per row, and the PrintTo overloads show the row's call text in failure
// output. The 32-bit rows show three behaviours. Narrower fields are range-checked. Whole signed
// fixed-point registers saturate without a check: REG_6024 40000 times 65536 exceeds int32 and
// writes 0x7FFFFFFF. Whole unsigned ones round through 64 bits, so PREVIEW_LINE_TIME 40000 writes
// 2621440000, which is 0x9C400000.
INSTANTIATE_TEST_SUITE_P(WorkedExamples, SetterTest, ::testing::ValuesIn(kSetterCases));

// Each row preloads one register word and expects the decoded value from a single read. Whole
// registers and their fields decode differently. REG_0106 reads 0x80FF whole as unsigned 33023,
// while its byte fields are signed and give -128 from 0x80 and -1 from 0xFF. REG_0A26 reads 0x4000
// whole as 1.0, but its 15-bit field treats bit 14 as the sign and gives -1.0.
const GetterCase kGetterCases[] = {
    {GET(get_BRIGHTNESS(isp)), 0x7000, 2, 0x8000, -8.0},
    {GET(get_PREVIEW_MAX_FPS(isp)), 0x2020, 2, 0xFFFF, 255.99609375},
    {GET(get_REG_0106_bits15_8(isp)), 0x0106, 2, 0x8000, -128.0},
    {GET(get_REG_0106_bits7_0(isp)), 0x0106, 2, 0x00FF, -1.0},
    {GET(get_REG_0106(isp)), 0x0106, 2, 0x80FF, 0x80FF},
    {GET(get_REG_03E0(isp)), 0x03E0, 2, 0x8000, -32768.0},
    {GET(get_REG_03A2_bit15(isp)), 0x03A2, 2, 0x8000, 1.0},
    {GET(get_REG_03A2_bit14(isp)), 0x03A2, 2, 0x8000, 0.0},
    {GET(get_REG_03A2_bits13_0(isp)), 0x03A2, 2, 0xFFFF, 1.0 - std::ldexp(1.0, -14)},
    {GET(get_YDEN_OFF_ABS(isp)), 0x70B6, 2, 0xC001, 0.00006103515625},
    {GET(get_AFC_LOCK_MIN_SKIP(isp)), 0x50DA, 2, 0xFFFF, -1.0},
    {GET(get_Pcr_lut_14_PCR_ALPHA(isp)), 0x716C, 2, 0x00FF, -0.015625},
    {GET(get_Pcr_lut_14_PCR_BETA(isp)), 0x716C, 2, 0x7F00, 1.984375},
    {GET(get_BL_OFF(isp)), 0x71BE, 2, 0xF000, -4096.0},
    {GET(get_BL_OFF(isp)), 0x71BE, 2, 0x0FFF, 4095.0},
    {GET(get_REG_0A26(isp)), 0x0A26, 2, 0x4000, 1.0},
    {GET(get_REG_0A26_bits14_0(isp)), 0x0A26, 2, 0x4000, -1.0},
    {GET(get_REG_0DD6(isp)), 0x0DD6, 2, 0x7FFF, 1023.96875},
    {GET(get_Primary_sensor_sip_ID(isp)), 0x604A, 2, 0x00FE, 127},
    {GET(get_BSG_UNCERTAIN_HI(isp)), 0x7030, 2, 0xABFF, 15.9375},
    {GET(get_AE_CTRL(isp)), 0x5002, 2, 0xFFFF, 65535},
    {GET(get_AE_CTRL_bit9(isp)), 0x5002, 2, 0x1234, 1.0},
    {GET(get_AE_EXP_TIME(isp)), 0x0194, 4, 0xFFFFFFFF, 4294967295.0},
    {GET(get_Preview_div_ipipe_SWITCH(isp)), 0x2054, 4, 0x00030000, 3},
    {GET(get_REG_6024(isp)), 0x6024, 4, 0x80000000, -32768.0},
    {GET(get_TIMESTAMP_SEC_FRAC(isp)), 0x612C, 4, 0xC0000000, 0.75},
};

// Getter rows reuse the same register-file setup. Each test checks both the decoded value and that
// exactly one read, of the register's full width, was made.
class GetterTest : public ::testing::TestWithParam<GetterCase> {};

TEST_P(GetterTest, DecodesOneRead) {
    CheckGetter(GetParam());
}

INSTANTIATE_TEST_SUITE_P(WorkedExamples, GetterTest, ::testing::ValuesIn(kGetterCases));

// RoundHalfAway returns int32 and RoundHalfAway64 returns int64, and the two agree until the
// result leaves 32 bits. 2147483647.5 rounds to 2147483648 and -2147483648.5 to -2147483649, which
// only the 64-bit version can hold; the 32-bit version clamps both to its limits. Infinities and
// 1e19 clamp to each type's extremes, and NaN gives 0 in both.
TEST(RoundHalfAway, RoundsInDoubleArithmeticAndSaturates) {
    constexpr std::int32_t kMin32 = std::numeric_limits<std::int32_t>::min();
    const struct {
        double x;
        std::int32_t r32;
        std::int64_t r64;
    } cases[] = {
        {0.5, 1, 1},
        {-0.5, -1, -1},
        {0.49, 0, 0},
        {-0.0, 0, 0},
        {0.5 - std::ldexp(1.0, -54), 1, 1},
        {-(0.5 - std::ldexp(1.0, -54)), -1, -1},
        {kNaN, 0, 0},
        {2147483646.5, 2147483647, 2147483647},
        {2147483647.5, 2147483647, 2147483648LL},
        {-2147483648.4, kMin32, -2147483648LL},
        {-2147483648.5, kMin32, -2147483649LL},
        {kInf, 2147483647, std::numeric_limits<std::int64_t>::max()},
        {-kInf, kMin32, std::numeric_limits<std::int64_t>::min()},
        {1e19, 2147483647, std::numeric_limits<std::int64_t>::max()},
    };
    // Each failing check prints x, since the table rows carry no names.
    for (const auto& c : cases) {
        EXPECT_EQ(ap1302regs::RoundHalfAway(c.x), c.r32) << c.x;
        EXPECT_EQ(ap1302regs::RoundHalfAway64(c.x), c.r64) << c.x;
    }
}

TEST(AccessorBusFailures, PassThroughAndStopTheSetter) {
    auto bridge = std::make_shared<RegisterFileBridge>();
    IspSensor isp = MakeIspSensor(bridge);

    // With reads failing, both the field setter and the getter throw the bridge's runtime_error.
    // The log stays empty because the read throws before it is recorded, so the setter never
    // reaches its write.
    bridge->failReads = true;
    EXPECT_THROW(set_Preview_sensor_mode_CROP_CTRL(isp, 1), std::runtime_error);
    EXPECT_THROW(get_BRIGHTNESS(isp), std::runtime_error);
    EXPECT_TRUE(bridge->transfers.empty()) << "a field setter whose read fails writes nothing";

    bridge->failReads = false;
    // Now the setter's read succeeds and is logged, but the write throws before it is recorded. A
    // log of exactly one transfer therefore shows the setter made no retry.
    bridge->failWrites = true;
    EXPECT_THROW(set_Preview_sensor_mode_CROP_CTRL(isp, 1), std::runtime_error);
    EXPECT_EQ(bridge->transfers.size(), 1u) << "one read, no second attempt";
}

TEST(AccessorBusFailures, MovedFromSensorReportsTheEmptyHandle) {
    auto bridge = std::make_shared<RegisterFileBridge>();
    IspSensor isp = MakeIspSensor(bridge);
    // Moving the sensor hands its BusDevice to owner, which then writes BRIGHTNESS 1.0 as raw
    // 4096, that is 0x1000.
    IspSensor owner(std::move(isp));
    set_BRIGHTNESS(owner, 1.0);
    try {
        get_BRIGHTNESS(isp);
        ADD_FAILURE() << "moved-from sensor still reads";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "BusDevice no longer exists.");
    }
    // Only owner's write appears, so the getter on the moved-from sensor threw without any bus
    // call.
    const std::vector<Transfer> expected{{true, 0x7000, {0x10, 0x00}}};
    EXPECT_EQ(bridge->transfers, expected);
}

}  // namespace
