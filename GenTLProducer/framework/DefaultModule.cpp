/*
 * Implements the module base for the four module types instantiated at the end. ReadPort and
 * WritePort reach the register map only while the port is open, and the handle getters and setter
 * run under the module lock. Close empties the register map before the port's own Close clears the
 * URLs and the open flag. DeclareDescription joins the port information to the register space by
 * serving the description document and adding its URL.
 */
#include "framework/DefaultModule.h"

#include <string>
#include <vector>

#include "framework/EmbeddedXml.h"
#include "framework/IDevice.h"
#include "framework/IInterface.h"
#include "framework/IStream.h"
#include "framework/ISystem.h"
#include "framework/InfoString.h"

template <class T>
CDefaultModule<T>::CDefaultModule(uint64_t parentHandle) : parentHandle(parentHandle) {}

template <class T>
CDefaultModule<T>::~CDefaultModule() {
    // The qualified call runs this class's Close, not a derived one, since the derived part is
    // already destroyed.
    CDefaultModule<T>::Close();
}

template <class T>
GC_ERROR CDefaultModule<T>::WritePort(uint64_t address, const void* buffer, size_t* size) {
    return this->WhileOpen([&] {
        // *size is passed on by value and left as given; failures of the map come out as
        // exceptions, not as a status.
        registerMap.Write(address, buffer, *size);
        return GC_ERR_SUCCESS;
    });
}

template <class T>
GC_ERROR CDefaultModule<T>::ReadPort(uint64_t address, void* buffer, size_t* size) {
    return this->WhileOpen([&] {
        registerMap.Read(address, buffer, *size);
        return GC_ERR_SUCCESS;
    });
}

template <class T>
uint64_t CDefaultModule<T>::GetParentHandle() {
    Lock lock(this->mutex);
    return parentHandle;
}

template <class T>
uint64_t CDefaultModule<T>::GetHandle() {
    Lock lock(this->mutex);
    return handle;
}

template <class T>
void CDefaultModule<T>::SetHandle(uint64_t newHandle) {
    Lock lock(this->mutex);
    handle = newHandle;
}

template <class T>
GC_ERROR CDefaultModule<T>::Open() {
    return CDefaultPort<T>::Open();
}

template <class T>
void CDefaultModule<T>::Close() {
    Lock lock(this->mutex);
    // Runs before the port Close, within the same lock.
    registerMap.Clear();
    CDefaultPort<T>::Close();
}

template <class T>
GC_ERROR CDefaultModule<T>::RegisterEvent(EVENT_TYPE, EVENT_HANDLE*) {
    return this->WhileOpen([] { return GC_ERR_NOT_IMPLEMENTED; });
}

template <class T>
GC_ERROR CDefaultModule<T>::UnregisterEvent(EVENT_TYPE) {
    return this->WhileOpen([] { return GC_ERR_NOT_IMPLEMENTED; });
}

template <class T>
void CDefaultModule<T>::DeclareDescription(uint64_t address) {
    std::vector<uint8_t> document;
    boost::shared_ptr<CDefaultUrlInfo> url;
    const std::string portId = GetInfoString(this->portInfo, PORT_INFO_ID, false);
    // The register is declared and the URL listed only when a document exists for this port ID,
    // keeping the two in step.
    if (GetModuleXml(portId.c_str(), document, url, address)) {
        registerMap.Declare(address, CRegisterMap::kReadOnly, document.data(), document.size(), nullptr);
        this->urlInfos.urls.push_back(url);
    }
}

template class CDefaultModule<ISystem>;
template class CDefaultModule<IInterface>;
template class CDefaultModule<IDevice>;
template class CDefaultModule<IStream>;
