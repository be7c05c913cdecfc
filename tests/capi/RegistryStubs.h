// Objects of each registered kind for the handle registry tests.
#pragma once

#include <functional>

#include "framework/IEvent.h"
#include "framework/IEventSource.h"
#include "framework/IModule.h"
#include "framework/IPort.h"

// The port operations of Base (IPort or a module), none implemented.
template <class Base>
class PortStubs : public Base {
public:
    GC_ERROR GetNumPortURLs(uint32_t*) override { return GC_ERR_NOT_IMPLEMENTED; }
    GC_ERROR GetPortInfo(PORT_INFO_CMD, INFO_DATATYPE*, void*, size_t*) override { return GC_ERR_NOT_IMPLEMENTED; }
    GC_ERROR GetPortURL(char*, size_t*) override { return GC_ERR_NOT_IMPLEMENTED; }
    GC_ERROR GetPortURLInfo(uint32_t, URL_INFO_CMD, INFO_DATATYPE*, void*, size_t*) override {
        return GC_ERR_NOT_IMPLEMENTED;
    }
    GC_ERROR WritePort(uint64_t, const void*, size_t*) override { return GC_ERR_NOT_IMPLEMENTED; }
    GC_ERROR ReadPort(uint64_t, void*, size_t*) override { return GC_ERR_NOT_IMPLEMENTED; }
};

// The event source operations of Base (IEventSource or a module), none implemented.
template <class Base>
class EventSourceStubs : public Base {
public:
    GC_ERROR RegisterEvent(EVENT_TYPE, EVENT_HANDLE*) override { return GC_ERR_NOT_IMPLEMENTED; }
    GC_ERROR UnregisterEvent(EVENT_TYPE) override { return GC_ERR_NOT_IMPLEMENTED; }
};

using StubPort = PortStubs<IPort>;
using StubEventSource = EventSourceStubs<IEventSource>;

// A module that runs a callback when it is destroyed (a module closing itself).
class StubModule : public EventSourceStubs<PortStubs<IModule>> {
public:
    std::function<void()> onDestroy;
    ~StubModule() override {
        if (onDestroy) {
            onDestroy();
        }
    }
    uint64_t GetParentHandle() override { return 0; }
    uint64_t GetHandle() override { return 0; }
    void SetHandle(uint64_t) override {}
};

class StubEvent : public IEvent {
public:
    GC_ERROR GetData(void*, size_t*, uint64_t) override { return GC_ERR_NOT_IMPLEMENTED; }
    GC_ERROR GetInfo(EVENT_INFO_CMD, INFO_DATATYPE*, void*, size_t*) override { return GC_ERR_NOT_IMPLEMENTED; }
    GC_ERROR GetDataInfo(const void*, size_t, EVENT_DATA_INFO_CMD, INFO_DATATYPE*, void*, size_t*) override {
        return GC_ERR_NOT_IMPLEMENTED;
    }
    GC_ERROR Flush() override { return GC_ERR_NOT_IMPLEMENTED; }
    GC_ERROR Kill() override { return GC_ERR_NOT_IMPLEMENTED; }
};
