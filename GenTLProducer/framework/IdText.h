// Copy-out of a child module's ID text for the Get...ID operations of the module
// lists: the text with its NUL; a null buffer asks for the size.
#pragma once

#include <cstddef>

#include "gentl/GenTL.h"

// Null buffer: *size = length + 1, success. Null size: GC_ERR_INVALID_PARAMETER.
// *size below length + 1: GC_ERR_BUFFER_TOO_SMALL, nothing changed. Otherwise the
// text and its NUL are copied and *size becomes length + 1.
GC_ERROR CopyIdText(const char* text, char* buffer, size_t* size);
