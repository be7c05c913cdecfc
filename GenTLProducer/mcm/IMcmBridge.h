// The register-transfer channel to the camera module's microcontroller: moves
// bytes to and from its 16-bit register (CCI) address space.
#pragma once

#include <cstddef>
#include <cstdint>

class IMcmBridge {
public:
    virtual ~IMcmBridge() = default;

    // Writes `length` bytes to consecutive CCI addresses from `address`. Returns 0;
    // every failure is an exception.
    virtual int write(std::uint16_t address, const std::uint8_t* data, std::size_t length) = 0;

    // Fills `data` from consecutive CCI addresses from `address`; every failure is an
    // exception.
    virtual void read(std::uint16_t address, std::uint8_t* data, std::size_t length) = 0;

    // Gives the calling thread the channel until unlock(). read() and write() are only
    // called between the two; one lock covers all chunks of one transfer.
    virtual void lock() = 0;
    virtual void unlock() = 0;
};
