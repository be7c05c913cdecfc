// Status codes of the capture library, returned as unsigned 32-bit values by the
// capture engine and by the camera opener; the GenTL side maps them to GenTL errors.
#pragma once

#include <cstdint>

namespace V4lX {

enum CaptureStatus : std::uint32_t {
    kStatusOk = 0,
    kStatusFailed = 1,             // format, buffer queueing, thread or stream start failed
    kStatusNoSuchDevice = 2,       // the node does not exist
    kStatusNotCaptureDevice = 3,   // not a character device, not V4L2, not capture, no mmap
    kStatusOpenFailed = 4,         // the node could not be opened; opening a camera failed
    kStatusNoResult = 6,           // no finished buffer waiting
    kStatusRequestFailed = 10,     // a V4L2 request failed
    kStatusBuffersUnusable = 11,   // too few driver buffers, or one not queryable/mappable
    kStatusInvalidArgument = 12,   // unknown buffer id, missing out argument, bad pixel size
    kStatusWrongState = 13,        // not open, not armed, already armed, buffer still queued
    kStatusPermissionDenied = 16,  // EACCES on open
    kStatusNoStreaming = 17,       // the node offers no streaming I/O
    kStatusDeviceLost = 19,        // the node's device is gone (unplugged, driver unbound)
};

}  // namespace V4lX
