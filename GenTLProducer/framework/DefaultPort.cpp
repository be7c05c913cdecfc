/*
 * Implements what every port and module shares. URL and port-information queries answer only while
 * the port is open. Open only creates the port information and leaves setting the open flag to the
 * module class. Close clears the URLs and the flag but keeps the port information.
 */
#include "framework/DefaultPort.h"

#include "framework/IDevice.h"
#include "framework/IInterface.h"
#include "framework/IPort.h"
#include "framework/IStream.h"
#include "framework/ISystem.h"
#include "framework/PortInfo.h"

template <class T>
CDefaultPort<T>::~CDefaultPort() {
    // Qualified so this class's Close runs during destruction.
    CDefaultPort<T>::Close();
}

template <class T>
GC_ERROR CDefaultPort<T>::GetNumPortURLs(uint32_t* count) {
    return WhileOpen([&] {
        *count = static_cast<uint32_t>(urlInfos.urls.size());
        return GC_ERR_SUCCESS;
    });
}

template <class T>
GC_ERROR CDefaultPort<T>::GetPortInfo(PORT_INFO_CMD command, INFO_DATATYPE* type, void* buffer, size_t* size) {
    Lock lock(mutex);
    // A missing port information answers the same as a closed port.
    if (!isOpen || !portInfo) {
        return GC_ERR_NOT_INITIALIZED;
    }
    return portInfo->GetInfo(command, type, buffer, size);
}

template <class T>
GC_ERROR CDefaultPort<T>::GetPortURL(char* buffer, size_t* size) {
    return WhileOpen([&] { return urlInfos.GetURL(buffer, size); });
}

template <class T>
GC_ERROR CDefaultPort<T>::GetPortURLInfo(uint32_t index, URL_INFO_CMD command, INFO_DATATYPE* type, void* buffer,
                                         size_t* size) {
    return WhileOpen([&] { return urlInfos.GetURLInfo(index, command, type, buffer, size); });
}

template <class T>
GC_ERROR CDefaultPort<T>::Open() {
    Lock lock(mutex);
    // A virtual call, so a module class with its own CreatePortInfo supplies its information here.
    CreatePortInfo();
    return GC_ERR_SUCCESS;
}

template <class T>
void CDefaultPort<T>::CreatePortInfo() {
    Lock lock(mutex);
    portInfo.reset(new CDefaultPortInfo(0, "DefaultPort", "PortModule", "Port", "OEM", "GenTL Producer", "1.0.0.0",
                                        "Custom", "Custom"));
}

template <class T>
void CDefaultPort<T>::Close() {
    Lock lock(mutex);
    urlInfos.urls.clear();
    isOpen = false;
}

template class CDefaultPort<ISystem>;
template class CDefaultPort<IInterface>;
template class CDefaultPort<IDevice>;
template class CDefaultPort<IStream>;
// IPort is instantiated here though the module base does not instantiate it.
template class CDefaultPort<IPort>;
