// A control channel over a plain 64 KiB register space that records every call.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "mcm/IMcmBridge.h"

// Each write and read is recorded with its address, its length and whether a lock was held. lock
// and unlock are only counted, never enforced, so `locked` means more lock calls than unlock calls
// so far.
struct FakeBridge : IMcmBridge {
    struct Call {
        char op;  // 'w', 'r'
        std::uint16_t address;
        std::size_t length;
        bool locked;
    };

    // 0x10000 bytes, one for every 16-bit address.
    std::vector<std::uint8_t> space = std::vector<std::uint8_t>(0x10000, 0);
    std::vector<Call> calls;
    int locks = 0;
    int unlocks = 0;
    // The default of -1 never equals a call count, so no call fails.
    int failOnCall = -1;  // index of the channel call that throws

    int write(std::uint16_t address, const std::uint8_t* data, std::size_t length) override {
        Record('w', address, length);
        for (std::size_t i = 0; i < length; ++i) {
            // The cast wraps addresses past 0xFFFF round to 0. BlockAddressWrapsBetweenChunks
            // relies on this.
            space[static_cast<std::uint16_t>(address + i)] = data[i];
        }
        return 0;
    }
    void read(std::uint16_t address, std::uint8_t* data, std::size_t length) override {
        Record('r', address, length);
        for (std::size_t i = 0; i < length; ++i) {
            data[i] = space[static_cast<std::uint16_t>(address + i)];
        }
    }
    void lock() override { ++locks; }
    void unlock() override { ++unlocks; }

    // The failing call is recorded before the throw. With `failOnCall` 2 the log therefore holds
    // three calls.
    void Record(char op, std::uint16_t address, std::size_t length) {
        if (static_cast<int>(calls.size()) == failOnCall) {
            calls.push_back({op, address, length, locks > unlocks});
            throw std::runtime_error("channel failed");
        }
        calls.push_back({op, address, length, locks > unlocks});
    }
};
