/*
 * Serves reads and writes of string register nodes through the Get and Set hooks that subclasses
 * supply. A read measures the current string within the value image and copies the requested part.
 * A write rebuilds the whole image from the current string, patches the written bytes in and
 * passes the result to Set. Each access returns the CheckRead or CheckWrite status first when it
 * is nonzero.
 */
#include "camera/regmodel/StringRegister.h"

#include <algorithm>
#include <boost/container/small_vector.hpp>
#include <cstring>

#include "camera/regmodel/RegisterStatus.h"

// The capacity rounded up to a multiple of 4: length 5 gives 8, length 8 stays 8, length 0 gives
// 0.
std::uint32_t StringRORegister::ValueSize() const {
    return (length + 3u) / 4u * 4u;
}

std::uint16_t StringRORegister::Read(std::uint32_t offset, void* data, std::uint32_t requested) {
    return ReadValue(offset, static_cast<std::uint8_t*>(data), requested);
}

std::uint16_t StringRORegister::ReadValue(std::uint32_t offset, std::uint8_t* destination, std::uint32_t requested) {
    if (const std::uint16_t status = CheckRead()) {
        return status;
    }
    const char* value = nullptr;
    Get(&value);
    const std::uint32_t size = ValueSize();
    // A null value reads as empty, and strnlen stops at the image size, so a string with no
    // terminator inside the image is not read past it.
    const std::uint32_t n = value != nullptr ? static_cast<std::uint32_t>(strnlen(value, size)) : 0;
    // An offset at or past the string's end copies nothing and still reports success.
    if (offset < n) {
        // Exactly the bytes asked for, never more: the request may be shorter
        // than the rest of the string.
        std::memcpy(destination, value + offset, std::min(requested, n - offset));
    }
    return RegisterStatus::kSuccess;
}

std::uint16_t StringRWRegisterValueOnly::Write(std::uint32_t offset, const void* data, std::uint32_t requested) {
    return WriteValue(offset, data, requested);
}

std::uint16_t StringRWRegisterValueOnly::WriteValue(std::uint32_t offset, const void* data, std::uint32_t requested) {
    if (const std::uint16_t status = CheckWrite()) {
        return status;
    }
    const std::uint32_t size = ValueSize();
    // Room for the usual GenCP string sizes without touching the heap.
    boost::container::small_vector<char, 520> buffer(size + 1, '\0');
    const char* current = nullptr;
    Get(&current);
    if (current != nullptr) {
        // At most size characters of the current string are taken; the rest of the buffer keeps
        // its zero fill.
        std::memcpy(buffer.data(), current, strnlen(current, size));
    }
    PatchImage(reinterpret_cast<std::uint8_t*>(buffer.data()), size, offset, data, requested);
    // Keeps the result terminated even when the written bytes filled all size characters.
    buffer[size] = '\0';
    const char* value = buffer.data();
    // value points into buffer, which ends when this method returns.
    Set(&value);
    return RegisterStatus::kSuccess;
}

std::uint32_t StringRWRegister::GetSize() {
    // With length 5 this gives 8 when ValueOnly is set and 4 + 8 = 12 without it.
    return Has(RegisterFlags::ValueOnly) ? ValueSize() : kHeaderSize + ValueSize();
}

std::uint16_t StringRWRegister::Read(std::uint32_t offset, void* data, std::uint32_t requested) {
    if (const std::uint16_t status = CheckRead()) {
        return status;
    }
    std::uint8_t header[kHeaderSize];
    StoreLe32(header, length);
    auto* destination = static_cast<std::uint8_t*>(data);
    CopyHeader(offset, destination, requested, header, kHeaderSize);
    return ReadValue(offset, destination, requested);
}

std::uint16_t StringRWRegister::Write(std::uint32_t offset, const void* data, std::uint32_t requested) {
    if (!Has(RegisterFlags::ValueOnly)) {
        // A write that starts inside the read-only header is refused as a whole; any other offset
        // is moved onto the value image, so offset 6 becomes 2.
        if (offset < kHeaderSize) {
            return RegisterStatus::kWriteProtect;
        }
        offset -= kHeaderSize;
    }
    return WriteValue(offset, data, requested);
}
