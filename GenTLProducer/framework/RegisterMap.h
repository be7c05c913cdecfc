// A module's byte-addressed register space: declared registers, each a run of
// bytes at a 64-bit start address with access rights and an optional hook.
// Register sizes are rounded up to a multiple of 4; an access must lie inside one
// register. Checked operations (what GCReadPort/GCWritePort reach) test the access
// rights and call the hooks; unchecked ones serve the owning module. No lock: the
// owning module's mutex is held around every call.
//
// Failures throw: std::invalid_argument for the invalid address 0xFFFFFFFFFFFFFFFF
// and for an address without register, CRegisterMap::access_error for a forbidden
// access, std::out_of_range for a range that leaves the register.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "framework/IRegisterSpace.h"

class CRegisterMap {
public:
    enum Access : uint32_t { kReadable = 1, kWritable = 2, kReadOnly = 1, kWriteOnly = 2, kReadWrite = 3 };

    class access_error : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    struct RegisterRecord {
        uint32_t access = 0;
        std::vector<uint8_t> bytes;
        IRegisterSpace* hook = nullptr;  // not owned
    };

    static constexpr uint64_t kInvalidAddress = 0xFFFFFFFFFFFFFFFFull;

    CRegisterMap() = default;
    CRegisterMap(const CRegisterMap&) = delete;
    CRegisterMap& operator=(const CRegisterMap&) = delete;
    virtual ~CRegisterMap() = default;

    // Deletes every register.
    virtual void Clear();
    // Adds a register of `size` bytes (rounded up to a multiple of 4, zero-filled)
    // starting with `initial` (null: all zeros). Throws std::invalid_argument
    // "Address is invalid." and std::runtime_error "Register %llu already declared."
    // for a start address already in use.
    virtual void Declare(uint64_t address, uint32_t access, const void* initial, size_t size, IRegisterSpace* hook);
    // A register of `size` bytes holding the text and its NUL, cut at `size` bytes.
    virtual void DeclareString(uint64_t address, uint32_t access, const char* text, size_t size, IRegisterSpace* hook);
    virtual void DeclareUInt32(uint64_t address, uint32_t access, uint32_t value, IRegisterSpace* hook);
    virtual void DeclareUInt64(uint64_t address, uint32_t access, uint64_t value, IRegisterSpace* hook);

    virtual void ReadUnchecked(uint64_t address, void* buffer, size_t length);
    virtual void WriteUnchecked(uint64_t address, const void* data, size_t length);
    // Unchecked write of the text and its NUL; the bytes after the NUL stay.
    virtual void WriteString(uint64_t address, const char* text);
    virtual uint32_t ReadUInt32(uint64_t address);
    virtual void WriteUInt32(uint64_t address, uint32_t value);
    virtual void WriteUInt64(uint64_t address, uint64_t value);

    virtual void Read(uint64_t address, void* buffer, size_t length);
    // A hook that throws leaves the register's previous bytes in place and the
    // exception is passed on.
    virtual void Write(uint64_t address, const void* data, size_t length);

    virtual void ReadImpl(uint64_t address, void* buffer, size_t length, bool checked);
    virtual void WriteImpl(uint64_t address, const void* data, size_t length, bool checked);

protected:
    // The register holding `address` and its start, or null.
    RegisterRecord* FindRegister(uint64_t address, uint64_t& start);
    void SaveBytes(const RegisterRecord& reg);

private:
    std::map<uint64_t, std::unique_ptr<RegisterRecord>> registers;
    std::vector<uint8_t> savedBytes;
};
