// Argument checks shared by the module register hooks (system, interface,
// device and data stream): a hook that serves a 4-byte register rejects a null
// data pointer and a size it cannot serve with std::invalid_argument.
#pragma once

#include <cstddef>

// Null data, or a size other than 4: "uiRegisterDataSize not match needed size".
void CheckHookArgsExactSize(const void* data, std::size_t size);

// Null data, or a size below 4: "uiRegisterDataSize is to small".
void CheckHookArgsMinimumSize(const void* data, std::size_t size);
