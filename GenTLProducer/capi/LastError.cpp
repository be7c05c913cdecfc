/*
 * Keeps the calling thread's last GenTL error in a thread-local record that is created on first
 * use, and serves GCGetLastError from it. SetLastError overwrites the record's code and text.
 * ResetLastError deletes the record, so the thread reads as code 0 again. GetLastErrorImpl reads a
 * copy of the record and falls back to the code's fixed text from GetErrorText when no text was
 * recorded. Nothing here records into the record or clears it while it is being read.
 */
#include "capi/LastError.h"

#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "framework/Trace.h"
#include "gentl/GenTLPrivate.h"

namespace {

// hasText tells "no text recorded" apart from a recorded empty text. In the first case
// GetLastErrorImpl uses the code's fixed text.
struct ThreadSpecificErrorData {
    std::string text;
    bool hasText = false;
    GC_ERROR code = GC_ERR_SUCCESS;
};

// The calling thread's record, deleted when the thread ends. The clean-up is a
// C++ thread-local destructor: the C runtime keeps the library mapped until every
// thread that holds one has ended, so a thread that outlives GCCloseLib and the
// unloading of the library still finds its clean-up code at exit.
std::unique_ptr<ThreadSpecificErrorData>& Storage() {
    thread_local std::unique_ptr<ThreadSpecificErrorData> record;
    return record;
}

// The loading thread starts with "not initialised".
const bool g_loadingThreadSeeded = (SetLastErrorCode(GC_ERR_NOT_INITIALIZED), true);

}  // namespace

GC_ERROR SetLastError(GC_ERROR code, const char* text) {
    // Returning -10001 unchanged lets the caller pass its status on, while the record the module
    // made is kept.
    if (code == GC_ERR_XOLM_LAST_ERROR_RECORDED) {
        return code;
    }
    // Creating the record and assigning the string can throw std::bad_alloc, which the catch
    // swallows.
    try {
        auto& storage = Storage();
        if (!storage) {
            storage = std::make_unique<ThreadSpecificErrorData>();
        }
        ThreadSpecificErrorData* record = storage.get();
        // A null text is stored as an empty string with hasText false.
        record->text = text != nullptr ? text : "";
        record->hasText = text != nullptr;
        record->code = code;
    } catch (...) {
        // Nothing is recorded when memory is short.
    }
    return code;
}

GC_ERROR SetLastErrorCode(GC_ERROR code) {
    return SetLastError(code, nullptr);
}

// After this, the thread reads as code 0 with the text "No Error".
void ResetLastError() {
    Storage().reset();
}

const char* GetGenTLErrorText(GC_ERROR code) {
    switch (code) {
        case GC_ERR_SUCCESS:
            return "No Error";
        case GC_ERR_ERROR:
            return "Unspecified runtime error";
        case GC_ERR_NOT_INITIALIZED:
            return "Module not initialized";
        case GC_ERR_NOT_IMPLEMENTED:
            return "Requested operation is not implemented";
        case GC_ERR_RESOURCE_IN_USE:
            return "Requested resource is already in use";
        case GC_ERR_ACCESS_DENIED:
            return "Requested operation is not allowed";
        case GC_ERR_INVALID_HANDLE:
            return "Given handle does not support the operation";
        case GC_ERR_INVALID_ID:
            return "ID could not be connected to a resource";
        case GC_ERR_NO_DATA:
            return "The function has no data to work on";
        case GC_ERR_INVALID_PARAMETER:
            return "One of the parameter given was not valid or out of range";
        case GC_ERR_IO:
            return "Communication error has occurred";
        case GC_ERR_TIMEOUT:
            return "An operation's timeout time expired before it could be completed";
        case GC_ERR_ABORT:
            return "An operation has been aborted before it could be completed";
        case GC_ERR_INVALID_BUFFER:
            return "No Buffer announced or one or more buffers with invalid buffer size";
        case GC_ERR_NOT_AVAILABLE:
            return "Resource or information is not available at a given time in a current state";
        case GC_ERR_INVALID_ADDRESS:
            return "A given address is out of range or invalid for internal reasons";
        default:
            return "Unknown error";
    }
}

const char* GetErrorText(GC_ERROR code) {
    if (code == GC_ERR_SUCCESS) {
        return "No Error";
    }
    // For example, -10001 gives "Implementation specific error occurred", -1001 looks up the
    // table, and 5 gives "Invalid error code".
    if (code < -9999) {
        return "Implementation specific error occurred";
    }
    if (code < 0) {
        return GetGenTLErrorText(code);
    }
    return "Invalid error code";
}

GC_ERROR GetLastErrorImpl(GC_ERROR* code, char* text, size_t* size) {
    // A thread without a record reads the defaults: code 0, no text, and therefore "No Error".
    ThreadSpecificErrorData copy;
    if (const ThreadSpecificErrorData* record = Storage().get()) {
        copy = *record;
    }
    *code = copy.code;
    const std::string message = copy.hasText ? copy.text : std::string(GetErrorText(copy.code));
    const size_t needed = message.size() + 1;
    if (text == nullptr) {
        *size = needed;
        return GC_ERR_SUCCESS;
    }
    // For example, "No Error" needs 9 bytes. With *size 4, "No " and a NUL are written, *size
    // becomes 9, and GC_ERR_BUFFER_TOO_SMALL is returned.
    if (needed <= *size) {
        std::memcpy(text, message.c_str(), needed);
        *size = needed;
        return GC_ERR_SUCCESS;
    }
    // With *size 0 nothing is written, which keeps *size - 1 from wrapping around.
    if (*size > 0) {
        std::memcpy(text, message.data(), *size - 1);
        text[*size - 1] = '\0';
    }
    *size = needed;
    // The too-small status is only traced here; it is not recorded into the thread's record.
    if (TraceEnabled(kTraceInfo, 2)) {
        TraceText(GetErrorText(GC_ERR_BUFFER_TOO_SMALL));
    }
    return GC_ERR_BUFFER_TOO_SMALL;
}
