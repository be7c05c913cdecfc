// Hooks of a module register space: the owning module computes register values
// just before a checked read and reacts to values just after a checked write.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gentl/GenTL.h"

class IRegisterSpace {
public:
    virtual ~IRegisterSpace() = default;
    // `bytes` and `size` are the whole register starting at `address`; the hook may
    // change them only through the map's unchecked operations or by writing `bytes`.
    // A hook that throws from OnRegisterWrite makes the map restore the register.
    // The returned status is not used by the map.
    virtual GC_ERROR OnRegisterWrite(uint64_t address, void* bytes, size_t size) = 0;
    virtual GC_ERROR OnRegisterRead(uint64_t address, void* bytes, size_t size) = 0;
};
