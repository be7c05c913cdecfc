// The ISP's PLL and clock-divider settings per CSI-2 lane data rate.
#pragma once

#include <cstddef>
#include <cstdint>

struct CsiPllSetting {
    double laneDatarateMbps;  // lookup key
    double pllFrequencyMhz;
    double refClockMhz;          // REG_6024, 16.16 fixed point
    std::uint32_t pll0Div;       // PLL_0_DIV
    std::uint32_t pll1Div;       // PLL_1_DIV
    std::uint32_t divCpu;        // PREVIEW_DIV_CPU
    std::uint32_t divIpipe;      // PREVIEW_DIV_IPIPE
    std::uint32_t divSinf;       // PREVIEW_DIV_SINF
    std::uint32_t divHinf;       // PREVIEW_DIV_HINF
    std::uint32_t divHinfMipi;   // PREVIEW_DIV_HINF_MIPI
    std::uint32_t divIp;         // PREVIEW_DIV_IP
    std::uint32_t divSpi;        // not written: PREVIEW_DIV_SPI receives 124
    std::uint32_t divPriSensor;  // PREVIEW_DIV_PRI_SENSOR
    std::uint32_t divSecSensor;  // PREVIEW_DIV_SEC_SENSOR
    std::uint32_t reserved;
};

// Sorted by strictly ascending lane data rate, 80.0 to 1200.0 Mbit/s.
extern const CsiPllSetting CsiPllTable[];
extern const std::size_t CsiPllTableSize;

// The record with the highest rate not above `rateMbps`, a rate within 0.001
// Mbit/s below a key counting as that key; null below the first record or for a
// rate that is not a number.
const CsiPllSetting* FindCsiPllSetting(float rateMbps);
