/*
 * Serves ISP reads and writes from a zero-filled 64 KiB byte array, one byte at a time; the 16-bit
 * cast wraps an address past 0xFFFF to 0x0000.
 */
#include "simcam/IspModel.h"

#include <cstring>

namespace simcam {

void IspRegisterFile::Read(std::uint16_t address, std::uint8_t* data, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) {
        data[i] = bytes_[static_cast<std::uint16_t>(address + i)];
    }
}

void IspRegisterFile::Write(std::uint16_t address, const std::uint8_t* data, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) {
        bytes_[static_cast<std::uint16_t>(address + i)] = data[i];
    }
}

}  // namespace simcam
