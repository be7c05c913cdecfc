/*
 * Splits a CCI transfer into channel calls no longer than the connection's limit, advancing the
 * data pointer and the address by each chunk.
 */
#include "mcm/ChunkedConnection.h"

#include <algorithm>
#include <limits>

namespace {

std::int64_t EffectiveLimit(std::int64_t limit) {
    // A limit of 0 or below means one call carries the whole length.
    return limit > 0 ? limit : std::numeric_limits<std::int64_t>::max();
}

}  // namespace

template <class Channel>
void ChunkedConnection<Channel>::Write(std::uint16_t cciAddress, const std::uint8_t* data, std::int64_t length) const {
    const std::int64_t limit = EffectiveLimit(maxWriteLength);
    while (length > 0) {
        // With a limit of 32 and 70 bytes: calls of 32, 32 and 6 bytes at the address, +32 and
        // +64.
        const std::int64_t n = std::min(length, limit);
        channel->write(cciAddress, data, static_cast<std::size_t>(n));
        length -= n;
        data += n;
        cciAddress = static_cast<std::uint16_t>(cciAddress + n);
    }
}

template <class Channel>
void ChunkedConnection<Channel>::Read(std::uint16_t cciAddress, std::uint8_t* data, std::int64_t length) const {
    const std::int64_t limit = EffectiveLimit(maxReadLength);
    while (length > 0) {
        const std::int64_t n = std::min(length, limit);
        channel->read(cciAddress, data, static_cast<std::size_t>(n));
        length -= n;
        data += n;
        cciAddress = static_cast<std::uint16_t>(cciAddress + n);
    }
}

template class ChunkedConnection<std::shared_ptr<IMcmBridge>>;
