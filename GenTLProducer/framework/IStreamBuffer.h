// Stream buffer interface: a buffer of a data stream, reached through a buffer
// handle that its stream resolves.
#pragma once

#include <cstdint>

#include "framework/IModule.h"

class IStreamBuffer : public IModule {
public:
    virtual GC_ERROR Init(uint64_t size, void* buffer, void* privateData) = 0;
    virtual void Deinit() = 0;
};
