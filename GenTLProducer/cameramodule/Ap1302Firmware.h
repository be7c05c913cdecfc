// The AP1302 firmware image a deliverable carries, with the values the loader
// needs. Each model unit (models/<model>/) defines one concrete class with a
// single instance and ModelFirmware(), which hands it out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class Ap1302Firmware {
public:
    virtual std::string GetModelName() const = 0;
    virtual std::int64_t GetReservedValue1() const = 0;
    virtual std::string GetBuildDate() const = 0;
    virtual std::int32_t GetReservedValue3() const = 0;
    // The low 16 bits are the BOOTDATA_CHECKSUM the ISP reports once this image runs.
    virtual std::uint32_t GetChecksum() const = 0;
    // Where the loader stops to program the PLLs; 0 < offset < image size.
    virtual std::uint64_t GetPllOffset() const = 0;
    virtual std::int64_t GetReservedValue6() const = 0;
    // Sent to the ISP unchanged; never interpreted.
    virtual const std::vector<std::uint8_t>& GetImage() const = 0;

protected:
    Ap1302Firmware() = default;
    Ap1302Firmware(const Ap1302Firmware&) = default;
    ~Ap1302Firmware() = default;
};

// The deliverable's firmware object (defined by the model unit).
const Ap1302Firmware& ModelFirmware();
