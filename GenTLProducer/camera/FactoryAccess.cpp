/*
 * An unset variable, or any value not exactly equal to the build's code, keeps factory access
 * locked; the variable is read afresh on each call.
 */
#include "camera/FactoryAccess.h"

#include <cstdlib>
#include <cstring>

#ifndef XOLM_FACTORY_ACCESS_CODE
#error "XOLM_FACTORY_ACCESS_CODE must be set by the build"
#endif

bool IsFactoryAccessLocked() {
    const char* value = std::getenv("FACTORY_ACCESS");
    return value == nullptr || std::strcmp(value, XOLM_FACTORY_ACCESS_CODE) != 0;
}
