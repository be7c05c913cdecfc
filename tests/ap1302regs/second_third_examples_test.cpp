// The second third of the accessor family on its worked examples: the camera
// module's registers, the read-only status block, and one or more examples of
// every shape the blocks hold (narrow registers, byte pairs, signed fields,
// s16.0, unsigned fixed point near zero, flags next to uncovered bits).
#include <cmath>
#include <limits>
#include <type_traits>

#include "AccessorCases.h"

namespace {

using namespace accessor_cases;

// Infinities are refused, not clamped into range. AWB_MANUAL_QX given kInf reports 524288, about
// 2^31 counts over 4096, so the count saturates to 32 bits before the check. AWB_PREV_WEIGHT, with
// 5 fraction bits, reports 2^31/32 = 6.71089e+07.
constexpr double kInf = std::numeric_limits<double>::infinity();
// NaN and -0.0 both encode as zero: AWB_MANUAL_QX writes 0x0000 over 0x1234 in either case,
// without reading.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// AE_CTRL refuses the int minimum and prints it in full as -2147483648.
constexpr int kIntMin = std::numeric_limits<int>::min();

// The types of the accessors the camera module calls.
static_assert(std::is_same_v<decltype(get_AWB_CTRL(std::declval<IspSensor&>())), int>);
// Field getters return int and decode only their own bits: Awb_ctrl_MODE reads 0xABCD as 13, its
// low nibble, while get_AWB_CTRL returns 0xABCD whole.
static_assert(std::is_same_v<decltype(get_Awb_ctrl_MODE(std::declval<IspSensor&>())), int>);
// AWB_MANUAL_QX and QY are 16-bit signed with 12 fraction bits: 0x8000 reads as -8.0, 0xFFFF as
// -1/4096 and 0xF000 as -1.0.
static_assert(std::is_same_v<decltype(get_AWB_MANUAL_QX(std::declval<IspSensor&>())), double>);
static_assert(std::is_same_v<decltype(get_AWB_MANUAL_QY(std::declval<IspSensor&>())), double>);
// A whole-register setter writes without reading: CTRL puts 0x0123 over 0xFFFF directly.
static_assert(std::is_same_v<decltype(&set_CTRL), void (*)(IspSensor&, int)>);
static_assert(std::is_same_v<decltype(&set_PREVIEW_OUT_FMT), void (*)(IspSensor&, int)>);
// The int is checked before any traffic. 65535 and 0 are written over 0x1234 unread, while 65536,
// 70000, -1 and the int minimum are refused.
static_assert(std::is_same_v<decltype(&set_AE_CTRL), void (*)(IspSensor&, int)>);
// MODE is the low nibble: 5 over 0x1234 gives 0x1235, and 16 is refused.
static_assert(std::is_same_v<decltype(&set_Ae_ctrl_MODE), void (*)(IspSensor&, int)>);
// AE_MANUAL_GAIN has 8 fraction bits: 1.5 is 384 counts, written 0x0180. 128.0 and -129.0 fall
// outside -128...127.996 and are refused, and 0xFFFF reads back as -1/256.
static_assert(std::is_same_v<decltype(&set_AE_MANUAL_GAIN), void (*)(IspSensor&, double)>);
static_assert(std::is_same_v<decltype(&set_AWB_CTRL), void (*)(IspSensor&, int)>);
// MODE is the low nibble here as well: 15 over 0xC0F0 gives 0xC0FF. Awb_ctrl_FACE set to 3 over 0
// gives 0x00C0, which places it in bits 7..6.
static_assert(std::is_same_v<decltype(&set_Awb_ctrl_MODE), void (*)(IspSensor&, int)>);
// Rounding decides the edges. Q12(32767.4) writes 0x7FFF, but Q12(32767.5) rounds to 32768 and is
// refused as 8. At the bottom, Q12(-32768.4) writes 0x8000, while Q12(-32768.5) rounds to -32769,
// printed -8.00024.
static_assert(std::is_same_v<decltype(&set_AWB_MANUAL_QX), void (*)(IspSensor&, double)>);
// -1.0 is -4096 counts, written 0xF000.
static_assert(std::is_same_v<decltype(&set_AWB_MANUAL_QY), void (*)(IspSensor&, double)>);
static_assert(std::is_same_v<decltype(&set_TRIGGER_STALLING_TH), void (*)(IspSensor&, int)>);
// Flag setters read, change one bit and write. True over 0x1234 gives 0x1334 and false over 0xFFFF
// gives 0xFEFF. True over 0x0100 still writes 0x0100 although the word is unchanged.
static_assert(std::is_same_v<decltype(&set_AE_CTRL_bit8), void (*)(IspSensor&, bool)>);

// Q12 gives the value of a raw count in a field with 12 fraction bits. Being an exact power-of-two
// scale, it makes Q12(32767.4) fall between two counts to test rounding, and Q12(-1) exactly
// -1/4096.
double Q12(double raw) {
    return std::ldexp(raw, -12);
}

// Rows give the call, address, byte width, prior word, traffic, word written and message.
// DZ_CURR_FCT, with 8 fraction bits, writes 127.998 (32767.49 counts) as 0x7FFF but refuses
// 127.998046875, exactly 32767.5, as 128. SNAPSHOT_ASPECT_FACTOR, unsigned with 12 fraction bits,
// writes -0.0001 as zero. It refuses -1/8192, which is -0.5 counts rounding to -1 and printed
// -0.000244141.
const SetterCase kSetters[] = {
    // The camera module's registers.
    {SET(set_CTRL(isp, 0x0123)), 0x1000, 2, 0xFFFF, Traffic::kWrite, 0x0123, ""},
    {SET(set_PREVIEW_OUT_FMT(isp, 0x3050)), 0x2012, 2, 0, Traffic::kWrite, 0x3050, ""},
    {SET(set_TRIGGER_STALLING_TH(isp, 65535)), 0x6110, 2, 0, Traffic::kWrite, 0xFFFF, ""},
    {SET(set_AE_CTRL(isp, 65535)), 0x5002, 2, 0x1234, Traffic::kWrite, 0xFFFF, ""},
    {SET(set_AE_CTRL(isp, 0)), 0x5002, 2, 0x1234, Traffic::kWrite, 0x0000, ""},
    {SET(set_AE_CTRL(isp, 70000)), 0x5002, 2, 0x1234, Traffic::kRefused, 0,
     "AE_CTRL: Value 70000 outside range 0...65535."},
    {SET(set_AE_CTRL(isp, 65536)), 0x5002, 2, 0, Traffic::kRefused, 0, "AE_CTRL: Value 65536 outside range 0...65535."},
    {SET(set_AE_CTRL(isp, -1)), 0x5002, 2, 0, Traffic::kRefused, 0, "AE_CTRL: Value -1 outside range 0...65535."},
    {SET(set_AE_CTRL(isp, kIntMin)), 0x5002, 2, 0, Traffic::kRefused, 0,
     "AE_CTRL: Value -2147483648 outside range 0...65535."},
    {SET(set_Ae_ctrl_MODE(isp, 5)), 0x5002, 2, 0x1234, Traffic::kReadWrite, 0x1235, ""},
    {SET(set_Ae_ctrl_MODE(isp, 16)), 0x5002, 2, 0x1234, Traffic::kRefused, 0,
     "Ae_ctrl_MODE: Value 16 outside range 0...15."},
    {SET(set_AE_CTRL_bit8(isp, true)), 0x5002, 2, 0x1234, Traffic::kReadWrite, 0x1334, ""},
    {SET(set_AE_CTRL_bit8(isp, false)), 0x5002, 2, 0xFFFF, Traffic::kReadWrite, 0xFEFF, ""},
    {SET(set_AE_CTRL_bit8(isp, true)), 0x5002, 2, 0x0100, Traffic::kReadWrite, 0x0100, ""},
    {SET(set_AWB_CTRL(isp, 0x1234)), 0x5100, 2, 0, Traffic::kWrite, 0x1234, ""},
    {SET(set_Awb_ctrl_MODE(isp, 15)), 0x5100, 2, 0xC0F0, Traffic::kReadWrite, 0xC0FF, ""},
    {SET(set_Awb_ctrl_FACE(isp, 3)), 0x5100, 2, 0x0000, Traffic::kReadWrite, 0x00C0, ""},
    {SET(set_AWB_CTRL_bit13(isp, true)), 0x5100, 2, 0x0000, Traffic::kReadWrite, 0x2000, ""},
    {SET(set_AWB_MANUAL_QX(isp, -8.0)), 0x5102, 2, 0, Traffic::kWrite, 0x8000, ""},
    {SET(set_AWB_MANUAL_QX(isp, Q12(32767))), 0x5102, 2, 0, Traffic::kWrite, 0x7FFF, ""},
    {SET(set_AWB_MANUAL_QX(isp, -1.0)), 0x5102, 2, 0, Traffic::kWrite, 0xF000, ""},
    {SET(set_AWB_MANUAL_QY(isp, -1.0)), 0x5104, 2, 0, Traffic::kWrite, 0xF000, ""},
    {SET(set_AE_MANUAL_GAIN(isp, 1.5)), 0x5006, 2, 0, Traffic::kWrite, 0x0180, ""},
    {SET(set_AWB_MANUAL_QX(isp, Q12(32767.4))), 0x5102, 2, 0, Traffic::kWrite, 0x7FFF, ""},
    {SET(set_AWB_MANUAL_QX(isp, Q12(32767.5))), 0x5102, 2, 0, Traffic::kRefused, 0,
     "AWB_MANUAL_QX: Value 8 outside range -8...7.99976."},
    {SET(set_AWB_MANUAL_QX(isp, Q12(-32768.4))), 0x5102, 2, 0, Traffic::kWrite, 0x8000, ""},
    {SET(set_AWB_MANUAL_QX(isp, Q12(-32768.5))), 0x5102, 2, 0, Traffic::kRefused, 0,
     "AWB_MANUAL_QX: Value -8.00024 outside range -8...7.99976."},
    {SET(set_AWB_MANUAL_QX(isp, kNaN)), 0x5102, 2, 0x1234, Traffic::kWrite, 0x0000, ""},
    {SET(set_AWB_MANUAL_QX(isp, -0.0)), 0x5102, 2, 0x1234, Traffic::kWrite, 0x0000, ""},
    {SET(set_AWB_MANUAL_QX(isp, 10.0)), 0x5102, 2, 0, Traffic::kRefused, 0,
     "AWB_MANUAL_QX: Value 10 outside range -8...7.99976."},
    {SET(set_AWB_MANUAL_QX(isp, 1e10)), 0x5102, 2, 0, Traffic::kRefused, 0,
     "AWB_MANUAL_QX: Value 524288 outside range -8...7.99976."},
    {SET(set_AWB_MANUAL_QX(isp, kInf)), 0x5102, 2, 0, Traffic::kRefused, 0,
     "AWB_MANUAL_QX: Value 524288 outside range -8...7.99976."},
    {SET(set_AWB_MANUAL_QX(isp, -kInf)), 0x5102, 2, 0, Traffic::kRefused, 0,
     "AWB_MANUAL_QX: Value -524288 outside range -8...7.99976."},
    {SET(set_AE_MANUAL_GAIN(isp, 128.0)), 0x5006, 2, 0, Traffic::kRefused, 0,
     "AE_MANUAL_GAIN: Value 128 outside range -128...127.996."},
    {SET(set_AE_MANUAL_GAIN(isp, -129.0)), 0x5006, 2, 0, Traffic::kRefused, 0,
     "AE_MANUAL_GAIN: Value -129 outside range -128...127.996."},

    // Control, zoom and JPEG control: s8.8 beside a plain u16, fields without a gap.
    {SET(set_DZ_TGT_FCT(isp, -1.5)), 0x1010, 2, 0, Traffic::kWrite, 0xFE80, ""},
    {SET(set_DZ_CURR_FCT(isp, 127.998)), 0x100E, 2, 0, Traffic::kWrite, 0x7FFF, ""},
    {SET(set_DZ_CURR_FCT(isp, 127.998046875)), 0x100E, 2, 0, Traffic::kRefused, 0,
     "DZ_CURR_FCT: Value 128 outside range -128...127.996."},
    {SET(set_DZ_CURR_FCT(isp, -128.0019)), 0x100E, 2, 0, Traffic::kWrite, 0x8000, ""},
    {SET(set_DZ_CURR_FCT(isp, -128.001953125)), 0x100E, 2, 0, Traffic::kRefused, 0,
     "DZ_CURR_FCT: Value -128.004 outside range -128...127.996."},
    {SET(set_OZ_CURR_FCT(isp, 65535)), 0x1014, 2, 0, Traffic::kWrite, 0xFFFF, ""},
    {SET(set_OZ_CURR_FCT(isp, 65536)), 0x1014, 2, 0, Traffic::kRefused, 0,
     "OZ_CURR_FCT: Value 65536 outside range 0...65535."},
    {SET(set_Jpeg_ctrl_TAB_CHROMA(isp, 7)), 0x1018, 2, 0x1234, Traffic::kReadWrite, 0x7234, ""},
    {SET(set_Jpeg_ctrl_TAB_LUMA(isp, 15)), 0x1018, 2, 0x1234, Traffic::kReadWrite, 0x1F34, ""},
    {SET(set_Jpeg_ctrl_QUAL(isp, 0x56)), 0x1018, 2, 0x1234, Traffic::kReadWrite, 0x1256, ""},
    {SET(set_JPEG_CTRL_bit15(isp, true)), 0x1018, 2, 0x1234, Traffic::kReadWrite, 0x9234, ""},
    {SET(set_Jpeg_ctrl_TAB_CHROMA(isp, 8)), 0x1018, 2, 0x1234, Traffic::kRefused, 0,
     "Jpeg_ctrl_TAB_CHROMA: Value 8 outside range 0...7."},
    {SET(set_S2_ctrl_LEN(isp, 0)), 0x1004, 2, 0xFFFF, Traffic::kReadWrite, 0xF0FF, ""},
    {SET(set_S2_ctrl_LEN(isp, 15)), 0x1004, 2, 0x0000, Traffic::kReadWrite, 0x0F00, ""},
    {SET(set_S2_ctrl_LEN(isp, 16)), 0x1004, 2, 0, Traffic::kRefused, 0, "S2_ctrl_LEN: Value 16 outside range 0...15."},
    {SET(set_S1_ctrl_AF(isp, 3)), 0x1002, 2, 0xF800, Traffic::kReadWrite, 0xF803, ""},
    {SET(set_Sfx_mode_SFX(isp, 0xAB)), 0x1016, 2, 0x1234, Traffic::kReadWrite, 0x12AB, ""},

    // JPEG quantisation pairs: entry n in the high byte.
    {SET(set_Jpegq_100_101_JPEGQ_100(isp, 0)), 0x107E, 2, 0xFFFF, Traffic::kReadWrite, 0x00FF, ""},
    {SET(set_Jpegq_100_101_JPEGQ_101(isp, 0)), 0x107E, 2, 0xFFFF, Traffic::kReadWrite, 0xFF00, ""},
    {SET(set_JPEGQ_100_101(isp, 0x1234)), 0x107E, 2, 0xFFFF, Traffic::kWrite, 0x1234, ""},
    {SET(set_Jpegq_0_1_JPEGQ_0(isp, 0xAB)), 0x101A, 2, 0x1234, Traffic::kReadWrite, 0xAB34, ""},
    {SET(set_Jpegq_252_253_JPEGQ_253(isp, 0xAB)), 0x1116, 2, 0x1234, Traffic::kReadWrite, 0x12AB, ""},
    {SET(set_Jpegq_100_101_JPEGQ_100(isp, 256)), 0x107E, 2, 0, Traffic::kRefused, 0,
     "Jpegq_100_101_JPEGQ_100: Value 256 outside range 0...255."},
    {SET(set_Jpegq_100_101_JPEGQ_101(isp, -1)), 0x107E, 2, 0, Traffic::kRefused, 0,
     "Jpegq_100_101_JPEGQ_101: Value -1 outside range 0...255."},
    {SET(set_JPEGQ_100_101(isp, 65536)), 0x107E, 2, 0, Traffic::kRefused, 0,
     "JPEGQ_100_101: Value 65536 outside range 0...65535."},

    // OSD, panorama and bubble.
    {SET(set_OSD_TEXT_2_3(isp, 0x4142)), 0x112E, 2, 0, Traffic::kWrite, 0x4142, ""},
    {SET(set_Osd_text_30_31_CHAR_31(isp, 0x42)), 0x114A, 2, 0x4100, Traffic::kReadWrite, 0x4142, ""},
    {SET(set_Osd_text_position_START_X(isp, 0.5)), 0x112A, 2, 0x1234, Traffic::kReadWrite, 0x1280, ""},
    {SET(set_Osd_text_position_START_X(isp, 0.998)), 0x112A, 2, 0x1234, Traffic::kReadWrite, 0x12FF, ""},
    {SET(set_Osd_text_position_START_X(isp, -0.001)), 0x112A, 2, 0x1234, Traffic::kReadWrite, 0x1200, ""},
    {SET(set_Osd_text_position_START_X(isp, 1.0)), 0x112A, 2, 0x1234, Traffic::kRefused, 0,
     "Osd_text_position_START_X: Value 1 outside range 0...0.996094."},
    {SET(set_Panorama_ALPHA(isp, 15)), 0x114C, 2, 0x0002, Traffic::kReadWrite, 0x00F2, ""},
    {SET(set_PANORAMA_bit0(isp, true)), 0x114C, 2, 0xFFFE, Traffic::kReadWrite, 0xFFFF, ""},
    {SET(set_BUBBLE_X0(isp, -2.0)), 0x1166, 2, 0, Traffic::kWrite, 0x8000, ""},
    {SET(set_BUBBLE_Y1(isp, 1.99997)), 0x116C, 2, 0, Traffic::kRefused, 0,
     "BUBBLE_Y1: Value 2 outside range -2...1.99994."},
    {SET(set_OZ_TGT_FCT(isp, 128.0)), 0x115E, 2, 0, Traffic::kRefused, 0,
     "OZ_TGT_FCT: Value 128 outside range -128...127.996."},
    {SET(set_Bubble_out_fmt_FT(isp, 8)), 0x1164, 2, 0, Traffic::kRefused, 0,
     "Bubble_out_fmt_FT: Value 8 outside range 0...7."},

    // Context and system registers.
    {SET(set_PREVIEW_ENABLE_bit4(isp, true)), 0x2010, 2, 0x0084, Traffic::kReadWrite, 0x0094, ""},
    {SET(set_PREVIEW_ENABLE_bit4(isp, false)), 0x2010, 2, 0x0094, Traffic::kReadWrite, 0x0084, ""},
    {SET(set_Video_dvs_stats_ctrl_SOURCE_DECIMATION(isp, 3)), 0x4040, 2, 0x0031, Traffic::kReadWrite, 0x0331, ""},
    {SET(set_Video_dvs_stats_ctrl_SOURCE_DECIMATION(isp, 4)), 0x4040, 2, 0x0031, Traffic::kRefused, 0,
     "Video_dvs_stats_ctrl_SOURCE_DECIMATION: Value 4 outside range 0...3."},
    {SET(set_Dbg_MODULE_PRINT(isp, 63)), 0x6000, 2, 0xFF03, Traffic::kReadWrite, 0xFFFF, ""},
    {SET(set_Dbg_MODULE_PRINT(isp, 64)), 0x6000, 2, 0, Traffic::kRefused, 0,
     "Dbg_MODULE_PRINT: Value 64 outside range 0...63."},
    {SET(set_SNAPSHOT_ASPECT_FACTOR(isp, 15.999755859375)), 0x300C, 2, 0, Traffic::kWrite, 0xFFFF, ""},
    {SET(set_SNAPSHOT_ASPECT_FACTOR(isp, 16.0)), 0x300C, 2, 0, Traffic::kRefused, 0,
     "SNAPSHOT_ASPECT_FACTOR: Value 16 outside range 0...15.9998."},
    {SET(set_SNAPSHOT_ASPECT_FACTOR(isp, -0.0001)), 0x300C, 2, 0x1234, Traffic::kWrite, 0x0000, ""},
    {SET(set_SNAPSHOT_ASPECT_FACTOR(isp, -0.0001220703125)), 0x300C, 2, 0, Traffic::kRefused, 0,
     "SNAPSHOT_ASPECT_FACTOR: Value -0.000244141 outside range 0...15.9998."},
    {SET(set_SNAPSHOT_ASPECT_FACTOR(isp, -0.0002)), 0x300C, 2, 0, Traffic::kRefused, 0,
     "SNAPSHOT_ASPECT_FACTOR: Value -0.000244141 outside range 0...15.9998."},
    {SET(set_SNAPSHOT_ROI_Y1(isp, -2.0)), 0x300A, 2, 0, Traffic::kWrite, 0x8000, ""},
    {SET(set_SNAPSHOT_ROI_Y1(isp, 1.99996)), 0x300A, 2, 0, Traffic::kWrite, 0x7FFF, ""},
    {SET(set_SNAPSHOT_ROI_Y1(isp, 2.0)), 0x300A, 2, 0, Traffic::kRefused, 0,
     "SNAPSHOT_ROI_Y1: Value 2 outside range -2...1.99994."},
    {SET(set_ACT_LUT_4(isp, 65535)), 0x6082, 2, 0, Traffic::kWrite, 0xFFFF, ""},
    {SET(set_ACT_LUT_4(isp, -1)), 0x6082, 2, 0, Traffic::kRefused, 0, "ACT_LUT_4: Value -1 outside range 0...65535."},

    // AE and AF: s16.0 prints integers.
    {SET(set_AF_MARKER_TIME(isp, 2.5)), 0x5070, 2, 0, Traffic::kWrite, 0x0003, ""},
    {SET(set_AF_MARKER_TIME(isp, -0.5)), 0x5070, 2, 0, Traffic::kWrite, 0xFFFF, ""},
    {SET(set_AF_MARKER_TIME(isp, 32767.4)), 0x5070, 2, 0, Traffic::kWrite, 0x7FFF, ""},
    {SET(set_AF_MARKER_TIME(isp, -32768.4)), 0x5070, 2, 0, Traffic::kWrite, 0x8000, ""},
    {SET(set_AF_MARKER_TIME(isp, 32767.5)), 0x5070, 2, 0, Traffic::kRefused, 0,
     "AF_MARKER_TIME: Value 32768 outside range -32768...32767."},
    {SET(set_Af_ctrl_MODE(isp, 5)), 0x5058, 2, 0x0040, Traffic::kReadWrite, 0x0045, ""},
    {SET(set_Af_ctrl_MODE(isp, 16)), 0x5058, 2, 0x0040, Traffic::kRefused, 0,
     "Af_ctrl_MODE: Value 16 outside range 0...15."},
    {SET(set_AF_CTRL_bit15(isp, true)), 0x5058, 2, 0x0000, Traffic::kReadWrite, 0x8000, ""},
    {SET(set_AF_CTRL_bit15(isp, false)), 0x5058, 2, 0xFFFF, Traffic::kReadWrite, 0x7FFF, ""},
    {SET(set_Afs_slots_SECOND_PASS(isp, 171)), 0x5088, 2, 0x1234, Traffic::kReadWrite, 0xAB34, ""},
    {SET(set_Afs_slots_FIRST_PASS(isp, 205)), 0x5088, 2, 0x1234, Traffic::kReadWrite, 0x12CD, ""},
    {SET(set_Afs_slots_FIRST_PASS(isp, 256)), 0x5088, 2, 0x1234, Traffic::kRefused, 0,
     "Afs_slots_FIRST_PASS: Value 256 outside range 0...255."},
    {SET(set_AE_MANUAL_BV(isp, 127.998)), 0x5004, 2, 0, Traffic::kWrite, 0x7FFF, ""},
    {SET(set_AE_MANUAL_BV(isp, 128.0)), 0x5004, 2, 0, Traffic::kRefused, 0,
     "AE_MANUAL_BV: Value 128 outside range -128...127.996."},

    // AWB control and colour-correction calibration.
    {SET(set_AWB_MAXV(isp, 2.5)), 0x5154, 2, 0, Traffic::kWrite, 0x0003, ""},
    {SET(set_AWB_MAXV(isp, -1.5)), 0x5154, 2, 0, Traffic::kWrite, 0xFFFE, ""},
    {SET(set_AWB_MAXV(isp, -2.5)), 0x5154, 2, 0, Traffic::kWrite, 0xFFFD, ""},
    {SET(set_AWB_MAXV(isp, 40000.2)), 0x5154, 2, 0, Traffic::kRefused, 0,
     "AWB_MAXV: Value 40000 outside range -32768...32767."},
    {SET(set_AWB_MAXV(isp, -32768.5)), 0x5154, 2, 0, Traffic::kRefused, 0,
     "AWB_MAXV: Value -32769 outside range -32768...32767."},
    {SET(set_Awb_luma_avg_ALL_TH(isp, 5)), 0x511E, 2, 0xABCD, Traffic::kReadWrite, 0xA5CD, ""},
    {SET(set_Awb_luma_avg_NONE2(isp, 0)), 0x511E, 2, 0xFFFF, Traffic::kReadWrite, 0x0FFF, ""},
    {SET(set_Awb_luma_avg_GRAY_TH(isp, 16)), 0x511E, 2, 0, Traffic::kRefused, 0,
     "Awb_luma_avg_GRAY_TH: Value 16 outside range 0...15."},
    {SET(set_AWB_NORM_GAIN_MAX(isp, 1.0)), 0x5114, 2, 0, Traffic::kWrite, 0x0100, ""},
    {SET(set_AWB_NORM_GAIN_MAX(isp, 255.998)), 0x5114, 2, 0, Traffic::kWrite, 0xFFFF, ""},
    {SET(set_AWB_NORM_GAIN_MAX(isp, -0.001)), 0x5114, 2, 0x1234, Traffic::kWrite, 0x0000, ""},
    {SET(set_AWB_NORM_GAIN_MAX(isp, -0.002)), 0x5114, 2, 0, Traffic::kRefused, 0,
     "AWB_NORM_GAIN_MAX: Value -0.00390625 outside range 0...255.996."},
    {SET(set_AWB_NORM_GAIN_MAX(isp, -0.01)), 0x5114, 2, 0, Traffic::kRefused, 0,
     "AWB_NORM_GAIN_MAX: Value -0.0117188 outside range 0...255.996."},
    {SET(set_AWB_NORM_GAIN_MAX(isp, 255.999)), 0x5114, 2, 0, Traffic::kRefused, 0,
     "AWB_NORM_GAIN_MAX: Value 256 outside range 0...255.996."},
    {SET(set_AWB_PREV_WEIGHT(isp, -1024.01)), 0x511C, 2, 0, Traffic::kWrite, 0x8000, ""},
    {SET(set_AWB_PREV_WEIGHT(isp, 1023.99)), 0x511C, 2, 0, Traffic::kRefused, 0,
     "AWB_PREV_WEIGHT: Value 1024 outside range -1024...1023.97."},
    {SET(set_AWB_PREV_WEIGHT(isp, kInf)), 0x511C, 2, 0, Traffic::kRefused, 0,
     "AWB_PREV_WEIGHT: Value 6.71089e+07 outside range -1024...1023.97."},
    {SET(set_AWB_CALIB_CC_10(isp, 1.0)), 0x5172, 2, 0, Traffic::kWrite, 0x1000, ""},
    {SET(set_AWB_CALIB_CC_28(isp, -1.0)), 0x5196, 2, 0, Traffic::kWrite, 0xF000, ""},
    {SET(set_AWB_CALIB_CC_95(isp, -8.0001)), 0x521C, 2, 0, Traffic::kWrite, 0x8000, ""},
    {SET(set_AWB_CALIB_CC_10(isp, 7.9999)), 0x5172, 2, 0, Traffic::kRefused, 0,
     "AWB_CALIB_CC_10: Value 8 outside range -8...7.99976."},
    {SET(set_AWB_CALIB_CC_10(isp, -8.0002)), 0x5172, 2, 0, Traffic::kRefused, 0,
     "AWB_CALIB_CC_10: Value -8.00024 outside range -8...7.99976."},

    // AWB calibration temperatures and reference points.
    {SET(set_AWB_CALIB_TEMP_7(isp, 65535)), 0x522C, 2, 0, Traffic::kWrite, 0xFFFF, ""},
    {SET(set_AWB_CALIB_TEMP_7(isp, 65536)), 0x522C, 2, 0, Traffic::kRefused, 0,
     "AWB_CALIB_TEMP_7: Value 65536 outside range 0...65535."},
    {SET(set_AWB_CALIB_REF_QX_0(isp, 7.99987)), 0x522E, 2, 0, Traffic::kWrite, 0x7FFF, ""},
    {SET(set_AWB_CALIB_REF_QX_0(isp, -8.0001)), 0x522E, 2, 0, Traffic::kWrite, 0x8000, ""},
    {SET(set_AWB_CALIB_REF_QX_0(isp, 7.9998779296875)), 0x522E, 2, 0, Traffic::kRefused, 0,
     "AWB_CALIB_REF_QX_0: Value 8 outside range -8...7.99976."},
    {SET(set_AWB_CALIB_REF_QY_5(isp, 1.0)), 0x5248, 2, 0, Traffic::kWrite, 0x1000, ""},
    {SET(set_AWB_CALIB_QY_7(isp, -1.0)), 0x526C, 2, 0, Traffic::kWrite, 0xF000, ""},

    // AWB zone bounds, configuration and quality.
    {SET(set_Awb_calib_qx_left_2_3_AWB_CALIB_QX_LEFT_3(isp, 1.0)), 0x5270, 2, 0x1234, Traffic::kReadWrite, 0x1280, ""},
    {SET(set_Awb_calib_qx_left_2_3_AWB_CALIB_QX_LEFT_2(isp, 0.5)), 0x5270, 2, 0x1234, Traffic::kReadWrite, 0x4034, ""},
    {SET(set_Awb_calib_qx_left_2_3_AWB_CALIB_QX_LEFT_2(isp, 1.996)), 0x5270, 2, 0x1234, Traffic::kReadWrite, 0xFF34,
     ""},
    {SET(set_Awb_calib_qx_left_2_3_AWB_CALIB_QX_LEFT_2(isp, -0.0039)), 0x5270, 2, 0x1234, Traffic::kReadWrite, 0x0034,
     ""},
    {SET(set_Awb_calib_qx_left_2_3_AWB_CALIB_QX_LEFT_2(isp, 1.99609375)), 0x5270, 2, 0x1234, Traffic::kRefused, 0,
     "Awb_calib_qx_left_2_3_AWB_CALIB_QX_LEFT_2: Value 2 outside range 0...1.99219."},
    {SET(set_Awb_calib_qx_left_2_3_AWB_CALIB_QX_LEFT_2(isp, -0.00390625)), 0x5270, 2, 0x1234, Traffic::kRefused, 0,
     "Awb_calib_qx_left_2_3_AWB_CALIB_QX_LEFT_2: Value -0.0078125 outside range 0...1.99219."},
    {SET(set_Awb_calib_qy_up_right_6_7_AWB_CALIB_QY_UP_RIGHT_7(isp, 1.0)), 0x529C, 2, 0, Traffic::kReadWrite, 0x0080,
     ""},
    {SET(set_AWB_CALIB_QX_LEFT_2_3(isp, 65281)), 0x5270, 2, 0x1234, Traffic::kWrite, 0xFF01, ""},
    {SET(set_AWB_CALIB_QX_LEFT_2_3(isp, -1)), 0x5270, 2, 0, Traffic::kRefused, 0,
     "AWB_CALIB_QX_LEFT_2_3: Value -1 outside range 0...65535."},
    {SET(set_Awb_conf_MODE(isp, 2)), 0x52AA, 2, 0xFFFF, Traffic::kReadWrite, 0xFFEF, ""},
    {SET(set_Awb_conf_MODE(isp, 4)), 0x52AA, 2, 0xFFFF, Traffic::kRefused, 0,
     "Awb_conf_MODE: Value 4 outside range 0...3."},
    {SET(set_Awb_conf_UNUSED(isp, 5)), 0x52AA, 2, 0x0000, Traffic::kReadWrite, 0x000A, ""},
    {SET(set_Awb_conf_UNUSED(isp, 8)), 0x52AA, 2, 0x0000, Traffic::kRefused, 0,
     "Awb_conf_UNUSED: Value 8 outside range 0...7."},
    {SET(set_AWB_CONF_bit15(isp, false)), 0x52AA, 2, 0xFFFF, Traffic::kReadWrite, 0x7FFF, ""},
    {SET(set_AWB_CONF_bit0(isp, true)), 0x52AA, 2, 0x3000, Traffic::kReadWrite, 0x3001, ""},
    {SET(set_Awb_quality_pct_QUALITY3(isp, 1.0)), 0x52B6, 2, 0xFFFF, Traffic::kReadWrite, 0x83FF, ""},
    {SET(set_Awb_quality_pct_QUALITY3(isp, 0.5)), 0x52B6, 2, 0xFFFF, Traffic::kReadWrite, 0x43FF, ""},
    {SET(set_Awb_quality_pct_QUALITY3(isp, -0.015)), 0x52B6, 2, 0xFFFF, Traffic::kReadWrite, 0x03FF, ""},
    {SET(set_Awb_quality_pct_QUALITY3(isp, 1.98)), 0x52B6, 2, 0xFFFF, Traffic::kReadWrite, 0xFFFF, ""},
    {SET(set_Awb_quality_pct_QUALITY3(isp, 1.984375)), 0x52B6, 2, 0xFFFF, Traffic::kRefused, 0,
     "Awb_quality_pct_QUALITY3: Value 2 outside range 0...1.96875."},
    {SET(set_Awb_quality_pct_QUALITY3(isp, -0.015625)), 0x52B6, 2, 0xFFFF, Traffic::kRefused, 0,
     "Awb_quality_pct_QUALITY3: Value -0.03125 outside range 0...1.96875."},
    {SET(set_Awb_quality_pct_QUALITY1(isp, 31)), 0x52B6, 2, 0x0000, Traffic::kReadWrite, 0x001F, ""},
    {SET(set_Awb_quality_pct_QUALITY2(isp, 31)), 0x52B6, 2, 0x0000, Traffic::kReadWrite, 0x03E0, ""},
    {SET(set_Awb_quality_pct_QUALITY2(isp, -1)), 0x52B6, 2, 0x0000, Traffic::kRefused, 0,
     "Awb_quality_pct_QUALITY2: Value -1 outside range 0...31."},
    {SET(set_Awb_quality_wgt_QUALITY3(isp, 0)), 0x52B8, 2, 0xFFFF, Traffic::kReadWrite, 0x83FF, ""},
    {SET(set_Awb_quality_wgt_QUALITY3(isp, 32)), 0x52B8, 2, 0xFFFF, Traffic::kRefused, 0,
     "Awb_quality_wgt_QUALITY3: Value 32 outside range 0...31."},
    {SET(set_AWB_UPPER_MIN_ZONES(isp, 1023.98)), 0x52B4, 2, 0, Traffic::kWrite, 0x7FFF, ""},
    {SET(set_AWB_UPPER_MIN_ZONES(isp, 1023.984375)), 0x52B4, 2, 0, Traffic::kRefused, 0,
     "AWB_UPPER_MIN_ZONES: Value 1024 outside range -1024...1023.97."},
    {SET(set_AWB_UTH(isp, -1.0)), 0x52BA, 2, 0, Traffic::kWrite, 0xFF00, ""},
    {SET(set_AWB_UTH(isp, 127.99609375)), 0x52BA, 2, 0, Traffic::kWrite, 0x7FFF, ""},
    {SET(set_AWB_LTH(isp, 128.0)), 0x52BC, 2, 0, Traffic::kRefused, 0,
     "AWB_LTH: Value 128 outside range -128...127.996."},

    // Image pipeline tuning: narrow registers and signed byte pairs.
    {SET(set_BLR_REL(isp, 0.5)), 0x7058, 2, 0xAB12, Traffic::kReadWrite, 0xAB80, ""},
    {SET(set_BLR_REL(isp, 1.0)), 0x7058, 2, 0xAB12, Traffic::kRefused, 0,
     "BLR_REL: Value 1 outside range 0...0.996094."},
    {SET(set_BCC_GRAD_HI_MAX(isp, 3.875)), 0x7044, 2, 0xFFE0, Traffic::kReadWrite, 0xFFFF, ""},
    {SET(set_Pcr_lut_13_PCR_ALPHA(isp, -2.0)), 0x716A, 2, 0x1234, Traffic::kReadWrite, 0x1280, ""},
    {SET(set_Pcr_lut_13_PCR_BETA(isp, -0.015625)), 0x716A, 2, 0x1280, Traffic::kReadWrite, 0xFF80, ""},
    {SET(set_Pcr_lut_13_PCR_ALPHA(isp, 1.984375)), 0x716A, 2, 0x0000, Traffic::kReadWrite, 0x007F, ""},
    {SET(set_Pcr_lut_13_PCR_ALPHA(isp, 1.995)), 0x716A, 2, 0, Traffic::kRefused, 0,
     "Pcr_lut_13_PCR_ALPHA: Value 2 outside range -2...1.98438."},
    {SET(set_PCR_LUT_13(isp, -1)), 0x716A, 2, 0, Traffic::kRefused, 0, "PCR_LUT_13: Value -1 outside range 0...65535."},
    {SET(set_TM_UNDEREXPOSURE_VALUE(isp, -1.0)), 0x706E, 2, 0x1234, Traffic::kWrite, 0xF000, ""},
    {SET(set_TM_UNDEREXPOSURE_VALUE(isp, 8.0)), 0x706E, 2, 0, Traffic::kRefused, 0,
     "TM_UNDEREXPOSURE_VALUE: Value 8 outside range -8...7.99976."},
    {SET(set_Curve_16_17_CURVE_16(isp, 0.5)), 0x713A, 2, 0x0012, Traffic::kReadWrite, 0x8012, ""},
    {SET(set_IHDR_CONF(isp, 0xFFFF)), 0x7078, 2, 0, Traffic::kWrite, 0xFFFF, ""},
    {SET(set_Ihdr_conf_STATS_L_MODE(isp, 0)), 0x7078, 2, 0xFFFF, Traffic::kReadWrite, 0xFFCF, ""},
};

class SecondThirdSetter : public ::testing::TestWithParam<SetterCase> {};
TEST_P(SecondThirdSetter, MakesExactlyTheExpectedTraffic) {
    // Awb_conf_MODE is bits 5..4, so 2 over 0xFFFF clears bit 4 for 0xFFEF. Awb_conf_UNUSED is
    // bits 3..1, where 5 gives 0x000A, and bit 0 is left to its own flag setter.
    CheckSetter(GetParam());
}
// Awb_luma_avg holds four nibbles: 0xABCD reads as GRAY_TH 13, NONE1 12, ALL_TH 11 and NONE2 10.
// ALL_TH set to 5 over 0xABCD gives 0xA5CD, and NONE2 set to 0 over 0xFFFF gives 0x0FFF.
INSTANTIATE_TEST_SUITE_P(WorkedExamples, SecondThirdSetter, ::testing::ValuesIn(kSetters));

// In the status block the same word 0x8000 decodes by each register's fraction bits. It is -8 with
// 12 bits at 0x0DDA, -1024 with 5 at 0x0DDE, -2 with 14 at 0x0E16, -128 with 8 at 0x0DF6 and
// -32768 with none at 0x0E28. The unsigned REG_0D9C reads it as 32768.
const GetterCase kGetters[] = {
    // The camera module's registers: one word, decoded by each field's type.
    {GET(get_AWB_MANUAL_QX(isp)), 0x5102, 2, 0x8000, -8.0},
    {GET(get_AWB_MANUAL_QX(isp)), 0x5102, 2, 0xFFFF, Q12(-1)},
    {GET(get_AWB_MANUAL_QX(isp)), 0x5102, 2, 0x7FFF, Q12(32767)},
    {GET(get_AWB_MANUAL_QY(isp)), 0x5104, 2, 0xF000, -1.0},
    {GET(get_AE_MANUAL_GAIN(isp)), 0x5006, 2, 0xFFFF, -0.00390625},
    {GET(get_AE_CTRL(isp)), 0x5002, 2, 0xFFFF, 65535},
    {GET(get_Ae_ctrl_MODE(isp)), 0x5002, 2, 0x1234, 4},
    {GET(get_AE_CTRL_bit8(isp)), 0x5002, 2, 0x1234, 0},
    {GET(get_AWB_CTRL(isp)), 0x5100, 2, 0xABCD, 0xABCD},
    {GET(get_Awb_ctrl_MODE(isp)), 0x5100, 2, 0xABCD, 13},
    {GET(get_Awb_ctrl_FACE(isp)), 0x5100, 2, 0x00C0, 3},

    // The read-only status block.
    {GET(get_REG_0DDA(isp)), 0x0DDA, 2, 0x8000, -8.0},
    {GET(get_REG_0DDE(isp)), 0x0DDE, 2, 0x8000, -1024.0},
    {GET(get_REG_0E16(isp)), 0x0E16, 2, 0x8000, -2.0},
    {GET(get_REG_0DF6(isp)), 0x0DF6, 2, 0x8000, -128.0},
    {GET(get_REG_0E28(isp)), 0x0E28, 2, 0x8000, -32768.0},
    {GET(get_REG_0DDA(isp)), 0x0DDA, 2, 0xFFFF, Q12(-1)},
    {GET(get_REG_0DDE(isp)), 0x0DDE, 2, 0xFFFF, -0.03125},
    {GET(get_REG_0E28(isp)), 0x0E28, 2, 0xFFFF, -1.0},
    {GET(get_REG_0E30(isp)), 0x0E30, 2, 0xFFFF, 255.99609375},
    {GET(get_REG_0D50(isp)), 0x0D50, 2, 0xFFFF, 65535},
    {GET(get_REG_0D9C(isp)), 0x0D9C, 2, 0x8000, 32768},
    {GET(get_REG_0DF2_bits5_0(isp)), 0x0DF2, 2, 0xFFFF, 0.984375},
    {GET(get_REG_0DF2_bits5_0(isp)), 0x0DF2, 2, 0x0040, 0.0},
    {GET(get_REG_0E24_bits15_8(isp)), 0x0E24, 2, 0x1234, 18},
    {GET(get_REG_0E24_bits7_0(isp)), 0x0E24, 2, 0x1234, 52},
    {GET(get_REG_0E20_bits4_2(isp)), 0x0E20, 2, 0x1234, 5},
    {GET(get_REG_0E20_bit9(isp)), 0x0E20, 2, 0x1234, 1},
    {GET(get_REG_0E20_bit8(isp)), 0x0E20, 2, 0x1234, 0},
    {GET(get_REG_0E32_bits15_1(isp)), 0x0E32, 2, 0xFFFF, 32767},
    {GET(get_REG_0E32_bits15_1(isp)), 0x0E32, 2, 0x0001, 0},
    {GET(get_REG_0E32_bit0(isp)), 0x0E32, 2, 0x0001, 1},

    // Second-third blocks.
    {GET(get_DZ_TGT_FCT(isp)), 0x1010, 2, 0xFE80, -1.5},
    {GET(get_DZ_TGT_FCT(isp)), 0x1010, 2, 0x7FFF, 127.99609375},
    {GET(get_OZ_CURR_FCT(isp)), 0x1014, 2, 0xFF00, 65280},
    {GET(get_Jpeg_ctrl_QUAL(isp)), 0x1018, 2, 0x1234, 52},
    {GET(get_Jpeg_ctrl_TAB_LUMA(isp)), 0x1018, 2, 0x1234, 2},
    {GET(get_Jpeg_ctrl_TAB_CHROMA(isp)), 0x1018, 2, 0x1234, 1},
    {GET(get_JPEG_CTRL_bit15(isp)), 0x1018, 2, 0x1234, 0},
    {GET(get_JPEGQ_100_101(isp)), 0x107E, 2, 0x1234, 4660},
    {GET(get_Jpegq_100_101_JPEGQ_100(isp)), 0x107E, 2, 0x1234, 18},
    {GET(get_Jpegq_100_101_JPEGQ_101(isp)), 0x107E, 2, 0x1234, 52},
    {GET(get_Osd_text_2_3_CHAR_2(isp)), 0x112E, 2, 0x4142, 0x41},
    {GET(get_Osd_text_2_3_CHAR_3(isp)), 0x112E, 2, 0x4142, 0x42},
    {GET(get_Osd_text_position_START_Y(isp)), 0x112A, 2, 0x1280, 0.0703125},
    {GET(get_BUBBLE_X0(isp)), 0x1166, 2, 0xC000, -1.0},
    {GET(get_OZ_TGT_FCT(isp)), 0x115E, 2, 0xFF00, -1.0},
    {GET(get_Dbg_MODULE_PRINT(isp)), 0x6000, 2, 0x00FC, 63},
    {GET(get_Dbg_MODULE_PRINT(isp)), 0x6000, 2, 0xFF03, 0},
    {GET(get_SNAPSHOT_ASPECT_FACTOR(isp)), 0x300C, 2, 0x8000, 8.0},
    {GET(get_SNAPSHOT_ASPECT_FACTOR(isp)), 0x300C, 2, 0xFFFF, 15.999755859375},
    {GET(get_SNAPSHOT_DVS_STATS_HEIGHT(isp)), 0x3044, 2, 0xFFFF, Q12(-1)},
    {GET(get_AF_MARKER_TIME(isp)), 0x5070, 2, 0xFFFF, -1.0},
    {GET(get_AF_MARKER_TIME(isp)), 0x5070, 2, 0x8000, -32768.0},
    {GET(get_AF_CTRL_bit15(isp)), 0x5058, 2, 0x7FFF, 0},
    {GET(get_AE_MANUAL_BV(isp)), 0x5004, 2, 0xFFFF, -0.00390625},
    {GET(get_AWB_MAXV(isp)), 0x5154, 2, 0x8000, -32768.0},
    {GET(get_Awb_luma_avg_GRAY_TH(isp)), 0x511E, 2, 0xABCD, 13},
    {GET(get_Awb_luma_avg_NONE1(isp)), 0x511E, 2, 0xABCD, 12},
    {GET(get_Awb_luma_avg_ALL_TH(isp)), 0x511E, 2, 0xABCD, 11},
    {GET(get_Awb_luma_avg_NONE2(isp)), 0x511E, 2, 0xABCD, 10},
    {GET(get_AWB_CALIB_QY_7(isp)), 0x526C, 2, 0x7FFF, 7.999755859375},
    {GET(get_AWB_CALIB_TEMP_3(isp)), 0x5224, 2, 0xFFFF, 65535},
    {GET(get_Awb_calib_qx_left_2_3_AWB_CALIB_QX_LEFT_2(isp)), 0x5270, 2, 0xFF01, 1.9921875},
    {GET(get_Awb_calib_qx_left_2_3_AWB_CALIB_QX_LEFT_3(isp)), 0x5270, 2, 0xFF01, 0.0078125},
    {GET(get_AWB_CALIB_QX_LEFT_2_3(isp)), 0x5270, 2, 0xFF01, 65281},
    {GET(get_Awb_conf_MODE(isp)), 0x52AA, 2, 0x0020, 2},
    {GET(get_Awb_conf_UNUSED(isp)), 0x52AA, 2, 0x000E, 7},
    {GET(get_AWB_CONF_bit15(isp)), 0x52AA, 2, 0x8000, 1},
    {GET(get_Awb_quality_pct_QUALITY3(isp)), 0x52B6, 2, 0xFC00, 1.96875},
    {GET(get_Awb_quality_pct_QUALITY3(isp)), 0x52B6, 2, 0x7C00, 0.96875},
    {GET(get_Awb_quality_pct_QUALITY2(isp)), 0x52B6, 2, 0xFC00, 0},
    {GET(get_Awb_quality_wgt_QUALITY3(isp)), 0x52B8, 2, 0x8000, 0},
    {GET(get_AWB_QUALITY_WGT(isp)), 0x52B8, 2, 0x8000, 32768},
    {GET(get_AWB_UPPER_MIN_ZONES(isp)), 0x52B4, 2, 0x0020, 1.0},
    {GET(get_AWB_UTH(isp)), 0x52BA, 2, 0xFF00, -1.0},
    {GET(get_BLR_REL(isp)), 0x7058, 2, 0xAB80, 0.5},
    {GET(get_Pcr_lut_13_PCR_BETA(isp)), 0x716A, 2, 0xFF80, -0.015625},
    {GET(get_Pcr_lut_13_PCR_ALPHA(isp)), 0x716A, 2, 0xFF80, -2.0},
    {GET(get_PCR_LUT_13(isp)), 0x716A, 2, 0xFF80, 0xFF80},
    {GET(get_TM_UNDEREXPOSURE_VALUE(isp)), 0x706E, 2, 0x8000, -8.0},
};

// Narrow fields are masked before scaling. REG_0DF2_bits5_0 reads 0xFFFF as 63/64 = 0.984375 and
// 0x0040 as 0, since bit 6 lies outside the field. REG_0E20_bits4_2 reads 0x1234 as binary 101,
// which is 5.
class SecondThirdGetter : public ::testing::TestWithParam<GetterCase> {};
// Jpeg_ctrl decodes 0x1234 with no gaps between its fields: QUAL 52 from the low byte, TAB_LUMA 2
// from bits 11..8, TAB_CHROMA 1 from bits 14..12 and bit 15 clear. Its setters write into the same
// places, 7 giving 0x7234 and 15 giving 0x1F34.
TEST_P(SecondThirdGetter, DecodesOneRead) {
    // Awb_quality_wgt_QUALITY3 reads 0x8000 as 0 while AWB_QUALITY_WGT reads 32768, because bit 15
    // lies outside QUALITY3's bits 14..10. Its setter keeps that bit, writing 0 over 0xFFFF as
    // 0x83FF.
    CheckGetter(GetParam());
}
// PCR_LUT_13 holds ALPHA in the low byte and BETA in the high byte, each signed with 6 fraction
// bits. ALPHA -2.0 is -128, so 0x1234 becomes 0x1280, and BETA -1/64 is 0xFF. The word 0xFF80
// reads back as -1/64 and -2.0, and as 0xFF80 through the whole-register getter.
INSTANTIATE_TEST_SUITE_P(WorkedExamples, SecondThirdGetter, ::testing::ValuesIn(kGetters));

}  // namespace
