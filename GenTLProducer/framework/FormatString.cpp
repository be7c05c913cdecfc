/*
 * Formats into a 256-byte stack buffer; vsnprintf cuts longer output, and an encoding error
 * returns an empty string.
 */
#include "framework/FormatString.h"

#include <cstdarg>
#include <cstdio>

std::string FormatString(const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (n < 0) {
        return std::string();
    }
    return text;
}
