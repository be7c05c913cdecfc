// CDefaultPort<T>: what every port shares, for T a module interface (ISystem,
// IInterface, IDevice, IStream) or IPort for a stand-alone port: the object's
// lock, its port information, the URLs of the documents it serves and the open
// flag. Instantiated in DefaultPort.cpp for exactly those five types.
#pragma once

#include <cstddef>
#include <cstdint>

#include <boost/shared_ptr.hpp>
#include <boost/thread/lock_types.hpp>

#include "framework/EnumerationInfo.h"
#include "framework/ModuleMutex.h"
#include "framework/UrlInfo.h"
#include "gentl/GenTL.h"

template <class T>
class CDefaultPort : public T {
public:
    CDefaultPort() = default;
    CDefaultPort(const CDefaultPort&) = delete;
    CDefaultPort& operator=(const CDefaultPort&) = delete;
    ~CDefaultPort() override;

    GC_ERROR GetNumPortURLs(uint32_t* count) override;
    GC_ERROR GetPortInfo(PORT_INFO_CMD command, INFO_DATATYPE* type, void* buffer, size_t* size) override;
    GC_ERROR GetPortURL(char* buffer, size_t* size) override;
    GC_ERROR GetPortURLInfo(uint32_t index, URL_INFO_CMD command, INFO_DATATYPE* type, void* buffer,
                            size_t* size) override;

    // Creates the port information; the module class's Open does the rest and
    // sets isOpen last. For module interfaces these override T's Open and Close.
    virtual GC_ERROR Open();
    // Replaces portInfo with the framework's default port information.
    virtual void CreatePortInfo();
    // Releases the URLs and marks the port closed; portInfo stays.
    virtual void Close();

protected:
    using Lock = boost::unique_lock<CModuleMutex>;

    // The result of call, run under the lock while the port is open;
    // GC_ERR_NOT_INITIALIZED while it is closed.
    template <class Call>
    GC_ERROR WhileOpen(Call&& call) {
        Lock lock(mutex);
        return isOpen ? call() : GC_ERR_NOT_INITIALIZED;
    }

    CModuleMutex mutex;
    CUrlInfoVector urlInfos;
    bool isOpen = false;
    boost::shared_ptr<IEnumerationInfo> portInfo;
};
