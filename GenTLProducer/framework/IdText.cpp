/*
 * Copies an ID text out by the size protocol, treating a null text as empty.
 */
#include "framework/IdText.h"

#include <cstring>

GC_ERROR CopyIdText(const char* text, char* buffer, size_t* size) {
    if (size == nullptr) {
        return GC_ERR_INVALID_PARAMETER;
    }
    const size_t needed = (text != nullptr ? strlen(text) : 0) + 1;
    if (buffer == nullptr) {
        *size = needed;
        return GC_ERR_SUCCESS;
    }
    if (*size < needed) {
        return GC_ERR_BUFFER_TOO_SMALL;
    }
    // needed above 1 implies a non-null text; for a null or empty text only the NUL is written,
    // and text is never read.
    if (needed > 1) {
        memcpy(buffer, text, needed);
    } else {
        buffer[0] = '\0';
    }
    *size = needed;
    return GC_ERR_SUCCESS;
}
