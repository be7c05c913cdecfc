/*
 * Implements the map's dispatch of a byte range to its nodes. Find binary-searches the sorted
 * entries for the first one that ends beyond an address. Walk moves forward from that entry, asks
 * the config for a status on each gap, and hands each overlap with a node to a callback with
 * offsets relative to the node and to the request. Read and Write differ only in the callback and
 * the gap status they pass. Each node status goes through TranslateStatus, and the first nonzero
 * status stops the walk.
 */
#include "camera/regmodel/RegisterMap.h"

#include <algorithm>
#include <cstring>

namespace {

std::uint64_t EndOf(const RegisterMapEntry& entry) {
    return std::uint64_t{entry.offset} + entry.node->GetSize();
}

}  // namespace

RegisterMap::RegisterMap(std::uint32_t size, const RegisterMapEntry* entries, std::uint32_t count,
                         IRegisterMapConfig* config)
    : size_(size),
      entries_(entries),
      count_(count),
      config_(config != nullptr ? config : &DefaultRegisterConfig::Instance()) {}

const RegisterMapEntry* RegisterMap::Find(std::uint32_t address) const {
    const RegisterMapEntry* end = entries_ + count_;
    const RegisterMapEntry* found =
        std::partition_point(entries_, end, [address](const RegisterMapEntry& e) { return EndOf(e) <= address; });
    return found != end ? found : nullptr;
}

// Walks the request [offset, offset + length) across gaps and nodes. access(node,
// node offset, bytes handled so far, piece length) moves one piece.
template <class Access>
std::uint16_t RegisterMap::Walk(std::uint32_t offset, std::uint32_t length,
                                std::uint16_t (IRegisterMapConfig::*gapStatus)(), Access access) {
    if (length == 0) {
        return 0;
    }
    const RegisterMapEntry* entry = Find(offset);
    // No entry ends past offset, so the whole request lies in the trailing gap.
    if (entry == nullptr) {
        return (config_->*gapStatus)();
    }
    // The sums are taken in 64 bits so that offset + length cannot wrap.
    const std::uint64_t requestEnd = std::uint64_t{offset} + length;
    std::uint64_t cursor = offset;
    for (const RegisterMapEntry* last = entries_ + count_; entry != last; ++entry) {
        if (entry->offset > cursor) {
            // Gap bytes: left as they are (zeros on a read, dropped on a write).
            if (const std::uint16_t status = (config_->*gapStatus)()) {
                return status;
            }
            // With cursor 10, the next entry at 16 and the request ending at 20, the gap 10 to 15
            // is passed over and cursor moves to 16.
            cursor = std::min<std::uint64_t>(entry->offset, requestEnd);
            if (cursor == requestEnd) {
                return 0;
            }
        }
        const std::uint64_t pieceEnd = std::min(EndOf(*entry), requestEnd);
        // A node of size zero gives no piece and is passed over.
        if (pieceEnd > cursor) {
            const std::uint16_t status = config_->TranslateStatus(
                access(*entry->node, static_cast<std::uint32_t>(cursor - entry->offset),
                       static_cast<std::uint32_t>(cursor - offset), static_cast<std::uint32_t>(pieceEnd - cursor)));
            if (status != 0) {
                return status;
            }
            cursor = pieceEnd;
        }
        if (cursor == requestEnd) {
            return 0;
        }
    }
    // The request runs past the last entry, so its rest is a trailing gap.
    return (config_->*gapStatus)();
}

std::uint16_t RegisterMap::Read(std::uint32_t offset, void* data, std::uint32_t length) {
    auto* bytes = static_cast<std::uint8_t*>(data);
    if (length != 0) {
        // Zeroing first makes gap bytes, and bytes that a node leaves uncopied, read as zero.
        std::memset(bytes, 0, length);
    }
    return Walk(offset, length, &IRegisterMapConfig::GapReadStatus,
                [bytes](IRegister& node, std::uint32_t nodeOffset, std::uint32_t done, std::uint32_t n) {
                    return node.Read(nodeOffset, bytes + done, n);
                });
}

std::uint16_t RegisterMap::Write(std::uint32_t offset, const void* data, std::uint32_t length) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    return Walk(offset, length, &IRegisterMapConfig::GapWriteStatus,
                [bytes](IRegister& node, std::uint32_t nodeOffset, std::uint32_t done, std::uint32_t n) {
                    return node.Write(nodeOffset, bytes + done, n);
                });
}
