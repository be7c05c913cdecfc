// Enumeration register nodes. The node's value is an entry index; the register
// value of entry i is valueTable[i], or i itself when there is no table. The
// read-write kind's image is 32 availability words (1 when the entry may be
// chosen now) followed by the register value; with ValueOnly only the value.
#pragma once

#include "camera/regmodel/RegisterBase.h"

template <class T>
class EnumRORegister : public RegisterBase {
public:
    explicit EnumRORegister(const std::uint32_t* valueTable = nullptr, std::uint32_t count = 0,
                            std::uint32_t availableMask = 0)
        : valueTable(valueTable), count(count), availableMask(availableMask) {}
    std::uint16_t Read(std::uint32_t offset, void* data, std::uint32_t length) override;
    std::uint32_t GetSize() override { return 4; }
    virtual void Get(T* index) = 0;

    const std::uint32_t* valueTable;  // may be null
    std::uint32_t count;              // number of table entries
    std::uint32_t availableMask;      // bit i: entry i may be chosen now

protected:
    std::uint32_t RegisterValueOf(T index) const;
};

template <class T>
class EnumRWRegisterValueOnly : public EnumRORegister<T> {
public:
    using EnumRORegister<T>::EnumRORegister;
    std::uint16_t Write(std::uint32_t offset, const void* data, std::uint32_t length) override;
    virtual void Set(const T* index) = 0;

protected:
    std::uint16_t WriteValue(std::uint32_t offset, const void* data, std::uint32_t length);
};

template <class T>
class EnumRWRegister : public EnumRWRegisterValueOnly<T> {
public:
    static constexpr std::uint32_t kEntryWords = 32;
    static constexpr std::uint32_t kHeaderSize = kEntryWords * 4;

    using EnumRWRegisterValueOnly<T>::EnumRWRegisterValueOnly;
    std::uint16_t Read(std::uint32_t offset, void* data, std::uint32_t length) override;
    std::uint16_t Write(std::uint32_t offset, const void* data, std::uint32_t length) override;
    std::uint32_t GetSize() override;
};

extern template class EnumRORegister<unsigned int>;
extern template class EnumRWRegisterValueOnly<unsigned int>;
extern template class EnumRWRegister<unsigned int>;
