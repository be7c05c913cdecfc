#include "camera/regmodel/ModelTables.h"

namespace regmodel {

const std::uint32_t kPixelFormatCodes[kPixelFormatEntries] = {
    0x01080001,  // Mono8
    0x01100003,  // Mono10
    0x01100005,  // Mono12
    0x01100007,  // Mono16
    0x02180014,  // RGB8
    0x02100032,  // YUV422_8
    0x0210001F,  // YUV422_8_UYVY
    0x020C0112,  // YCbCr420_8_YY_CbCr_Semiplanar
    0x0210003B,  // YCbCr422_8
    0x01080008,  // BayerGR8
    0x01080009,  // BayerRG8
    0x0108000A,  // BayerGB8
    0x0108000B,  // BayerBG8
    0x0110000C,  // BayerGR10
    0x0110000D,  // BayerRG10
    0x0110000E,  // BayerGB10
    0x0110000F,  // BayerBG10
    0x01100010,  // BayerGR12
    0x01100011,  // BayerRG12
    0x01100012,  // BayerGB12
    0x01100013,  // BayerBG12
    0x0110002E,  // BayerGR16
    0x0110002F,  // BayerRG16
    0x01100030,  // BayerGB16
    0x01100031,  // BayerBG16
};

const PixelFormatPosition kPixelFormats[kPixelFormatPositions] = {
    {0, 0x01080001, 0, 255, 8, false},      // Mono8
    {1, 0x01100003, 3, 1023, 16, false},    // Mono10
    {2, 0x01100005, 3, 4095, 16, false},    // Mono12
    {3, 0x01100007, 3, 65535, 16, false},   // Mono16
    {4, 0x02180014, 4, 255, 24, false},     // RGB8
    {5, 0x02100032, 3, 255, 16, false},     // YUV422_8
    {6, 0x0210001F, 3, 255, 16, true},      // YUV422_8_UYVY
    {7, 0x020C0112, 2, 255, 12, false},     // YCbCr420_8_YY_CbCr_Semiplanar
    {8, 0x0210003B, 3, 255, 16, false},     // YCbCr422_8
    {9, 0x01080008, 0, 255, 8, false},      // BayerGR8
    {13, 0x0110000C, 3, 1023, 16, false},   // BayerGR10
    {17, 0x01100010, 3, 4095, 16, false},   // BayerGR12
    {21, 0x0110002E, 3, 65535, 16, false},  // BayerGR16
};

std::uint32_t LowestAvailable(std::uint32_t index, std::uint32_t mask) {
    if (mask == 0 || (index < 32 && (mask & (1u << index)) != 0)) {
        return index;
    }
    for (std::uint32_t i = 0; i < 32; ++i) {
        if (mask & (1u << i)) {
            return i;
        }
    }
    return index;
}

}  // namespace regmodel
