#include "capi/HandleRegistry.h"

#include <atomic>
#include <stdexcept>
#include <utility>

namespace {

// Ids are shared by all registered kinds and never reused in a process, across
// Destroy and re-creation too. Advanced under the registry's mutex.
uint64_t nextId = 1;
// Ids of buffer handles, never reused in a process either; streams take them
// without the registry's mutex.
std::atomic<uint64_t> nextBufferId{1};

CHandleRegistry* registry = nullptr;

// Guards the registry pointer: taken by every Instance() and by Destroy.
boost::recursive_mutex& CreationMutex() {
    static boost::recursive_mutex mutex;
    return mutex;
}
// Build the creation mutex while the library loads, before any GenTL call.
const bool creationMutexBuilt = (CreationMutex(), true);

uint64_t KindOf(uint64_t handle) {
    return handle & 0xF;
}

// id << 4, refused when shifting back (sign kept) would not give the id again.
uint64_t ShiftId(uint64_t id) {
    const uint64_t shifted = id << 4;
    if (static_cast<uint64_t>(static_cast<int64_t>(shifted) >> 4) != id) {
        throw std::runtime_error("Internal error. Out of handles.");
    }
    return shifted;
}

template <class Map>
typename Map::mapped_type Find(const Map& map, uint64_t handle) {
    const auto it = map.find(static_cast<int64_t>(handle));
    return it == map.end() ? typename Map::mapped_type() : it->second;
}

// Empties the map under the registry's lock and releases its references after
// leaving it.
template <class Map>
void ReleaseAll(boost::recursive_mutex& mutex, Map& map) {
    Map released;
    {
        boost::unique_lock<boost::recursive_mutex> lock(mutex);
        released.swap(map);
    }
    released.clear();
}

}  // namespace

CHandleRegistry& CHandleRegistry::Instance() {
    boost::unique_lock<boost::recursive_mutex> lock(CreationMutex());
    if (registry == nullptr) {
        registry = new CHandleRegistry();
    }
    return *registry;
}

void CHandleRegistry::Destroy() {
    CHandleRegistry* doomed = nullptr;
    {
        boost::unique_lock<boost::recursive_mutex> lock(CreationMutex());
        doomed = registry;
    }
    if (doomed == nullptr) {
        return;
    }
    // Objects released here may call back (a module closing itself, which takes
    // its own lock and then asks for the registry): they find the registry still
    // in place and the maps of their kind already emptied. No lock of the
    // registry is held while they run.
    ReleaseAll(doomed->mutex_, doomed->modules_);
    ReleaseAll(doomed->mutex_, doomed->ports_);
    ReleaseAll(doomed->mutex_, doomed->eventSources_);
    ReleaseAll(doomed->mutex_, doomed->events_);
    {
        boost::unique_lock<boost::recursive_mutex> lock(CreationMutex());
        registry = nullptr;
    }
    delete doomed;
}

template <class Map>
uint64_t CHandleRegistry::Add(Map& map, const typename Map::mapped_type& object, HandleKind kind) {
    boost::unique_lock<boost::recursive_mutex> lock(mutex_);
    const uint64_t id = nextId++;
    const uint64_t handle = ShiftId(id) | kind;
    map[static_cast<int64_t>(handle)] = object;
    return handle;
}

template <class Map>
bool CHandleRegistry::Erase(Map& map, uint64_t handle) {
    typename Map::mapped_type released;
    {
        boost::unique_lock<boost::recursive_mutex> lock(mutex_);
        const auto it = map.find(static_cast<int64_t>(handle));
        if (it == map.end()) {
            return false;
        }
        released = std::move(it->second);
        map.erase(it);
    }
    // Released after leaving the lock: a destructor that runs here takes its
    // module's lock, which comes before the registry's in the lock order.
    released.reset();
    return true;
}

uint64_t CHandleRegistry::RegisterModule(const boost::shared_ptr<IModule>& module) {
    return Add(modules_, module, kHandleKindModule);
}

uint64_t CHandleRegistry::RegisterPort(const boost::shared_ptr<IPort>& port) {
    return Add(ports_, port, kHandleKindPort);
}

uint64_t CHandleRegistry::RegisterEventSource(const boost::shared_ptr<IEventSource>& source) {
    return Add(eventSources_, source, kHandleKindEventSource);
}

uint64_t CHandleRegistry::RegisterEvent(const boost::shared_ptr<IEvent>& event) {
    return Add(events_, event, kHandleKindEvent);
}

boost::shared_ptr<IModule> CHandleRegistry::GetModule(uint64_t handle) {
    boost::unique_lock<boost::recursive_mutex> lock(mutex_);
    return KindOf(handle) == kHandleKindModule ? Find(modules_, handle) : boost::shared_ptr<IModule>();
}

boost::shared_ptr<IPort> CHandleRegistry::GetPort(uint64_t handle) {
    boost::unique_lock<boost::recursive_mutex> lock(mutex_);
    switch (KindOf(handle)) {
        case kHandleKindModule:
            return Find(modules_, handle);
        case kHandleKindPort:
            return Find(ports_, handle);
        default:
            return boost::shared_ptr<IPort>();
    }
}

boost::shared_ptr<IEventSource> CHandleRegistry::GetEventSource(uint64_t handle) {
    boost::unique_lock<boost::recursive_mutex> lock(mutex_);
    switch (KindOf(handle)) {
        case kHandleKindModule:
            return Find(modules_, handle);
        case kHandleKindEventSource:
            return Find(eventSources_, handle);
        default:
            return boost::shared_ptr<IEventSource>();
    }
}

boost::shared_ptr<IEvent> CHandleRegistry::GetEvent(uint64_t handle) {
    boost::unique_lock<boost::recursive_mutex> lock(mutex_);
    return KindOf(handle) == kHandleKindEvent ? Find(events_, handle) : boost::shared_ptr<IEvent>();
}

bool CHandleRegistry::Unregister(uint64_t handle) {
    switch (KindOf(handle)) {
        case kHandleKindModule:
            return Erase(modules_, handle);
        case kHandleKindPort:
            return Erase(ports_, handle);
        case kHandleKindEventSource:
            return Erase(eventSources_, handle);
        case kHandleKindEvent:
            return Erase(events_, handle);
        default:
            return false;
    }
}

size_t CHandleRegistry::Count() {
    boost::unique_lock<boost::recursive_mutex> lock(mutex_);
    return modules_.size() + ports_.size() + eventSources_.size() + events_.size();
}

uint64_t NewBufferHandleValue() {
    return ShiftId(nextBufferId.fetch_add(1)) | kHandleKindBuffer;
}

bool IsBufferHandle(uint64_t handle) {
    return KindOf(handle) == kHandleKindBuffer;
}
