// String register nodes. The value image holds `length` characters (the
// capacity), rounded up to whole 32-bit words, zero after the string's end.
// The read-write kind puts a read-only 4-byte header holding the capacity in
// front of it unless ValueOnly is set.
#pragma once

#include "camera/regmodel/RegisterBase.h"

class StringRORegister : public RegisterBase {
public:
    std::uint16_t Read(std::uint32_t offset, void* data, std::uint32_t length) override;
    std::uint32_t GetSize() override { return ValueSize(); }
    virtual void Get(const char** value) = 0;

    void SetLength(std::uint32_t capacity) { length = capacity; }
    std::uint32_t GetLength() const { return length; }

protected:
    // Size of the character image.
    std::uint32_t ValueSize() const;
    std::uint16_t ReadValue(std::uint32_t offset, std::uint8_t* destination, std::uint32_t requested);

    std::uint32_t length = 0;  // capacity in characters
};

class StringRWRegisterValueOnly : public StringRORegister {
public:
    // Changes only the addressed characters; written zero bytes end the string.
    std::uint16_t Write(std::uint32_t offset, const void* data, std::uint32_t length) override;
    virtual void Set(const char* const* value) = 0;

protected:
    std::uint16_t WriteValue(std::uint32_t offset, const void* data, std::uint32_t requested);
};

class StringRWRegister : public StringRWRegisterValueOnly {
public:
    static constexpr std::uint32_t kHeaderSize = 4;

    std::uint16_t Read(std::uint32_t offset, void* data, std::uint32_t length) override;
    std::uint16_t Write(std::uint32_t offset, const void* data, std::uint32_t length) override;
    std::uint32_t GetSize() override;
};
