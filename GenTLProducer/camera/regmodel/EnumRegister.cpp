/*
 * Implements enumeration access over the entry-index model. Read turns the node's index into its
 * register value. WriteValue turns a written register value back into an index by searching
 * valueTable, then accepts it only if it is below 32 and, unless Unchecked is set, its bit is in
 * availableMask. The read-write form puts the 128-byte availability header in front of the value
 * unless ValueOnly is set, so its writes must skip that header.
 */
#include "camera/regmodel/EnumRegister.h"

#include "camera/regmodel/RegisterStatus.h"

template <class T>
std::uint32_t EnumRORegister<T>::RegisterValueOf(T index) const {
    if (valueTable == nullptr) {
        return static_cast<std::uint32_t>(index);
    }
    // An index beyond the table (a model that never chose an entry) reads as 0.
    return static_cast<std::uint32_t>(index) < count ? valueTable[index] : 0;
}

template <class T>
std::uint16_t EnumRORegister<T>::Read(std::uint32_t offset, void* data, std::uint32_t length) {
    if (const std::uint16_t status = this->CheckRead()) {
        return status;
    }
    T index{};
    Get(&index);
    std::uint8_t image[4];
    StoreLe32(image, RegisterValueOf(index));
    CopyImage(image, sizeof image, offset, static_cast<std::uint8_t*>(data), length);
    return RegisterStatus::kSuccess;
}

template <class T>
std::uint16_t EnumRWRegisterValueOnly<T>::Write(std::uint32_t offset, const void* data, std::uint32_t length) {
    return WriteValue(offset, data, length);
}

template <class T>
std::uint16_t EnumRWRegisterValueOnly<T>::WriteValue(std::uint32_t offset, const void* data, std::uint32_t length) {
    if (const std::uint16_t status = this->CheckWrite()) {
        return status;
    }
    T current{};
    this->Get(&current);
    std::uint8_t image[4];
    StoreLe32(image, this->RegisterValueOf(current));
    // Patching the current value lets a partial write keep the bytes it does not cover.
    PatchImage(image, sizeof image, offset, data, length);
    const std::uint32_t value = LoadLe32(image);

    std::uint32_t index = value;
    if (this->valueTable != nullptr) {
        index = 0;
        // The first table entry equal to the value wins, so if the table repeats a value the
        // lowest index is chosen; for example, table {8,16,32} with value 16 gives index 1.
        while (index < this->count && this->valueTable[index] != value) {
            ++index;
        }
        if (index == this->count) {
            return RegisterStatus::kInvalidValue;
        }
    }
    // availableMask has only 32 bits, so a larger shift would be undefined; without a table the
    // raw value is the index, so 40 is refused here.
    if (index >= 32) {
        return RegisterStatus::kInvalidValue;
    }
    // The streaming batch sets Unchecked on its nodes, so during a batch an entry that is not
    // available now can still be written.
    if (!this->Has(RegisterFlags::Unchecked) && (this->availableMask & (1u << index)) == 0) {
        return RegisterStatus::kInvalidValue;
    }
    const T newIndex = static_cast<T>(index);
    Set(&newIndex);
    return RegisterStatus::kSuccess;
}

template <class T>
std::uint32_t EnumRWRegister<T>::GetSize() {
    return this->Has(RegisterFlags::ValueOnly) ? 4 : kHeaderSize + 4;
}

template <class T>
std::uint16_t EnumRWRegister<T>::Read(std::uint32_t offset, void* data, std::uint32_t length) {
    if (const std::uint16_t status = this->CheckRead()) {
        return status;
    }
    std::uint8_t header[kHeaderSize];
    for (std::uint32_t i = 0; i < kEntryWords; ++i) {
        // The header is rebuilt from the current mask on every read; for example, mask 0x5 gives
        // words 1, 0, 1 and then zeros.
        StoreLe32(header + 4 * i, (this->availableMask >> i) & 1u);
    }
    auto* destination = static_cast<std::uint8_t*>(data);
    this->CopyHeader(offset, destination, length, header, kHeaderSize);
    return EnumRORegister<T>::Read(offset, destination, length);
}

template <class T>
std::uint16_t EnumRWRegister<T>::Write(std::uint32_t offset, const void* data, std::uint32_t length) {
    if (!this->Has(RegisterFlags::ValueOnly)) {
        // A write that starts inside the header is refused whole; a write at offset 128 becomes
        // offset 0 of the value.
        if (offset < kHeaderSize) {
            return RegisterStatus::kWriteProtect;
        }
        offset -= kHeaderSize;
    }
    return this->WriteValue(offset, data, length);
}

// These explicit instantiations match the extern declarations in the header, so the template
// bodies are compiled only here.
template class EnumRORegister<unsigned int>;
template class EnumRWRegisterValueOnly<unsigned int>;
template class EnumRWRegister<unsigned int>;
