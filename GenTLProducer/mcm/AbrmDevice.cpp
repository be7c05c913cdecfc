/*
 * Moves the 64-byte text fields of the bootstrap map, one block per field.
 */
#include "mcm/AbrmDevice.h"

#include <algorithm>
#include <cstring>

std::string AbrmDevice::ReadString(std::uint16_t address) {
    char field[kTextFieldSize];
    ReadBlock(address, field, kTextFieldSize);
    // strnlen stops at 64, so a field with no zero byte gives all 64 characters.
    return std::string(field, strnlen(field, kTextFieldSize));
}

void AbrmDevice::SetUserDefinedName(const std::string& name) {
    char field[kTextFieldSize] = {};
    std::memcpy(field, name.data(), std::min(name.size(), kTextFieldSize));
    WriteBlock(kUserDefinedName, field, kTextFieldSize);
}
