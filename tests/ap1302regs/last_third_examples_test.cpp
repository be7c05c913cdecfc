// The last third of the accessor family on its worked examples: the camera
// module's registers, the 16-bit slices, and the 32-bit registers with their
// three setter rules (unchecked whole integers, signed fixed point clamped to
// 32 bits without a check, unsigned fixed point rounded through 64 bits).
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "AccessorCases.h"

namespace {

using namespace accessor_cases;

// Infinities hit the clamps. REG_6028 given kInf writes 0x7FFFFFFF. VIDEO_LINE_TIME given -kInf is
// refused as -1.40737e+14, which is -2^63 counts over 2^16, so the unsigned 32-bit setters
// saturate to 64 bits before their check.
constexpr double kInf = std::numeric_limits<double>::infinity();
// NaN is not refused but written as zero with no read: GAMMA over 0x1234, REG_1188 over 0x12345678
// and TIMESTAMP_SEC_FRAC over 0xFFFFFFFF each put 0 on the bus.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The types of the accessors the camera module calls.
template <typename T>
using Getter = T (*)(IspSensor&);
// Comparing each accessor's address type against Getter<T> or Setter<T> turns any change in its
// parameter or return type into a compile error instead of a silent conversion at the call.
template <typename T>
using Setter = void (*)(IspSensor&, T);
// Whole 16-bit getters return int without sign extension: get_ATM_CTRL reads 0xFFFF as 65535.
static_assert(std::is_same_v<decltype(&get_ATM_CTRL), Getter<int>>);
// The int argument is checked against 0...65535: 65535 writes 0xFFFF, while 65536 and -1 are
// refused with the value printed as given.
static_assert(std::is_same_v<decltype(&set_ATM_CTRL), Setter<int>>);
// CONTRAST has 12 fraction bits. -8.0001 is -32768.4 counts, rounds to -32768 and writes 0x8000,
// while 8.0 is 32768 counts and is refused. For 1e10 the message shows 524288, about 2^31 counts
// over 4096, so the count saturates to 32 bits before the check.
static_assert(std::is_same_v<decltype(&set_CONTRAST), Setter<double>>);
// FREQ is the high byte: 60 over 0xFFFF gives 0x3CFF, the low byte kept from the read.
static_assert(std::is_same_v<decltype(&set_Flick_ctrl_FREQ), Setter<int>>);
// MODE, in the same register as FREQ, accepts only 0...3, so 4 is refused.
static_assert(std::is_same_v<decltype(&set_Flick_ctrl_MODE), Setter<int>>);
// 2 over 0x0000 gives 0x0200, so LUMA_MODE's lowest bit is bit 8.
static_assert(std::is_same_v<decltype(&set_Lsc_ctrl_LUMA_MODE), Setter<int>>);
// Reading 0xFFFE yields 2, so SENSOR is bits 1..0 and the rest of the word is masked off.
static_assert(std::is_same_v<decltype(&get_Sensor_select_SENSOR), Getter<int>>);
static_assert(std::is_same_v<decltype(&set_Sensor_select_SENSOR), Setter<int>>);
// TP_MODE takes 15 over 0x0001 to 0x0F01: it starts at bit 8 and leaves SENSOR's bits as read.
static_assert(std::is_same_v<decltype(&set_Sensor_select_TP_MODE), Setter<int>>);
// GAMMA given NaN writes 0x0000 straight over 0x1234, since a whole-register fixed-point setter
// does not read first.
static_assert(std::is_same_v<decltype(&set_GAMMA), Setter<double>>);
// 1.0 encodes as 0x1000, so SHARPEN_VALUE also has 12 fraction bits.
static_assert(std::is_same_v<decltype(&set_SHARPEN_VALUE), Setter<double>>);
static_assert(std::is_same_v<decltype(&get_SYS_START_bit8), Getter<bool>>);
static_assert(std::is_same_v<decltype(&set_SYS_START_bit8), Setter<bool>>);
static_assert(std::is_same_v<decltype(&get_SYS_START_bit9), Getter<bool>>);
// STALL_MODE reads 0x00C0 as 3, so it occupies bits 7..6.
static_assert(std::is_same_v<decltype(&get_Sys_start_STALL_MODE), Getter<int>>);
// 2 over 0x5A5A turns bits 7..6 from 01 into 10, giving 0x5A9A.
static_assert(std::is_same_v<decltype(&set_Sys_start_STALL_MODE), Setter<int>>);
// Whole 32-bit integer registers take std::uint32_t, so every argument is writable as it stands:
// REG_2024 puts 0xFFFFFFFF on the bus unread.
static_assert(std::is_same_v<decltype(&set_PREVIEW_DIV_HINF_MIPI), Setter<std::uint32_t>>);
// REG_6024 is one of the unchecked signed fixed-point whole registers. Its neighbours clamp
// instead of refusing: REG_6020 writes 0x80000000 for -1e12 and REG_6028 writes 0x7FFFFFFF for
// kInf.
static_assert(std::is_same_v<decltype(&set_REG_6024), Setter<double>>);
// The whole PLL_0_DIV takes uint32_t, while its fields are checked and merged. Pll_0_div_FB_DIV
// writes 63 over 0x80000001 as 0x803F0001, from bit 16, and PLL_0_DIV_bit31 clears only the top
// bit of 0xFFFFFFFF.
static_assert(std::is_same_v<decltype(&set_PLL_0_DIV), Setter<std::uint32_t>>);
static_assert(std::is_same_v<decltype(&set_PLL_1_DIV), Setter<std::uint32_t>>);
static_assert(std::is_same_v<decltype(&set_PREVIEW_DIV_IPIPE), Setter<std::uint32_t>>);
static_assert(std::is_same_v<decltype(&set_PREVIEW_DIV_CPU), Setter<std::uint32_t>>);
static_assert(std::is_same_v<decltype(&set_PREVIEW_DIV_SINF), Setter<std::uint32_t>>);
static_assert(std::is_same_v<decltype(&set_PREVIEW_DIV_HINF), Setter<std::uint32_t>>);
static_assert(std::is_same_v<decltype(&set_PREVIEW_DIV_IP), Setter<std::uint32_t>>);
static_assert(std::is_same_v<decltype(&set_PREVIEW_DIV_SPI), Setter<std::uint32_t>>);
static_assert(std::is_same_v<decltype(&set_PREVIEW_DIV_PRI_SENSOR), Setter<std::uint32_t>>);
static_assert(std::is_same_v<decltype(&set_PREVIEW_DIV_SEC_SENSOR), Setter<std::uint32_t>>);
// Whole 32-bit integer getters return the word unchanged, as REG_60A4 gives 0x89ABCDEF back as
// 0x89ABCDEF.
static_assert(std::is_same_v<decltype(&get_AE_EXP_TIME), Getter<std::uint32_t>>);
static_assert(std::is_same_v<decltype(&set_REG_500C), Setter<std::uint32_t>>);
// REG_1188 has 8 fraction bits: -1.0 writes 0xFFFFFF00 and its getter decodes that word back to
// -1.0, while 1e10 clamps to 0x7FFFFFFF.
static_assert(std::is_same_v<decltype(&set_REG_1188), Setter<double>>);
// Advanced_base_ADR, the field inside this register, takes an int in 0...2147483647 and writes
// 0x7FFFFFFF over 0x80000000 as 0xFFFFFFFF, keeping bit 31.
static_assert(std::is_same_v<decltype(&set_ADVANCED_BASE), Setter<std::uint32_t>>);
static_assert(std::is_same_v<decltype(&set_REG_60A0), Setter<std::uint32_t>>);
static_assert(std::is_same_v<decltype(&get_REG_60A4), Getter<std::uint32_t>>);
static_assert(std::is_same_v<decltype(&set_REG_60A4), Setter<std::uint32_t>>);
static_assert(std::is_same_v<decltype(&set_REG_60A8), Setter<std::uint32_t>>);

// Q9 gives the value of a raw count in a field with 9 fraction bits. Q9(4095.5) is 7.9990234375,
// below 8 as a double, but it rounds to 4096 counts. That is one past LTM_LBZ_MAXDIFF_TH's top of
// 4095/512, so the value is refused and reported as 8.
double Q9(double raw) {
    // ldexp scales by an exact power of two, so Q9(-1) is exactly -1/512.
    return std::ldexp(raw, -9);
}

// Each row gives the call, the register's address and byte width, the word it holds beforehand,
// the traffic expected, the word expected on the bus and any refusal message. Inputs round to the
// nearest count, halves away from zero, so PDAF_PROC_PPL's -2.5 becomes -3, written 0xFFFD.
// Messages print the rounded value: ASHAKE_MAX_GAIN's -0.002 is -0.512 counts, rounds to -1 and
// prints -0.00390625, while -0.001 rounds to 0 and is written.
const SetterCase kSetters[] = {
    // The camera module's 16-bit registers.
    {SET(set_CONTRAST(isp, -8.0001)), 0x7002, 2, 0, Traffic::kWrite, 0x8000, ""},
    {SET(set_CONTRAST(isp, 8.0)), 0x7002, 2, 0, Traffic::kRefused, 0, "CONTRAST: Value 8 outside range -8...7.99976."},
    {SET(set_CONTRAST(isp, 1e10)), 0x7002, 2, 0, Traffic::kRefused, 0,
     "CONTRAST: Value 524288 outside range -8...7.99976."},
    {SET(set_GAMMA(isp, kNaN)), 0x700A, 2, 0x1234, Traffic::kWrite, 0x0000, ""},
    {SET(set_SHARPEN_VALUE(isp, 1.0)), 0x7010, 2, 0, Traffic::kWrite, 0x1000, ""},
    {SET(set_ATM_CTRL(isp, 65535)), 0x52CA, 2, 0, Traffic::kWrite, 0xFFFF, ""},
    {SET(set_ATM_CTRL(isp, 65536)), 0x52CA, 2, 0, Traffic::kRefused, 0,
     "ATM_CTRL: Value 65536 outside range 0...65535."},
    {SET(set_ATM_CTRL(isp, -1)), 0x52CA, 2, 0, Traffic::kRefused, 0, "ATM_CTRL: Value -1 outside range 0...65535."},
    {SET(set_Sys_start_STALL_MODE(isp, 2)), 0x601A, 2, 0x5A5A, Traffic::kReadWrite, 0x5A9A, ""},
    {SET(set_Flick_ctrl_FREQ(isp, 60)), 0x5440, 2, 0xFFFF, Traffic::kReadWrite, 0x3CFF, ""},
    {SET(set_Flick_ctrl_MODE(isp, 4)), 0x5440, 2, 0, Traffic::kRefused, 0,
     "Flick_ctrl_MODE: Value 4 outside range 0...3."},
    {SET(set_Lsc_ctrl_LUMA_MODE(isp, 2)), 0x549A, 2, 0x0000, Traffic::kReadWrite, 0x0200, ""},
    {SET(set_Sensor_select_TP_MODE(isp, 15)), 0x600C, 2, 0x0001, Traffic::kReadWrite, 0x0F01, ""},
    {SET(set_Sensor_select_SENSOR(isp, 3)), 0x600C, 2, 0xFF00, Traffic::kReadWrite, 0xFF03, ""},

    // 16-bit slices: narrow signed fields, byte pairs, bools, s.0.
    {SET(set_LTM_LBZ_MAXDIFF_TH(isp, -8.0)), 0x52E8, 2, 0xFFFF, Traffic::kReadWrite, 0xF000, ""},
    {SET(set_LTM_LBZ_MAXDIFF_TH(isp, 7.999)), 0x52E8, 2, 0x0000, Traffic::kReadWrite, 0x0FFF, ""},
    {SET(set_LTM_LBZ_MAXDIFF_TH(isp, Q9(4095.5))), 0x52E8, 2, 0, Traffic::kRefused, 0,
     "LTM_LBZ_MAXDIFF_TH: Value 8 outside range -8...7.99805."},
    {SET(set_Pcr_lut_24_PCR_BETA(isp, -2.0)), 0x7180, 2, 0x1234, Traffic::kReadWrite, 0x8034, ""},
    {SET(set_Pcr_lut_24_PCR_BETA(isp, 127.5 / 64)), 0x7180, 2, 0x1234, Traffic::kRefused, 0,
     "Pcr_lut_24_PCR_BETA: Value 2 outside range -2...1.98438."},
    {SET(set_ASHAKE_MAX_GAIN(isp, -0.001)), 0x5330, 2, 0xFFFF, Traffic::kReadWrite, 0x8000, ""},
    {SET(set_ASHAKE_MAX_GAIN(isp, -0.002)), 0x5330, 2, 0xFFFF, Traffic::kRefused, 0,
     "ASHAKE_MAX_GAIN: Value -0.00390625 outside range 0...127.996."},
    {SET(set_Faced_ctrl_MINSIZE(isp, 2)), 0x5398, 2, 0xFFFF, Traffic::kReadWrite, 0xFFBF, ""},
    {SET(set_Faced_ctrl_MINSIZE(isp, 4)), 0x5398, 2, 0xFFFF, Traffic::kRefused, 0,
     "Faced_ctrl_MINSIZE: Value 4 outside range 0...3."},
    {SET(set_Faced_ctrl_MINSIZE(isp, -1)), 0x5398, 2, 0xFFFF, Traffic::kRefused, 0,
     "Faced_ctrl_MINSIZE: Value -1 outside range 0...3."},
    {SET(set_COGNIZE_CTRL_bit6(isp, true)), 0x5344, 2, 0x0000, Traffic::kReadWrite, 0x0040, ""},
    {SET(set_COGNIZE_CTRL_bit6(isp, false)), 0x5344, 2, 0xFFFF, Traffic::kReadWrite, 0xFFBF, ""},
    {SET(set_COGNIZE_SNOW_BV_MIN(isp, 65535)), 0x5370, 2, 0, Traffic::kWrite, 0xFFFF, ""},
    {SET(set_COGNIZE_SNOW_BV_MIN(isp, 65536)), 0x5370, 2, 0, Traffic::kRefused, 0,
     "COGNIZE_SNOW_BV_MIN: Value 65536 outside range 0...65535."},
    {SET(set_CLS_AGRESS_DIRECT(isp, -8.0)), 0x544E, 2, 0x0000, Traffic::kReadWrite, 0x1000, ""},
    {SET(set_CLS_AGRESS_DIRECT(isp, -8.0)), 0x544E, 2, 0xFFFF, Traffic::kReadWrite, 0xF000, ""},
    {SET(set_CLS_AGRESS_DIRECT(isp, Q9(4095.5))), 0x544E, 2, 0, Traffic::kRefused, 0,
     "CLS_AGRESS_DIRECT: Value 8 outside range -8...7.99805."},
    {SET(set_Lm3646_reg_0_1_LM3646_REG_0(isp, 171)), 0x5428, 2, 0x1234, Traffic::kReadWrite, 0xAB34, ""},
    {SET(set_Lm3646_reg_0_1_LM3646_REG_0(isp, 256)), 0x5428, 2, 0x1234, Traffic::kRefused, 0,
     "Lm3646_reg_0_1_LM3646_REG_0: Value 256 outside range 0...255."},
    {SET(set_FLASH_CTRL_bit10(isp, true)), 0x53F4, 2, 0x0000, Traffic::kReadWrite, 0x0400, ""},
    {SET(set_FLARE_OUT_OFFSET(isp, -2.5)), 0x53D0, 2, 0x8000, Traffic::kReadWrite, 0xFFFD, ""},
    {SET(set_FLARE_OUT_OFFSET(isp, -2.5)), 0x53D0, 2, 0x0000, Traffic::kReadWrite, 0x7FFD, ""},
    {SET(set_FLARE_OUT_OFFSET(isp, 20000.4)), 0x53D0, 2, 0, Traffic::kRefused, 0,
     "FLARE_OUT_OFFSET: Value 20000 outside range -16384...16383."},
    {SET(set_Pcr_lut_26_PCR_ALPHA(isp, -0.5)), 0x7184, 2, 0x1234, Traffic::kReadWrite, 0x12E0, ""},
    {SET(set_Pcr_lut_26_PCR_ALPHA(isp, 1.9921875)), 0x7184, 2, 0x1234, Traffic::kRefused, 0,
     "Pcr_lut_26_PCR_ALPHA: Value 2 outside range -2...1.98438."},
    {SET(set_Pdaf_proc_cc_conf_SPACING(isp, 0x12)), 0x5542, 2, 0xABCD, Traffic::kReadWrite, 0x12CD, ""},
    {SET(set_Pdaf_proc_cc_conf_SPACING(isp, -1)), 0x5542, 2, 0xABCD, Traffic::kRefused, 0,
     "Pdaf_proc_cc_conf_SPACING: Value -1 outside range 0...255."},
    {SET(set_FLASH_MODE_bit15(isp, true)), 0x53F2, 2, 0x1234, Traffic::kReadWrite, 0x9234, ""},
    {SET(set_PDAF_PROC_PPL(isp, -2.5)), 0x5544, 2, 0x1234, Traffic::kWrite, 0xFFFD, ""},
    {SET(set_PDAF_PROC_PPL(isp, 32767.5)), 0x5544, 2, 0, Traffic::kRefused, 0,
     "PDAF_PROC_PPL: Value 32768 outside range -32768...32767."},
    {SET(set_SNAPSHOT_MIPI_T_HS_EXIT(isp, -0.03)), 0x301A, 2, 0x1234, Traffic::kWrite, 0x0000, ""},
    {SET(set_SNAPSHOT_MIPI_T_HS_EXIT(isp, -0.05)), 0x301A, 2, 0, Traffic::kRefused, 0,
     "SNAPSHOT_MIPI_T_HS_EXIT: Value -0.0625 outside range 0...4095.94."},
    {SET(set_CHE_SAT_TH(isp, 0.5)), 0x70FA, 2, 0xAB12, Traffic::kReadWrite, 0xAB80, ""},
    {SET(set_CHE_SAT_TH(isp, 1.0)), 0x70FA, 2, 0xAB12, Traffic::kRefused, 0,
     "CHE_SAT_TH: Value 1 outside range 0...0.996094."},
    {SET(set_Pcr_lut_2_PCR_ALPHA(isp, 1.99)), 0x7154, 2, 0xABCD, Traffic::kReadWrite, 0xAB7F, ""},
    {SET(set_Pcr_lut_2_PCR_ALPHA(isp, 2.0)), 0x7154, 2, 0xABCD, Traffic::kRefused, 0,
     "Pcr_lut_2_PCR_ALPHA: Value 2 outside range -2...1.98438."},
    {SET(set_Pcr_lut_2_PCR_ALPHA(isp, -2.01)), 0x7154, 2, 0xABCD, Traffic::kRefused, 0,
     "Pcr_lut_2_PCR_ALPHA: Value -2.01562 outside range -2...1.98438."},
    {SET(set_YSH_STR(isp, -0.007)), 0x70BC, 2, 0xABCD, Traffic::kReadWrite, 0xAB00, ""},
    {SET(set_YSH_STR(isp, -0.008)), 0x70BC, 2, 0xABCD, Traffic::kRefused, 0,
     "YSH_STR: Value -0.015625 outside range 0...3.98438."},
    {SET(set_YSH_STR(isp, 3.993)), 0x70BC, 2, 0xABCD, Traffic::kRefused, 0,
     "YSH_STR: Value 4 outside range 0...3.98438."},
    {SET(set_UVDEN_FIR_SOFS(isp, -4.4)), 0x70CE, 2, 0xFFFF, Traffic::kReadWrite, 0xFFFC, ""},
    {SET(set_UVDEN_FIR_SOFS(isp, 3.5)), 0x70CE, 2, 0xFFFF, Traffic::kRefused, 0,
     "UVDEN_FIR_SOFS: Value 4 outside range -4...3."},
    {SET(set_PCR_LUT_2(isp, 65535)), 0x7154, 2, 0, Traffic::kWrite, 0xFFFF, ""},
    {SET(set_PCR_LUT_2(isp, -1)), 0x7154, 2, 0, Traffic::kRefused, 0, "PCR_LUT_2: Value -1 outside range 0...65535."},
    {SET(set_VIDEO_MIPI_T_HS_EXIT(isp, 4095.95)), 0x401A, 2, 0, Traffic::kWrite, 0xFFFF, ""},
    {SET(set_VIDEO_MIPI_T_HS_EXIT(isp, 4095.97)), 0x401A, 2, 0, Traffic::kRefused, 0,
     "VIDEO_MIPI_T_HS_EXIT: Value 4096 outside range 0...4095.94."},
    {SET(set_PWM_CTRL_bit2(isp, true)), 0x60E0, 2, 0x0000, Traffic::kReadWrite, 0x0004, ""},
    {SET(set_PWM_CTRL_bit2(isp, false)), 0x60E0, 2, 0x00FF, Traffic::kReadWrite, 0x00FB, ""},
    // The top of the address space: 0xFFFE reaches the bus as the same register.
    {SET(set_REG_FFFE_bit0(isp, true)), 0xFFFE, 2, 0x8000, Traffic::kReadWrite, 0x8001, ""},

    // 32-bit fields narrower than the register: checked, read-modify-write of 32 bits.
    {SET(set_Video_div_hinf_DIV(isp, 63.75)), 0x405C, 4, 0xAAAAAAAA, Traffic::kReadWrite, 0xAAAAAA80, ""},
    {SET(set_Video_div_hinf_DIV(isp, 127.5)), 0x405C, 4, 0xAAAAAAAA, Traffic::kReadWrite, 0xAAAAAAFF, ""},
    {SET(set_Video_div_hinf_DIV(isp, -0.2)), 0x405C, 4, 0xFFFFFFFF, Traffic::kReadWrite, 0xFFFFFF00, ""},
    {SET(set_Video_div_hinf_DIV(isp, 127.75)), 0x405C, 4, 0, Traffic::kRefused, 0,
     "Video_div_hinf_DIV: Value 128 outside range 0...127.5."},
    {SET(set_Preview_div_spi_DIV(isp, 127)), 0x206C, 4, 0xFFFFFF01, Traffic::kReadWrite, 0xFFFFFFFF, ""},
    {SET(set_Preview_div_spi_DIV(isp, 0)), 0x206C, 4, 0xFFFFFFFF, Traffic::kReadWrite, 0xFFFFFF01, ""},
    {SET(set_Preview_div_spi_DIV(isp, 128)), 0x206C, 4, 0, Traffic::kRefused, 0,
     "Preview_div_spi_DIV: Value 128 outside range 0...127."},
    {SET(set_Pll_0_ss_SS_RATE(isp, 1023)), 0x6030, 4, 0xFFFFFC00, Traffic::kReadWrite, 0xFFFFFFFF, ""},
    {SET(set_Pll_0_ss_SS_RATE(isp, 1024)), 0x6030, 4, 0, Traffic::kRefused, 0,
     "Pll_0_ss_SS_RATE: Value 1024 outside range 0...1023."},
    {SET(set_Pll_0_div_FB_DIV(isp, 63)), 0x602C, 4, 0x80000001, Traffic::kReadWrite, 0x803F0001, ""},
    {SET(set_PLL_0_DIV_bit31(isp, false)), 0x602C, 4, 0xFFFFFFFF, Traffic::kReadWrite, 0x7FFFFFFF, ""},
    {SET(set_REG_7018_bit16(isp, true)), 0x7018, 4, 0x12345678, Traffic::kReadWrite, 0x12355678, ""},
    {SET(set_Advanced_base_ADR(isp, 0x7FFFFFFF)), 0xF038, 4, 0x80000000, Traffic::kReadWrite, 0xFFFFFFFF, ""},
    {SET(set_Advanced_base_ADR(isp, -1)), 0xF038, 4, 0, Traffic::kRefused, 0,
     "Advanced_base_ADR: Value -1 outside range 0...2147483647."},

    // Whole 32-bit integer registers: any value, no check, no read.
    {SET(set_REG_2024(isp, 0xFFFFFFFFu)), 0x2024, 4, 0, Traffic::kWrite, 0xFFFFFFFF, ""},
    {SET(set_REG_500C(isp, 0x80000001u)), 0x500C, 4, 0, Traffic::kWrite, 0x80000001, ""},
    {SET(set_PLL_1_DIV(isp, 0x00120304u)), 0x6038, 4, 0xFFFFFFFF, Traffic::kWrite, 0x00120304, ""},

    // Signed fixed-point whole 32-bit registers: unchecked, clamped to int32.
    {SET(set_REG_1188(isp, -1.0)), 0x1188, 4, 0, Traffic::kWrite, 0xFFFFFF00, ""},
    {SET(set_REG_1188(isp, 1e10)), 0x1188, 4, 0, Traffic::kWrite, 0x7FFFFFFF, ""},
    {SET(set_REG_1188(isp, kNaN)), 0x1188, 4, 0x12345678, Traffic::kWrite, 0, ""},
    {SET(set_REG_6020(isp, -1e12)), 0x6020, 4, 0, Traffic::kWrite, 0x80000000, ""},
    {SET(set_REG_6028(isp, kInf)), 0x6028, 4, 0, Traffic::kWrite, 0x7FFFFFFF, ""},
    {SET(set_REG_5418(isp, 32767.99999)), 0x5418, 4, 0, Traffic::kWrite, 0x7FFFFFFF, ""},
    {SET(set_REG_5418(isp, -32768.0)), 0x5418, 4, 0, Traffic::kWrite, 0x80000000, ""},

    // Unsigned fixed-point whole 32-bit registers: rounded through 64 bits, 0..2^32-1.
    {SET(set_SNAPSHOT_LINE_TIME(isp, 65535.99999)), 0x301C, 4, 0, Traffic::kWrite, 0xFFFFFFFF, ""},
    {SET(set_SNAPSHOT_LINE_TIME(isp, 65535.999993)), 0x301C, 4, 0, Traffic::kRefused, 0,
     "SNAPSHOT_LINE_TIME: Value 65536 outside range 0...65536."},
    {SET(set_VIDEO_LINE_TIME(isp, 32768.0)), 0x401C, 4, 0, Traffic::kWrite, 0x80000000, ""},
    {SET(set_VIDEO_LINE_TIME(isp, 1e300)), 0x401C, 4, 0, Traffic::kRefused, 0,
     "VIDEO_LINE_TIME: Value 1.40737e+14 outside range 0...65536."},
    {SET(set_VIDEO_LINE_TIME(isp, -kInf)), 0x401C, 4, 0, Traffic::kRefused, 0,
     "VIDEO_LINE_TIME: Value -1.40737e+14 outside range 0...65536."},
    {SET(set_FRAME_PERIOD(isp, std::ldexp(4294967295.0, -8))), 0x60E8, 4, 0, Traffic::kWrite, 0xFFFFFFFF, ""},
    {SET(set_FRAME_PERIOD(isp, 16777216.0)), 0x60E8, 4, 0, Traffic::kRefused, 0,
     "FRAME_PERIOD: Value 1.67772e+07 outside range 0...1.67772e+07."},
    {SET(set_PWM_PERIOD(isp, 0.5)), 0x60E4, 4, 0, Traffic::kWrite, 0x00000080, ""},
    {SET(set_TIMESTAMP_SEC_FRAC(isp, 1.0)), 0x612C, 4, 0, Traffic::kRefused, 0,
     "TIMESTAMP_SEC_FRAC: Value 1 outside range 0...1."},
    {SET(set_TIMESTAMP_SEC_FRAC(isp, kNaN)), 0x612C, 4, 0xFFFFFFFF, Traffic::kWrite, 0, ""},
};

// The unsigned fixed-point rows probe the rounding edge. SNAPSHOT_LINE_TIME, with 16 fraction
// bits, takes 65535.99999 to 4294967295.3 counts and writes 0xFFFFFFFF, but 65535.999993 rounds to
// 2^32 and is refused. Both sides of its message print 65536 because six significant digits round
// 65535.99998 up, just as TIMESTAMP_SEC_FRAC's top, 1 - 2^-32, prints as 1.
class LastThirdSetter : public ::testing::TestWithParam<SetterCase> {};
TEST_P(LastThirdSetter, MakesExactlyTheExpectedTraffic) {
    CheckSetter(GetParam());
}
// ValuesIn makes each row a test named
// WorkedExamples/LastThirdSetter.MakesExactlyTheExpectedTraffic/N, so a failing example is
// reported by its row index while the others still run.
INSTANTIATE_TEST_SUITE_P(WorkedExamples, LastThirdSetter, ::testing::ValuesIn(kSetters));

// Rows give the call, address, byte width, the word read and the decoded value. FLARE_OUT_OFFSET
// reads 0xFFFD and 0x7FFD both as -3.0 because its 15-bit signed field ignores bit 15. Its setter
// likewise keeps bit 15, writing -2.5 as 0xFFFD over 0x8000. Video_div_hinf_DIV, with one fraction
// bit in the low byte, reads 0xFFFFFF81 as 129/2 = 64.5.
const GetterCase kGetters[] = {
    {GET(get_ATM_CTRL(isp)), 0x52CA, 2, 0xFFFF, 65535},
    {GET(get_Atm_ctrl_ATMG_MODE(isp)), 0x52CA, 2, 0x1234, 4},
    {GET(get_SYS_START_bit9(isp)), 0x601A, 2, 0x0200, 1},
    {GET(get_Sys_start_STALL_MODE(isp)), 0x601A, 2, 0x00C0, 3},
    {GET(get_Sensor_select_SENSOR(isp)), 0x600C, 2, 0xFFFE, 2},
    {GET(get_LTM_LBZ_MAXDIFF_TH(isp)), 0x52E8, 2, 0x1000, -8.0},
    {GET(get_LTM_LBZ_MAXDIFF_TH(isp)), 0x52E8, 2, 0xFFFF, Q9(-1)},
    {GET(get_LTM_LBZ_MAXDIFF_TH(isp)), 0x52E8, 2, 0xE000, 0.0},
    {GET(get_Pcr_lut_24_PCR_BETA(isp)), 0x7180, 2, 0x8034, -2.0},
    {GET(get_Pcr_lut_24_PCR_ALPHA(isp)), 0x7180, 2, 0x8034, 0.8125},
    {GET(get_REG_0DD0(isp)), 0x0DD0, 2, 0x8000, -8.0},
    {GET(get_CLS_AGRESS_DIRECT(isp)), 0x544E, 2, 0x1000, -8.0},
    {GET(get_CLS_AGRESS_DIRECT(isp)), 0x544E, 2, 0xE000, 0.0},
    {GET(get_Lm3646_reg_0_1_LM3646_REG_1(isp)), 0x5428, 2, 0xAB34, 52},
    {GET(get_FLARE_OUT_OFFSET(isp)), 0x53D0, 2, 0xFFFD, -3.0},
    {GET(get_FLARE_OUT_OFFSET(isp)), 0x53D0, 2, 0x7FFD, -3.0},
    {GET(get_Pcr_lut_26_PCR_ALPHA(isp)), 0x7184, 2, 0x12E0, -0.5},
    {GET(get_Pcr_lut_26_PCR_BETA(isp)), 0x7184, 2, 0x8000, -2.0},
    {GET(get_PDAF_PROC_PPL(isp)), 0x5544, 2, 0xFFFD, -3.0},
    {GET(get_REG_03B2_bits13_0(isp)), 0x03B2, 2, 0x2000, -32.0},
    {GET(get_REG_03B2_bit14(isp)), 0x03B2, 2, 0x4000, 1},
    {GET(get_Pcr_lut_2_PCR_ALPHA(isp)), 0x7154, 2, 0x1280, -2.0},
    {GET(get_Pcr_lut_2_PCR_BETA(isp)), 0x7154, 2, 0x1280, 0.28125},
    {GET(get_UVDEN_FIR_SOFS(isp)), 0x70CE, 2, 0x0004, -4.0},
    {GET(get_UVDEN_FIR_SOFS(isp)), 0x70CE, 2, 0xFFF3, 3.0},
    {GET(get_REG_0A2C_bits15_8(isp)), 0x0A2C, 2, 0x1234, 0x12},
    {GET(get_REG_0A2C(isp)), 0x0A2C, 2, 0x1234, 0x1234},
    {GET(get_REG_0A2C_bits7_0(isp)), 0x0A2C, 2, 0x1234, 0x34},
    {GET(get_REG_FFFE_bit0(isp)), 0xFFFE, 2, 0x0001, 1},
    // 32-bit registers: one 32-bit read each.
    {GET(get_REG_0054(isp)), 0x0054, 4, 0xFFFF0000, -1.0},
    {GET(get_REG_00E0(isp)), 0x00E0, 4, 0xFFFFFFFF, -1.0},
    {GET(get_REG_0E38(isp)), 0x0E38, 4, 0x80000000, 0.5},
    {GET(get_REG_01C0_bits21_0(isp)), 0x01C0, 4, 0xFFFFFFFF, 4194303},
    {GET(get_REG_1188(isp)), 0x1188, 4, 0xFFFFFF00, -1.0},
    {GET(get_REG_60A4(isp)), 0x60A4, 4, 0x89ABCDEF, 0x89ABCDEF},
    {GET(get_Video_div_hinf_DIV(isp)), 0x405C, 4, 0xFFFFFF81, 64.5},
    {GET(get_Preview_div_spi_DIV(isp)), 0x206C, 4, 0x000000FF, 127},
    {GET(get_PLL_0_DIV_bit31(isp)), 0x602C, 4, 0x80000000, 1},
    {GET(get_Advanced_base_ADR(isp)), 0xF038, 4, 0xFFFFFFFF, 2147483647},
    {GET(get_FRAME_PERIOD(isp)), 0x60E8, 4, 0xFFFFFFFF, std::ldexp(4294967295.0, -8)},
    {GET(get_SNAPSHOT_LINE_TIME(isp)), 0x301C, 4, 0x00018000, 1.5},
};

// The 32-bit rows decode one word by kind. REG_0054 reads 0xFFFF0000 as -1.0 with 16 fraction
// bits, REG_0E38 reads 0x80000000 as 0.5 with 32, and REG_03B2_bits13_0 reads 0x2000 as -8192
// counts over 256, which is -32.0.
class LastThirdGetter : public ::testing::TestWithParam<GetterCase> {};
TEST_P(LastThirdGetter, DecodesOneRead) {
    CheckGetter(GetParam());
}
INSTANTIATE_TEST_SUITE_P(WorkedExamples, LastThirdGetter, ::testing::ValuesIn(kGetters));

}  // namespace
