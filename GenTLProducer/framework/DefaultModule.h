// CDefaultModule<T>: the module base over CDefaultPort<T>: the module register
// space behind ReadPort and WritePort, the parent and own handles, and the
// default answers to event registration. Instantiated in DefaultModule.cpp for
// ISystem, IInterface, IDevice and IStream.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/DefaultPort.h"
#include "framework/RegisterMap.h"

template <class T>
class CDefaultModule : public CDefaultPort<T> {
public:
    explicit CDefaultModule(uint64_t parentHandle);
    ~CDefaultModule() override;

    // Checked register access; exceptions of the map and of the hooks pass.
    GC_ERROR WritePort(uint64_t address, const void* buffer, size_t* size) override;
    GC_ERROR ReadPort(uint64_t address, void* buffer, size_t* size) override;

    uint64_t GetParentHandle() override;
    uint64_t GetHandle() override;
    void SetHandle(uint64_t handle) override;

    GC_ERROR Open() override;
    // Empties the register space, then closes the port.
    void Close() override;

    // No events by default: GC_ERR_NOT_IMPLEMENTED while open.
    GC_ERROR RegisterEvent(EVENT_TYPE type, EVENT_HANDLE* event) override;
    GC_ERROR UnregisterEvent(EVENT_TYPE type) override;

protected:
    using typename CDefaultPort<T>::Lock;

    // Serves the description that the port's PORT_INFO_ID selects as a read-only
    // register at address and lists its URL; nothing for a port without one.
    void DeclareDescription(uint64_t address);

    CRegisterMap registerMap;
    uint64_t parentHandle;
    uint64_t handle = 0;
};
