// A register map places register nodes at offsets and is itself a node, so maps
// nest. Requests may span several nodes and the gaps between them; the map's
// configuration decides what gaps answer and translates node statuses.
#pragma once

#include <cstdint>

#include "camera/regmodel/IRegister.h"
#include "camera/regmodel/RegisterMapConfig.h"

struct RegisterMapEntry {
    std::uint32_t offset;
    IRegister* node;
};

class RegisterMap : public IRegister {
public:
    // entries: sorted by ascending offset, ranges not overlapping; neither the
    // array nor the nodes are owned. A null config selects DefaultRegisterConfig.
    RegisterMap(std::uint32_t size, const RegisterMapEntry* entries, std::uint32_t count,
                IRegisterMapConfig* config = nullptr);

    // Zero-fills the destination, then reads node by node.
    std::uint16_t Read(std::uint32_t offset, void* data, std::uint32_t length) override;
    // A failure leaves the pieces written before it done.
    std::uint16_t Write(std::uint32_t offset, const void* data, std::uint32_t length) override;
    std::uint32_t GetSize() override { return size_; }

    // The first entry that ends beyond address, or null.
    const RegisterMapEntry* Find(std::uint32_t address) const;

private:
    template <class Access>
    std::uint16_t Walk(std::uint32_t offset, std::uint32_t length, std::uint16_t (IRegisterMapConfig::*gapStatus)(),
                       Access access);

    std::uint32_t size_;
    const RegisterMapEntry* entries_;
    std::uint32_t count_;
    IRegisterMapConfig* config_;
};
