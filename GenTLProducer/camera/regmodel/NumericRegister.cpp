/*
 * Implements the byte images of the numeric register nodes. A read checks access, asks the
 * subclass for the value and copies the requested bytes of its 4-byte little-endian image. The
 * read-write kind first copies the part of the request that falls on its {min, max, inc} header. A
 * write patches the requested bytes into the image of the current value, so a partial write keeps
 * the other bytes. It then checks the result against the limits unless Unchecked is set and hands
 * it to Set. A write that starts inside the header is refused.
 */
#include "camera/regmodel/NumericRegister.h"

#include <cstdint>
#include <type_traits>

#include "camera/regmodel/RegisterStatus.h"

template <class T>
std::uint16_t NumericRORegister<T>::Read(std::uint32_t offset, void* data, std::uint32_t length) {
    if (const std::uint16_t status = this->CheckRead()) {
        return status;
    }
    T value{};
    Get(&value);
    std::uint8_t image[4];
    // The value is cast to 32 bits, so an int of -1 is stored as FF FF FF FF.
    StoreLe32(image, static_cast<std::uint32_t>(value));
    // A read at an offset of 4 or more copies nothing and still returns success.
    CopyImage(image, sizeof image, offset, static_cast<std::uint8_t*>(data), length);
    return RegisterStatus::kSuccess;
}

template <class T>
bool NumericRWRegisterValueOnly<T>::IsValid(T v) const {
    // The difference and the step are taken in 64 bits: for int limits spanning
    // more than INT_MAX, (v - min) would overflow in T.
    using Wide = std::conditional_t<std::is_signed<T>::value, std::int64_t, std::uint64_t>;
    if (v < min || v > max) {
        return false;
    }
    // An increment of 0, or a negative one for int, counts as step 1, so only the range is
    // checked. With min 96 and inc 8, 104 passes ((104 - 96) % 8 == 0) and 100 fails.
    const Wide step = inc > 0 ? static_cast<Wide>(inc) : 1;
    return (static_cast<Wide>(v) - static_cast<Wide>(min)) % step == 0;
}

template <class T>
std::uint16_t NumericRWRegisterValueOnly<T>::Write(std::uint32_t offset, const void* data, std::uint32_t length) {
    return WriteValue(offset, data, length);
}

template <class T>
std::uint16_t NumericRWRegisterValueOnly<T>::WriteValue(std::uint32_t offset, const void* data, std::uint32_t length) {
    if (const std::uint16_t status = this->CheckWrite()) {
        return status;
    }
    T current{};
    this->Get(&current);
    std::uint8_t image[4];
    StoreLe32(image, static_cast<std::uint32_t>(current));
    // Writing the one byte 05 at offset 0 over a current value of 0x120 (image 20 01 00 00) gives
    // 05 01 00 00, which is 0x105.
    PatchImage(image, sizeof image, offset, data, length);
    const T value = static_cast<T>(LoadLe32(image));
    // CheckWrite has already let an Unchecked node through, so such a node skips the limit check
    // as well.
    if (!this->Has(RegisterFlags::Unchecked) && !IsValid(value)) {
        return RegisterStatus::kInvalidValue;
    }
    Set(&value);
    return RegisterStatus::kSuccess;
}

template <class T>
std::uint32_t NumericRWRegister<T>::GetSize() {
    return this->Has(RegisterFlags::ValueOnly) ? 4 : kHeaderSize + 4;
}

template <class T>
std::uint16_t NumericRWRegister<T>::Read(std::uint32_t offset, void* data, std::uint32_t length) {
    // The access check comes first so that a refused read leaves the
    // destination untouched, header included.
    if (const std::uint16_t status = this->CheckRead()) {
        return status;
    }
    std::uint8_t header[kHeaderSize];
    StoreLe32(header, static_cast<std::uint32_t>(this->min));
    StoreLe32(header + 4, static_cast<std::uint32_t>(this->max));
    StoreLe32(header + 8, static_cast<std::uint32_t>(this->inc));
    auto* destination = static_cast<std::uint8_t*>(data);
    // After this call, offset, destination and length describe only the value part. For a read at
    // offset 8 of length 8, bytes 8 to 11 of the header (inc) are copied, and the base read copies
    // the value from offset 0 into the next 4 bytes.
    this->CopyHeader(offset, destination, length, header, kHeaderSize);
    return NumericRORegister<T>::Read(offset, destination, length);
}

template <class T>
std::uint16_t NumericRWRegister<T>::Write(std::uint32_t offset, const void* data, std::uint32_t length) {
    if (!this->Has(RegisterFlags::ValueOnly)) {
        if (offset < kHeaderSize) {
            return RegisterStatus::kWriteProtect;
        }
        // A write at offset 12 becomes a write at offset 0 of the value image.
        offset -= kHeaderSize;
    }
    return this->WriteValue(offset, data, length);
}

template class NumericRORegister<unsigned int>;
template class NumericRORegister<int>;
template class NumericRWRegisterValueOnly<unsigned int>;
template class NumericRWRegisterValueOnly<int>;
template class NumericRWRegister<unsigned int>;
template class NumericRWRegister<int>;
