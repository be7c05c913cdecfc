/*
 * Serves boolean nodes as a 4-byte image of 0 or 1: Read copies the requested slice of that image,
 * and Write patches the written bytes into the current image before turning it back into a value.
 */
#include "camera/regmodel/BoolRegister.h"

#include "camera/regmodel/RegisterStatus.h"

std::uint16_t BoolRORegister::Read(std::uint32_t offset, void* data, std::uint32_t length) {
    // A nonzero status from CheckRead is returned as is, and the caller's buffer is left
    // untouched.
    if (const std::uint16_t status = CheckRead()) {
        return status;
    }
    bool value = false;
    Get(&value);
    std::uint8_t image[4];
    StoreLe32(image, value ? 1 : 0);
    CopyImage(image, sizeof image, offset, static_cast<std::uint8_t*>(data), length);
    return RegisterStatus::kSuccess;
}

std::uint16_t BoolRWRegister::Write(std::uint32_t offset, const void* data, std::uint32_t length) {
    if (const std::uint16_t status = CheckWrite()) {
        return status;
    }
    bool current = false;
    Get(&current);
    std::uint8_t image[4];
    StoreLe32(image, current ? 1 : 0);
    // The image starts from the current value, so a write shorter than 4 bytes keeps the bytes it
    // does not cover.
    PatchImage(image, sizeof image, offset, data, length);
    const bool value = LoadLe32(image) != 0;
    Set(&value);
    return RegisterStatus::kSuccess;
}
