// GenTL trace: diagnostic lines on standard error, selected by the category mask
// GENTL_TRACE_FLAGS and the verbosity GENTL_TRACE_LEVEL, both read once when the
// library is loaded. Call sites test the gate before they format anything:
//
//     if (TraceEnabled(kTraceInfo, 5)) {
//         TraceOut("Identifier '%s' ...", ...);
//     }
#pragma once

#include <cstdint>
#include <string>

// Categories (bits of GENTL_TRACE_FLAGS).
constexpr uint32_t kTraceInfo = 0x2;         // info values and status texts
constexpr uint32_t kTraceLibraryPath = 0x4;  // library location
constexpr uint32_t kTraceDevice = 0x10;      // camera device and remote-device port
constexpr uint32_t kTraceCapture = 0x20;     // capture-library failures and acquisition
constexpr uint32_t kTraceQueue = 0x40;       // buffer queue moves
constexpr uint32_t kTraceEvent = 0x200;      // event objects
constexpr uint32_t kTraceEntryExit = 0x400;  // entry and exit of the exported functions

// Reads an environment variable as an unsigned 32-bit number written like a C
// integer constant: optional white space and sign, then decimal, hexadecimal after
// "0x"/"0X" or octal after a leading "0"; trailing characters are ignored ("5abc"
// is 5). Unset or without digits: 0. A negative value wraps modulo 2^32 ("-1" is
// 0xFFFFFFFF); a magnitude beyond 32 bits reads as 0xFFFFFFFF.
uint32_t ReadTraceEnvInt(const char* name);

// Parses a setting text by the rules of ReadTraceEnvInt; null reads as 0.
uint32_t ParseTraceSetting(const char* text);

// The settings read at load time.
uint32_t TraceFlags();
uint32_t TraceLevel();

// The gate: category bit set in the flags and the level at least the line's
// threshold, compared unsigned (a negative level setting admits every line).
inline bool TracePasses(uint32_t flags, uint32_t level, uint32_t category, uint32_t threshold) {
    return (flags & category) != 0 && level >= threshold;
}
inline bool TraceEnabled(uint32_t category, uint32_t threshold) {
    return TracePasses(TraceFlags(), TraceLevel(), category, threshold);
}

// Writes one line: printf-style formatting into 512 bytes (longer output is cut
// to 511 characters), then a newline. Tests nothing.
void TraceOut(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Writes a text composed at run time verbatim as one line (never expanded as a format).
void TraceText(const char* text);
inline void TraceText(const std::string& text) {
    TraceText(text.c_str());
}

// Location of the library file that holds this code, as the loader recorded it.
enum LibraryPathSelector {
    kLibraryFullPath = 1,  // the whole path
    kLibraryFileName = 3,  // the last path component
};
// Empty when the loader cannot name the file (after tracing "dladdr failed: %s").
std::string GetLibraryPath(int selector);
