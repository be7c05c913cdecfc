/*
 * Serves a read of the 64-bit node: after the access check, the value from Get is encoded as its
 * 8-byte image and the requested window of that image is copied out.
 */
#include "camera/regmodel/Uint64Register.h"

#include "camera/regmodel/RegisterStatus.h"

std::uint16_t Uint64RORegister::Read(std::uint32_t offset, void* data, std::uint32_t length) {
    if (const std::uint16_t status = CheckRead()) {
        return status;
    }
    std::uint64_t value = 0;
    Get(&value);
    std::uint8_t image[8];
    StoreLe64(image, value);
    CopyImage(image, sizeof image, offset, static_cast<std::uint8_t*>(data), length);
    return RegisterStatus::kSuccess;
}
