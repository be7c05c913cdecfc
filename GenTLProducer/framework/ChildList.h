// The child lists of the module tree: the interfaces of a system, the devices of
// an interface and the streams of a device. An entry holds the child's info
// record, the child module while it is open and the marks of the list update;
// the helpers serve the ID lookups and the selector registers of the three lists.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "framework/IdText.h"
#include "gentl/GenTL.h"

// One child of a module's list. Fields declares the members (info, the child
// pointer, seen, isNew) under the names the module uses; member is the one
// that holds the open child module. Move-only: releasing, overwriting or
// destroying an entry closes its open child (exceptions ignored).
template <class Fields, class Module, boost::shared_ptr<Module> Fields::*member>
struct ChildEntry : Fields {
    ChildEntry() = default;
    explicit ChildEntry(const decltype(Fields::info)& record) { this->info = record; }
    ChildEntry(ChildEntry&& other) noexcept = default;
    ChildEntry& operator=(ChildEntry&& other) noexcept;
    ~ChildEntry() { Release(); }

    // Drops the record, then closes and drops the child.
    void Release() noexcept;
    boost::shared_ptr<Module>& Child() { return this->*member; }
};

template <class Fields, class Module, boost::shared_ptr<Module> Fields::*member>
ChildEntry<Fields, Module, member>& ChildEntry<Fields, Module, member>::operator=(ChildEntry&& other) noexcept {
    if (this != &other) {
        Release();
        Fields::operator=(std::move(other));
    }
    return *this;
}

template <class Fields, class Module, boost::shared_ptr<Module> Fields::*member>
void ChildEntry<Fields, Module, member>::Release() noexcept {
    this->info.reset();
    boost::shared_ptr<Module>& module = Child();
    if (module) {
        try {
            module->Close();
        } catch (...) {
        }
        module.reset();
    }
}

// The entry whose record has this ID; end() when there is none or id is null.
template <class Entry>
typename std::vector<Entry>::iterator FindEntry(std::vector<Entry>& list, const char* id) {
    if (id == nullptr) {
        return list.end();
    }
    return std::find_if(list.begin(), list.end(),
                        [id](const Entry& entry) { return entry.info && strcmp(entry.info->GetID(), id) == 0; });
}

// Copies the ID of the entry at index (GC_ERR_INVALID_INDEX past the end).
template <class Entry>
GC_ERROR CopyEntryId(const std::vector<Entry>& list, uint32_t index, char* buffer, size_t* size) {
    if (index >= list.size()) {
        return GC_ERR_INVALID_INDEX;
    }
    const Entry& entry = list[index];
    return CopyIdText(entry.info ? entry.info->GetID() : "", buffer, size);
}

// Closes the open child of the entry with this ID (exceptions of its Close
// pass) and drops it: unknownId when no entry has the ID, then
// GC_ERR_INVALID_PARAMETER when its child is not open.
template <class Entry>
GC_ERROR CloseChild(std::vector<Entry>& list, const char* id, GC_ERROR unknownId) {
    const auto entry = FindEntry(list, id);
    if (entry == list.end()) {
        return unknownId;
    }
    if (!entry->Child()) {
        return GC_ERR_INVALID_PARAMETER;
    }
    entry->Child()->Close();
    entry->Child().reset();
    return GC_ERR_SUCCESS;
}

// Releases every entry in list order, then empties the list.
template <class Entry>
void ReleaseAll(std::vector<Entry>& list) {
    for (Entry& entry : list) {
        entry.Release();
    }
    list.clear();
}

// Number of entries minus 1, 0 for an empty list: the value of a SelectorMax
// register and the highest value a selector keeps after a list update.
inline uint32_t HighestIndex(size_t count) {
    return count == 0 ? 0 : static_cast<uint32_t>(count - 1);
}
