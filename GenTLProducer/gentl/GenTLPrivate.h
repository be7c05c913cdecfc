// Numbers of this producer beyond the GenTL 1.5 standard: its implementation-
// specific status code and its private info commands.
#ifndef XOLM_GENTL_GENTLPRIVATE_H
#define XOLM_GENTL_GENTLPRIVATE_H

#include "gentl/GenTL.h"

#ifdef __cplusplus
extern "C" {
#endif

enum XOLM_GC_ERROR_LIST {
    // The failing operation recorded its own code and message as the calling
    // thread's last error; GCGetLastError reports them.
    GC_ERR_XOLM_LAST_ERROR_RECORDED = -10001
};

// Private commands of the info records (GetPrivateInfo).
enum XOLM_PRIVATE_INFO_CMD_LIST {
    DEVICE_PRIVATE_INFO_PRODUCT = 10,
    DEVICE_PRIVATE_INFO_MANUFACTURER = 20,
    DEVICE_PRIVATE_INFO_SERIAL_NUMBER = 30,
    DEVICE_PRIVATE_INFO_VERSION = 40,
    MODULE_PRIVATE_INFO_TL_TYPE_VALUE = 30000
};

// Producer-specific buffer info commands (DSGetBufferInfo).
enum XOLM_BUFFER_INFO_CMD_LIST {
    // UINT32, why a buffer was delivered incomplete (BUFFER_INFO_IS_INCOMPLETE);
    // written only then, so it is stale on a complete buffer:
    //   1  the driver flagged the frame as erroneous (its bytes are delivered);
    //   14 the buffer is smaller than the payload and was not filled;
    //   15 the buffer was taken back unfilled (acquisition stopped, queue flushed);
    //   18 the driver wrote fewer bytes than the frame's image size, none
    //      included: BUFFER_INFO_SIZE_FILLED counts the bytes of the frame.
    BUFFER_INFO_HALVIK_XAPI_ERROR_CODE = BUFFER_INFO_CUSTOM_ID + 1,
    BUFFER_INFO_HALVIK_XAPI_ERROR_MSG = BUFFER_INFO_CUSTOM_ID + 2
};

#ifdef __cplusplus
}
#endif

#endif  // XOLM_GENTL_GENTLPRIVATE_H
