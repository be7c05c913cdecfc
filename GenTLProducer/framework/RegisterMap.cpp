/*
 * Keeps register contents in a map ordered by start address, each record owning its zero-padded
 * bytes. Every read and write goes through ReadImpl or WriteImpl. These reject the invalid
 * address, find the register containing the address, test rights only when checked, always test
 * the range, and copy bytes. A checked write copies the register's bytes into savedBytes before
 * changing them, so a hook that throws can be undone; savedBytes is shared by all registers and
 * holds meaning only during that one write.
 */
#include "framework/RegisterMap.h"

#include <cstring>

#include "framework/FormatString.h"

namespace {

// Widens the address for the %llu conversion in FormatString, so messages show it in decimal.
unsigned long long Decimal(uint64_t address) {
    return static_cast<unsigned long long>(address);
}

void CheckAddress(uint64_t address) {
    if (address == CRegisterMap::kInvalidAddress) {
        throw std::invalid_argument("Address is invalid.");
    }
}

}  // namespace

void CRegisterMap::Clear() {
    registers.clear();
}

void CRegisterMap::Declare(uint64_t address, uint32_t access, const void* initial, size_t size, IRegisterSpace* hook) {
    CheckAddress(address);
    if (registers.count(address) != 0) {
        throw std::runtime_error(FormatString("Register %llu already declared.", Decimal(address)));
    }
    auto reg = std::make_unique<RegisterRecord>();
    reg->access = access;
    reg->hook = hook;
    // Rounds up to whole 4-byte words: size 5 gives 8 bytes, size 8 stays 8, size 0 gives an empty
    // register. Bytes past `size` stay zero.
    reg->bytes.assign((size + 3) / 4 * 4, 0);
    if (initial != nullptr && size != 0) {
        std::memcpy(reg->bytes.data(), initial, size);
    }
    registers.emplace(address, std::move(reg));
}

void CRegisterMap::DeclareString(uint64_t address, uint32_t access, const char* text, size_t size,
                                 IRegisterSpace* hook) {
    std::vector<char> buffer(size, 0);
    if (text != nullptr && size != 0) {
        // Copies at most size bytes; a shorter text leaves the rest of the buffer zero.
        std::strncpy(buffer.data(), text, size);
    }
    Declare(address, access, buffer.data(), size, hook);
}

void CRegisterMap::DeclareUInt32(uint64_t address, uint32_t access, uint32_t value, IRegisterSpace* hook) {
    Declare(address, access, &value, sizeof value, hook);
}

void CRegisterMap::DeclareUInt64(uint64_t address, uint32_t access, uint64_t value, IRegisterSpace* hook) {
    Declare(address, access, &value, sizeof value, hook);
}

void CRegisterMap::ReadUnchecked(uint64_t address, void* buffer, size_t length) {
    ReadImpl(address, buffer, length, false);
}

void CRegisterMap::WriteUnchecked(uint64_t address, const void* data, size_t length) {
    WriteImpl(address, data, length, false);
}

void CRegisterMap::WriteString(uint64_t address, const char* text) {
    // Writes strlen + 1 bytes, so an 8-byte register takes a text of up to 7 characters; a longer
    // text throws std::out_of_range.
    WriteImpl(address, text, std::strlen(text) + 1, false);
}

uint32_t CRegisterMap::ReadUInt32(uint64_t address) {
    uint32_t value = 0;
    ReadImpl(address, &value, sizeof value, false);
    return value;
}

void CRegisterMap::WriteUInt32(uint64_t address, uint32_t value) {
    WriteImpl(address, &value, sizeof value, false);
}

void CRegisterMap::WriteUInt64(uint64_t address, uint64_t value) {
    WriteImpl(address, &value, sizeof value, false);
}

void CRegisterMap::Read(uint64_t address, void* buffer, size_t length) {
    ReadImpl(address, buffer, length, true);
}

void CRegisterMap::Write(uint64_t address, const void* data, size_t length) {
    WriteImpl(address, data, length, true);
}

// The exact start is tried first with a map lookup. Otherwise the map is walked in ascending start
// order until a start lies past the address, looking for the register whose bytes [start, start +
// size) hold it. Example: a register at 0x100 with 8 bytes holds 0x104 (offset 4 < 8) but not
// 0x108.
CRegisterMap::RegisterRecord* CRegisterMap::FindRegister(uint64_t address, uint64_t& start) {
    auto exact = registers.find(address);
    if (exact != registers.end()) {
        start = address;
        return exact->second.get();
    }
    for (auto& entry : registers) {
        if (entry.first > address) {
            break;
        }
        if (address - entry.first < entry.second->bytes.size()) {
            start = entry.first;
            return entry.second.get();
        }
    }
    return nullptr;
}

void CRegisterMap::SaveBytes(const RegisterRecord& reg) {
    savedBytes = reg.bytes;
}

void CRegisterMap::ReadImpl(uint64_t address, void* buffer, size_t length, bool checked) {
    CheckAddress(address);
    uint64_t start = 0;
    RegisterRecord* reg = FindRegister(address, start);
    if (reg == nullptr) {
        throw std::invalid_argument(FormatString("Register %llu is not available.", Decimal(address)));
    }
    if (checked && (reg->access & kReadable) == 0) {
        throw access_error(FormatString("Register %llu is not readable.", Decimal(address)));
    }
    const uint64_t offset = address - start;
    // FindRegister guarantees offset <= bytes.size(), so the subtraction cannot wrap. With 8 bytes
    // and offset 4, lengths up to 4 pass.
    if (length > reg->bytes.size() - offset) {
        throw std::out_of_range(FormatString("Register %llu read access range error.", Decimal(address)));
    }
    // The hook sees the whole register from its start before the copy, so any bytes it updates are
    // the ones the caller receives.
    if (checked && reg->hook != nullptr) {
        reg->hook->OnRegisterRead(start, reg->bytes.data(), reg->bytes.size());
    }
    if (length != 0) {
        std::memcpy(buffer, reg->bytes.data() + offset, length);
    }
}

void CRegisterMap::WriteImpl(uint64_t address, const void* data, size_t length, bool checked) {
    CheckAddress(address);
    uint64_t start = 0;
    RegisterRecord* reg = FindRegister(address, start);
    if (reg == nullptr) {
        throw std::invalid_argument(FormatString("Register %llu is not available.", Decimal(address)));
    }
    if (checked && (reg->access & kWritable) == 0) {
        throw access_error(FormatString("Register %llu is not writable.", Decimal(address)));
    }
    const uint64_t offset = address - start;
    if (length > reg->bytes.size() - offset) {
        throw std::out_of_range(FormatString("Register %llu write access range error.", Decimal(address)));
    }
    // Unchecked writes skip the save and the hook, so no hook is told of them or can refuse them.
    if (!checked) {
        if (length != 0) {
            std::memcpy(reg->bytes.data() + offset, data, length);
        }
        return;
    }
    SaveBytes(*reg);
    if (length != 0) {
        std::memcpy(reg->bytes.data() + offset, data, length);
    }
    if (reg->hook != nullptr) {
        try {
            // The hook sees the register already holding the new bytes. On any exception the whole
            // register is restored from savedBytes before the exception is rethrown.
            reg->hook->OnRegisterWrite(start, reg->bytes.data(), reg->bytes.size());
        } catch (...) {
            reg->bytes = savedBytes;
            throw;
        }
    }
}
