// The connection of one device behind the module microcontroller: the shared
// channel and the longest read and write one channel call may carry.
#pragma once

#include <cstdint>
#include <memory>

#include "mcm/IMcmBridge.h"

template <class Channel>
class ChunkedConnection {
public:
    ChunkedConnection(Channel channel, std::int64_t maxReadLength, std::int64_t maxWriteLength)
        : channel(std::move(channel)), maxReadLength(maxReadLength), maxWriteLength(maxWriteLength) {}

    // Chunk loops: the caller holds the channel's lock (see ChannelLock). Each call of
    // the channel carries at most the limit (0: no limit); the CCI address wraps
    // modulo 65536 between chunks. An exception of the channel passes on unchanged.
    void Write(std::uint16_t cciAddress, const std::uint8_t* data, std::int64_t length) const;
    void Read(std::uint16_t cciAddress, std::uint8_t* data, std::int64_t length) const;

    Channel channel;
    std::int64_t maxReadLength;   // 0: no limit
    std::int64_t maxWriteLength;  // 0: no limit
};

using McmConnection = ChunkedConnection<std::shared_ptr<IMcmBridge>>;
extern template class ChunkedConnection<std::shared_ptr<IMcmBridge>>;

// Holds the channel's lock for one whole transfer; unlocks on every exit.
class ChannelLock {
public:
    explicit ChannelLock(IMcmBridge& bridge) : bridge_(bridge) { bridge_.lock(); }
    ~ChannelLock() { bridge_.unlock(); }
    ChannelLock(const ChannelLock&) = delete;
    ChannelLock& operator=(const ChannelLock&) = delete;

private:
    IMcmBridge& bridge_;
};
