// The AP1302 firmware the Plomvex deliverable carries.
#pragma once

#include "cameramodule/Ap1302Firmware.h"

class Ap1302Firmware_Plomvex : public Ap1302Firmware {
public:
    // The one instance, built on first use (safe against concurrent first calls).
    static const Ap1302Firmware_Plomvex& Instance();

    std::string GetModelName() const override;
    std::int64_t GetReservedValue1() const override;
    std::string GetBuildDate() const override;
    std::int32_t GetReservedValue3() const override;
    std::uint32_t GetChecksum() const override;
    std::uint64_t GetPllOffset() const override;
    std::int64_t GetReservedValue6() const override;
    const std::vector<std::uint8_t>& GetImage() const override;

private:
    Ap1302Firmware_Plomvex();

    std::vector<std::uint8_t> m_image;
};
