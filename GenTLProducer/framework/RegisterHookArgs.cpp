/*
 * Checks the data pointer and size that a register hook receives before it touches a 4-byte
 * register, and throws std::invalid_argument on failure. Both checks share the null test and
 * differ only in whether larger sizes pass.
 */
#include "framework/RegisterHookArgs.h"

#include <stdexcept>

namespace {

constexpr std::size_t kRegisterSize = 4;

void CheckData(const void* data) {
    if (data == nullptr) {
        throw std::invalid_argument("pUiRegisterData is not valid.");
    }
}

}  // namespace

void CheckHookArgsExactSize(const void* data, std::size_t size) {
    CheckData(data);
    if (size != kRegisterSize) {
        throw std::invalid_argument("uiRegisterDataSize not match needed size");
    }
}

void CheckHookArgsMinimumSize(const void* data, std::size_t size) {
    CheckData(data);
    if (size < kRegisterSize) {
        throw std::invalid_argument("uiRegisterDataSize is to small");
    }
}
