#include "ap1302regs/AccessorScheme.h"

#include <cmath>
#include <limits>
#include <sstream>
#include <stdexcept>

namespace ap1302regs {

namespace {

// x + 0.5 for x >= 0, else x - 0.5 (NaN stays NaN), as one ordinary double
// operation: 0.5 - 2^-54 gives 1.0 and so rounds to 1, unlike std::round.
double AddHalfAway(double x) {
    return x >= 0 ? x + 0.5 : x - 0.5;
}

template <typename Int>
Int TruncateSaturating(double y) {
    // The limits as doubles: 2^(n-1) exactly, and -2^(n-1).
    constexpr double kAbove = -static_cast<double>(std::numeric_limits<Int>::min());
    if (std::isnan(y)) {
        return 0;
    }
    if (y >= kAbove) {
        return std::numeric_limits<Int>::max();
    }
    if (y <= -kAbove - 1.0) {
        return std::numeric_limits<Int>::min();
    }
    return static_cast<Int>(y);
}

template <typename T>
[[noreturn]] void Throw(const char* name, T value, T lo, T hi) {
    std::ostringstream message;
    message << name << ": Value " << value << " outside range " << lo << "..." << hi << ".";
    throw std::range_error(message.str());
}

}  // namespace

std::int32_t RoundHalfAway(double x) {
    return TruncateSaturating<std::int32_t>(AddHalfAway(x));
}

std::int64_t RoundHalfAway64(double x) {
    return TruncateSaturating<std::int64_t>(AddHalfAway(x));
}

void ThrowRangeError(const char* name, long long value, long long lo, long long hi) {
    Throw(name, value, lo, hi);
}

void ThrowRangeError(const char* name, double value, double lo, double hi) {
    Throw(name, value, lo, hi);
}

}  // namespace ap1302regs
