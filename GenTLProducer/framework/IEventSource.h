// Event source interface: the target of GCRegisterEvent and GCUnregisterEvent.
#pragma once

#include "gentl/GenTL.h"

class IEventSource {
public:
    virtual ~IEventSource() = default;
    virtual GC_ERROR RegisterEvent(EVENT_TYPE type, EVENT_HANDLE* event) = 0;
    virtual GC_ERROR UnregisterEvent(EVENT_TYPE type) = 0;
};
