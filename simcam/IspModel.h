// What sits behind the microcontroller's ISP windows. The plain register file is
// the stand-in until an AP1302 model replaces it (Microcontroller::SetIsp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace simcam {

class IspModel {
public:
    virtual ~IspModel() = default;
    // One transfer segment at ISP (device) addresses; `address + length` stays
    // within one window.
    virtual void Read(std::uint16_t address, std::uint8_t* data, std::size_t length) = 0;
    virtual void Write(std::uint16_t address, const std::uint8_t* data, std::size_t length) = 0;
    // The module was reset through the microcontroller.
    virtual void Reset() {}
};

// A plain byte-addressed register file over the whole 16-bit ISP address space.
class IspRegisterFile : public IspModel {
public:
    IspRegisterFile() : bytes_(0x10000, 0) {}
    void Read(std::uint16_t address, std::uint8_t* data, std::size_t length) override;
    void Write(std::uint16_t address, const std::uint8_t* data, std::size_t length) override;

private:
    std::vector<std::uint8_t> bytes_;
};

}  // namespace simcam
