// Per-thread last error of the GenTL interface and the texts of the status codes.
// Each thread sees only its own record; a thread that has recorded nothing (or was
// reset) reads as code 0 without text.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gentl/GenTL.h"

// Records code and text (null: no text) for the calling thread and returns the
// code. The code -10001 changes nothing: it says that the failing operation has
// already recorded its own error. Never throws; out of memory records nothing.
GC_ERROR SetLastError(GC_ERROR code, const char* text);
// SetLastError without text: what the exported-call frame records.
GC_ERROR SetLastErrorCode(GC_ERROR code);
// Deletes the calling thread's record.
void ResetLastError();

// The fixed text of a GenTL status code ("Unknown error" for any code not in the table).
const char* GetGenTLErrorText(GC_ERROR code);
// The text of any code: the table's, "Implementation specific error occurred"
// below -9999 and "Invalid error code" above 0.
const char* GetErrorText(GC_ERROR code);

// GCGetLastError's worker: stores the calling thread's code at `code` and copies
// its text (the recorded one, else the code's text) into `text`:
//  - text null: *size becomes the needed size (length + 1), status 0;
//  - *size at least the needed size: the text and its NUL are copied, *size is set;
//  - otherwise the first *size - 1 characters and a NUL are copied (nothing when
//    *size is 0), *size becomes the needed size and the status is
//    GC_ERR_BUFFER_TOO_SMALL.
// Never changes the record. `code` and `size` must not be null.
GC_ERROR GetLastErrorImpl(GC_ERROR* code, char* text, size_t* size);
