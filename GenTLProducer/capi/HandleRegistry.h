// Process-wide handle registry. A handle is (id << 4) | kind; the registry keeps a
// shared reference to every registered object and turns handles back into objects.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>

#include <boost/shared_ptr.hpp>
#include <boost/thread/recursive_mutex.hpp>

#include "framework/IEvent.h"
#include "framework/IEventSource.h"
#include "framework/IModule.h"
#include "framework/IPort.h"

// Kinds in the low four bits of a handle.
enum HandleKind : uint64_t {
    kHandleKindModule = 0,       // system, interface, device or data stream
    kHandleKindPort = 1,         // stand-alone port
    kHandleKindEventSource = 2,  // event source that is not a module
    kHandleKindEvent = 3,
    kHandleKindBuffer = 6,  // buffer of a data stream, never registered
};

class CHandleRegistry {
public:
    // The registry, created on first use and again after Destroy.
    static CHandleRegistry& Instance();
    // Releases every entry (modules before ports, event sources and events) and
    // deletes the registry. The references are released outside the registry's
    // locks. No other call may run meanwhile.
    static void Destroy();

    // Each registration takes a new id from the process-wide counter; throws
    // std::runtime_error "Internal error. Out of handles." once ids run out.
    uint64_t RegisterModule(const boost::shared_ptr<IModule>& module);
    uint64_t RegisterPort(const boost::shared_ptr<IPort>& port);
    uint64_t RegisterEventSource(const boost::shared_ptr<IEventSource>& source);
    uint64_t RegisterEvent(const boost::shared_ptr<IEvent>& event);

    // Look-ups answer an empty pointer for an unknown handle or one of a kind the
    // look-up does not accept. GetPort and GetEventSource also accept modules.
    boost::shared_ptr<IModule> GetModule(uint64_t handle);
    boost::shared_ptr<IPort> GetPort(uint64_t handle);
    boost::shared_ptr<IEventSource> GetEventSource(uint64_t handle);
    boost::shared_ptr<IEvent> GetEvent(uint64_t handle);

    // Removes one entry; the registry's reference is released after leaving its lock.
    bool Unregister(uint64_t handle);
    size_t Count();

private:
    CHandleRegistry() = default;
    ~CHandleRegistry() = default;
    CHandleRegistry(const CHandleRegistry&) = delete;
    CHandleRegistry& operator=(const CHandleRegistry&) = delete;

    template <class Map>
    uint64_t Add(Map& map, const typename Map::mapped_type& object, HandleKind kind);
    template <class Map>
    bool Erase(Map& map, uint64_t handle);

    boost::recursive_mutex mutex_;
    std::map<int64_t, boost::shared_ptr<IModule>> modules_;
    std::map<int64_t, boost::shared_ptr<IPort>> ports_;
    std::map<int64_t, boost::shared_ptr<IEventSource>> eventSources_;
    std::map<int64_t, boost::shared_ptr<IEvent>> events_;
};

// Buffer handles share the encoding ((id << 4) | 6) but are never registered:
// each data stream maps its own to its buffers. NewBufferHandleValue gives a
// buffer handle never handed out before in the process, from a counter that
// only buffer handles use, so that no stream takes another stream's handle or a
// revoked buffer's handle for one of its own.
uint64_t NewBufferHandleValue();
bool IsBufferHandle(uint64_t handle);

// Opens a child module made for an entry of its parent's list, registers it,
// stores it in the entry and hands out its handle. A failing Open is returned
// as it is and leaves the entry and the handle untouched.
template <class Module, class Slot>
GC_ERROR OpenAndRegisterChild(const boost::shared_ptr<Module>& child, Slot& slot, void** handle) {
    const GC_ERROR status = child->Open();
    if (status != GC_ERR_SUCCESS) {
        return status;
    }
    const uint64_t value = CHandleRegistry::Instance().RegisterModule(child);
    child->SetHandle(value);
    slot = child;
    *handle = reinterpret_cast<void*>(static_cast<uintptr_t>(value));
    return GC_ERR_SUCCESS;
}
