// What the test producer offers to the tests that load it: the IDs of its
// modules and the addresses of its remote-device port at which the port fails in
// a chosen way.
#pragma once

#include <cstdint>

namespace testproducer {

constexpr const char* kInterfaceId = "TestInterface";
constexpr const char* kDeviceId = "TestDevice";
constexpr const char* kStreamId = "Stream0";

// Remote-device port: plain memory below kMemorySize, fault addresses above.
constexpr uint64_t kMemorySize = 0x100;
constexpr uint64_t kThrowInvalidArgument = 0x1000;  // std::invalid_argument "test invalid argument"
constexpr uint64_t kThrowOutOfRange = 0x1100;       // std::out_of_range "test out of range"
constexpr uint64_t kThrowAccessError = 0x1200;      // CRegisterMap::access_error "test access error"
constexpr uint64_t kThrowRuntimeError = 0x1300;     // std::runtime_error "test runtime error"
constexpr uint64_t kThrowNonStandard = 0x1400;      // an int
constexpr uint64_t kReturnAccessDenied = 0x1500;    // GC_ERR_ACCESS_DENIED as a status
constexpr uint64_t kRecordOwnError = 0x1600;        // records GC_ERR_IO "test recorded error", returns -10001

// Remote-device port info commands that fail (GCGetPortInfo).
constexpr int32_t kInfoThrowRuntimeError = 1000;     // std::runtime_error "test info failure"
constexpr int32_t kInfoThrowNonStandard = 1001;      // an int
constexpr int32_t kInfoThrowInvalidArgument = 1002;  // std::invalid_argument "test info invalid argument"
constexpr int32_t kInfoThrowOutOfRange = 1003;       // std::out_of_range "test info out of range"
constexpr int32_t kInfoThrowAccessError = 1004;      // CRegisterMap::access_error "test info access error"

}  // namespace testproducer
