/*
 * Turns a failed engine status or a refused request into a traced message recorded as the thread's
 * last error. Callers get a marker code back, telling them the error is already recorded.
 */
#include "camera/V4lXFailure.h"

#include <cstdio>
#include <string>

#include "capi/LastError.h"
#include "framework/Trace.h"
#include "gentl/GenTLPrivate.h"

// Statuses 5, 6 and 7 map to their own GenTL codes, and every other status becomes GC_ERR_ERROR.
GC_ERROR MapV4lXError(std::uint32_t status) {
    switch (status) {
        case 5:
            return GC_ERR_TIMEOUT;
        case 6:
        case 7:
            return GC_ERR_NOT_AVAILABLE;
        default:
            return GC_ERR_ERROR;
    }
}

namespace {

GC_ERROR Record(GC_ERROR code, const std::string& message) {
    if (TraceEnabled(kTraceCapture, 2)) {
        TraceText(message);
    }
    SetLastError(code, message.c_str());
    return GC_ERR_XOLM_LAST_ERROR_RECORDED;
}

}  // namespace

GC_ERROR ReportV4lXFailure(const char* step, std::uint32_t status) {
    char code[16];
    // Sixteen bytes fit any 32-bit status in hex plus the terminator. For example, status 14 gives
    // "Failed to queue buffer (V4lXApi call failed with error code 0xe)".
    std::snprintf(code, sizeof code, "%x", static_cast<unsigned>(status));
    return Record(MapV4lXError(status), std::string(step) + " (V4lXApi call failed with error code 0x" + code + ")");
}

GC_ERROR ReportRequestFailure(const char* step, const std::string& cause) {
    return Record(GC_ERR_ERROR, std::string(step) + " (" + cause + ")");
}
