// The AP1302 firmware the Brixmo deliverable carries.
#pragma once

#include "cameramodule/Ap1302Firmware.h"

class Ap1302Firmware_Brixmo : public Ap1302Firmware {
public:
    // The one instance, built on first use (safe against concurrent first calls).
    static const Ap1302Firmware_Brixmo& Instance();

    std::string GetModelName() const override;
    std::int64_t GetReservedValue1() const override;
    std::string GetBuildDate() const override;
    std::int32_t GetReservedValue3() const override;
    std::uint32_t GetChecksum() const override;
    std::uint64_t GetPllOffset() const override;
    std::int64_t GetReservedValue6() const override;
    const std::vector<std::uint8_t>& GetImage() const override;

private:
    Ap1302Firmware_Brixmo();

    std::vector<std::uint8_t> m_image;
};
