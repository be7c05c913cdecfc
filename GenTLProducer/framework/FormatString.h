#pragma once

#include <string>

// printf-style formatting into a std::string of at most 255 characters (longer output is cut).
std::string FormatString(const char* format, ...) __attribute__((format(printf, 1, 2)));
