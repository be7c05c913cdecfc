/*
 * Describes the producer itself for the transport-layer info queries. GetInfo answers from stored
 * strings, from fixed GenTL constants, or from the location of the loaded library file through
 * GetLibraryPath. GetPrivateInfo serves the numeric transport-layer type. CreateSystemInfo builds
 * the one record with the producer's fixed values, and LibraryIdFromFileName turns the library
 * file name into the reported ID.
 */
#include "framework/SystemInfo.h"

#include <utility>

#include "framework/InfoAnswer.h"
#include "framework/Trace.h"
#include "gentl/GenTLPrivate.h"
#include "models/Model.h"

CDefaultSystemInfo::CDefaultSystemInfo(std::string id, std::string vendor, std::string model, std::string version,
                                       std::string tlType, uint32_t tlTypeValue, std::string displayName)
    : id(std::move(id)),
      vendor(std::move(vendor)),
      model(std::move(model)),
      version(std::move(version)),
      tlType(std::move(tlType)),
      tlTypeValue(tlTypeValue),
      displayName(std::move(displayName)) {}

GC_ERROR CDefaultSystemInfo::GetInfo(uint32_t command, INFO_DATATYPE* type, void* buffer, size_t* size) const {
    switch (command) {
        case TL_INFO_ID:
            // Computed on every query from the file name, so "Prod-1.6.1.cti" answers "Prod.cti".
            // If the loader cannot name the file, the name is empty, and so is the ID.
            return info::String(LibraryIdFromFileName(GetLibraryPath(kLibraryFileName)), "TL_INFO_ID", type, buffer,
                                size);
        case TL_INFO_VENDOR:
            return info::String(vendor, "TL_INFO_VENDOR", type, buffer, size);
        case TL_INFO_MODEL:
            return info::String(model, "TL_INFO_MODEL", type, buffer, size);
        case TL_INFO_VERSION:
            return info::String(version, "TL_INFO_VERSION", type, buffer, size);
        case TL_INFO_TLTYPE:
            return info::String(tlType, "TL_INFO_TLTYPE", type, buffer, size);
        case TL_INFO_NAME:
            return info::String(GetLibraryPath(kLibraryFileName), "TL_INFO_NAME", type, buffer, size);
        case TL_INFO_PATHNAME:
            return info::String(GetLibraryPath(kLibraryFullPath), "TL_INFO_PATHNAME", type, buffer, size);
        case TL_INFO_DISPLAYNAME:
            return info::String(displayName, "TL_INFO_DISPLAYNAME", type, buffer, size);
        case TL_INFO_CHAR_ENCODING:
            return info::Int32(TL_CHAR_ENCODING_UTF8, "TL_INFO_CHAR_ENCODING", type, buffer, size);
        case TL_INFO_GENTL_VER_MAJOR:
            return info::UInt32(GenTLMajorVersion, "TL_INFO_GENTL_VER_MAJOR", type, buffer, size);
        case TL_INFO_GENTL_VER_MINOR:
            return info::UInt32(GenTLMinorVersion, "TL_INFO_GENTL_VER_MINOR", type, buffer, size);
        default:
            return info::NotImplemented(type, size);
    }
}

GC_ERROR CDefaultSystemInfo::GetPrivateInfo(uint32_t command, INFO_DATATYPE* type, void* buffer, size_t* size) const {
    // This is the only private command served; the stored unsigned value is answered as an Int32.
    if (command == MODULE_PRIVATE_INFO_TL_TYPE_VALUE) {
        return info::Int32(static_cast<int32_t>(tlTypeValue), "MODULE_PRIVATE_INFO_TL_TYPE_VALUE", type, buffer, size);
    }
    return info::NotImplemented(type, size);
}

boost::shared_ptr<IEnumerationInfo> CDefaultSystemInfo::Clone() const {
    return boost::shared_ptr<IEnumerationInfo>(new CDefaultSystemInfo(*this));
}

boost::shared_ptr<IEnumerationInfo> CreateSystemInfo() {
    return boost::shared_ptr<IEnumerationInfo>(new CDefaultSystemInfo("GenTLProducerXOLMSystem", "Halvik",
                                                                      model::kModelName, "1.0.0.0", TLTypeCustomName, 6,
                                                                      "Halvik XOLM GenTL Producer"));
}

std::string LibraryIdFromFileName(const std::string& fileName) {
    const size_t dash = fileName.rfind('-');
    const size_t suffix = fileName.rfind("cti");
    // With no dash there is no version span. A dash at or after the last "cti", as in "a.cti-2"
    // (dash 5, suffix 2), lies outside the span, so the name is returned whole.
    if (dash == std::string::npos || (suffix != std::string::npos && dash >= suffix)) {
        return fileName;
    }
    if (suffix == std::string::npos) {
        // With no "cti", everything from the dash on is dropped, including any extension.
        return fileName.substr(0, dash);
    }
    // Remove [dash, suffix - 1): everything from the dash up to the character before "cti".
    std::string id = fileName;
    // The character just before "cti", normally the dot, is kept. When the dash sits right there,
    // as in "a-cti", suffix - 1 equals dash and nothing is erased. "a-.cti" loses only the dash
    // and gives "a.cti".
    if (suffix - 1 > dash) {
        id.erase(dash, suffix - 1 - dash);
    }
    return id;
}
