// Numeric register nodes over unsigned int or int. The read-write kind's image is
// a 16-byte record {min, max, inc, value}; with ValueOnly it is the value alone.
#pragma once

#include "camera/regmodel/RegisterBase.h"

template <class T>
class NumericRORegister : public RegisterBase {
public:
    std::uint16_t Read(std::uint32_t offset, void* data, std::uint32_t length) override;
    std::uint32_t GetSize() override { return 4; }
    virtual void Get(T* value) = 0;
};

template <class T>
class NumericRWRegisterValueOnly : public NumericRORegister<T> {
public:
    NumericRWRegisterValueOnly(T min, T max, T inc) : min(min), max(max), inc(inc) {}
    std::uint16_t Write(std::uint32_t offset, const void* data, std::uint32_t length) override;
    virtual void Set(const T* value) = 0;

    T min;
    T max;
    T inc;

protected:
    // Writes into the value image; offset is relative to the value.
    std::uint16_t WriteValue(std::uint32_t offset, const void* data, std::uint32_t length);
    // True when v lies within [min, max] on the increment grid.
    bool IsValid(T v) const;
};

template <class T>
class NumericRWRegister : public NumericRWRegisterValueOnly<T> {
public:
    static constexpr std::uint32_t kHeaderSize = 12;

    using NumericRWRegisterValueOnly<T>::NumericRWRegisterValueOnly;
    std::uint16_t Read(std::uint32_t offset, void* data, std::uint32_t length) override;
    std::uint16_t Write(std::uint32_t offset, const void* data, std::uint32_t length) override;
    std::uint32_t GetSize() override;
};

extern template class NumericRORegister<unsigned int>;
extern template class NumericRORegister<int>;
extern template class NumericRWRegisterValueOnly<unsigned int>;
extern template class NumericRWRegisterValueOnly<int>;
extern template class NumericRWRegister<unsigned int>;
extern template class NumericRWRegister<int>;
