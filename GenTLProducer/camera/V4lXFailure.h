// Reporting a failed capture-library call to the GenTL consumer: the capture
// status becomes a GenTL code and, with a message naming the failed step, the
// calling thread's last error.
#pragma once

#include <cstdint>
#include <string>

#include "gentl/GenTL.h"

// GenTL code for a capture-library status: 5 -> GC_ERR_TIMEOUT, 6 and 7 ->
// GC_ERR_NOT_AVAILABLE, anything else -> GC_ERR_ERROR.
GC_ERROR MapV4lXError(std::uint32_t status);

// Records MapV4lXError(status) with "<step> (V4lXApi call failed with error code
// 0x<status in hex>)" as the last error, traces the message (category 0x20, level
// above 1) and returns GC_ERR_XOLM_LAST_ERROR_RECORDED (-10001), which the caller
// returns as its own status.
GC_ERROR ReportV4lXFailure(const char* step, std::uint32_t status);

// Records GC_ERR_ERROR with "<step> (<cause>)" as the last error, where the cause
// names the refused request and why ("VIDIOC_STREAMOFF: Input/output error"),
// traces it as ReportV4lXFailure does and returns -10001.
GC_ERROR ReportRequestFailure(const char* step, const std::string& cause);
