// Capture failure report used by the data stream until the device module's
// shared report is available: message "<step> (V4lXApi call failed with error
// code 0x<hex>)" to the trace and as the thread's last error, result -10001.
#pragma once

#include <cstdint>
#include <string>

#include "capi/LastError.h"
#include "framework/FormatString.h"
#include "framework/Trace.h"
#include "gentl/GenTL.h"
#include "gentl/GenTLPrivate.h"

namespace streamreport {

inline GC_ERROR MapCaptureStatus(uint32_t status) {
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

inline GC_ERROR ReportCaptureFailure(const char* step, uint32_t status) {
    const std::string message = FormatString("%s (V4lXApi call failed with error code 0x%x)", step, status);
    if (TraceEnabled(kTraceCapture, 2)) {
        TraceText(message);
    }
    SetLastError(MapCaptureStatus(status), message.c_str());
    return GC_ERR_XOLM_LAST_ERROR_RECORDED;
}

}  // namespace streamreport
