// Capture pipeline limits per board: the generic handler and the NVIDIA Jetson
// and i.MX8MQ handlers.
#pragma once

#include <cstdint>

class PlatformPipelineHandler {
public:
    virtual ~PlatformPipelineHandler() = default;
    virtual std::uint32_t GetWidthIncrement() { return 1; }
    virtual std::uint32_t GetMaxWidth() { return 0xFFFFFFFF; }
    virtual std::uint32_t GetMaxHeight() { return 0xFFFFFFFF; }
    virtual bool IsPixelFormatSupported(std::uint32_t) { return true; }
};

// YCbCr420_8_YY_CbCr_Semiplanar, which neither board's pipeline delivers.
constexpr std::uint32_t kPfncYCbCr420_8_YY_CbCr_Semiplanar = 0x020C0112;

class PlatformPipelineHandlerNvidia : public PlatformPipelineHandler {
public:
    std::uint32_t GetWidthIncrement() override { return 32; }
    bool IsPixelFormatSupported(std::uint32_t pfnc) override { return pfnc != kPfncYCbCr420_8_YY_CbCr_Semiplanar; }
};

class PlatformPipelineHandlerImx8mq : public PlatformPipelineHandler {
public:
    bool IsPixelFormatSupported(std::uint32_t pfnc) override { return pfnc != kPfncYCbCr420_8_YY_CbCr_Semiplanar; }
};
