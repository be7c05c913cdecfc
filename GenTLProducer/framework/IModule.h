// Module interface: a port and event source that knows its own handle and its
// parent's handle in the handle registry.
#pragma once

#include <cstdint>

#include "framework/IEventSource.h"
#include "framework/IPort.h"

class IModule : public IPort, public IEventSource {
public:
    ~IModule() override = default;
    virtual uint64_t GetParentHandle() = 0;
    virtual uint64_t GetHandle() = 0;
    virtual void SetHandle(uint64_t handle) = 0;
};
