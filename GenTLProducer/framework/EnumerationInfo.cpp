/*
 * Passes one string answer to info::String, with the arguments reordered.
 */
#include "framework/EnumerationInfo.h"

#include "framework/InfoAnswer.h"

GC_ERROR WriteStringInfo(INFO_DATATYPE* type, void* buffer, size_t* size, const std::string& text, const char* name) {
    return info::String(text, name, type, buffer, size);
}
