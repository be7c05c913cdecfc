// An aravis device whose register space is a GenTL port: a GenApi engine
// (aravis's ArvGc) reads and writes the port's registers through it.
#pragma once

#include <arv.h>

#include <cstddef>
#include <cstdint>
#include <functional>

namespace genapi_consumer {

// Reads (write false) or writes `size` bytes at `address`; false on failure.
using PortAccess = std::function<bool(uint64_t address, void* data, size_t size, bool write)>;

// A new device (one reference, to be dropped with g_object_unref) that serves
// every memory and register access with `access`.
ArvDevice* NewPortDevice(PortAccess access);

}  // namespace genapi_consumer
