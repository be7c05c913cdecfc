/*
 * Supplies the Brixmo AP1302 firmware: a single instance, built on first use, copies the linked
 * image bytes into a vector, and the getters return fixed values for this model.
 */
#include "models/brixmo/Ap1302Firmware_Brixmo.h"

#include <cstddef>

// The image bytes: a synthetic stand-in built from models/brixmo/Ap1302Firmware.txt.
extern const std::uint8_t Ap1302FirmwareImage[];
extern const std::size_t Ap1302FirmwareImageSize;

// Copies all ImageSize bytes once; GetImage hands out a reference to this copy for the program's
// lifetime.
Ap1302Firmware_Brixmo::Ap1302Firmware_Brixmo()
    : m_image(Ap1302FirmwareImage, Ap1302FirmwareImage + Ap1302FirmwareImageSize) {}

const Ap1302Firmware_Brixmo& Ap1302Firmware_Brixmo::Instance() {
    // A function-local static, so the constructor runs at the first Instance call.
    static const Ap1302Firmware_Brixmo instance;
    return instance;
}

std::string Ap1302Firmware_Brixmo::GetModelName() const {
    return "Brixmo";
}
std::int64_t Ap1302Firmware_Brixmo::GetReservedValue1() const {
    return 400;
}
std::string Ap1302Firmware_Brixmo::GetBuildDate() const {
    return "2-12-2021 15:9:40";
}
std::int32_t Ap1302Firmware_Brixmo::GetReservedValue3() const {
    return 25945;
}
std::uint32_t Ap1302Firmware_Brixmo::GetChecksum() const {
    return 0xFFFF92D0u;
}
std::uint64_t Ap1302Firmware_Brixmo::GetPllOffset() const {
    return 996;
}
std::int64_t Ap1302Firmware_Brixmo::GetReservedValue6() const {
    return 0x300000;
}  // 48.0 in 16.16
const std::vector<std::uint8_t>& Ap1302Firmware_Brixmo::GetImage() const {
    return m_image;
}

// Model-neutral code reaches the firmware through this function; the Plomvex unit defines the same
// symbol, so a producer links only one of them.
const Ap1302Firmware& ModelFirmware() {
    return Ap1302Firmware_Brixmo::Instance();
}
