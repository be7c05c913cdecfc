// The GenApi descriptions carried inside the library and their selection by port.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "framework/UrlInfo.h"

// The document of a resource name ("System.xml", "genicam.xml", ...), NUL-terminated,
// or null for an unknown name; stores its size (without the NUL) when `size` is given.
const char* FindEmbeddedXml(const char* name, uint64_t* size = nullptr);
// The document's SHA-1 as 40 lower-case hexadecimal characters; empty for an unknown name.
std::string FindEmbeddedXmlSha1(const char* name);
// Replaces `document` with the document's bytes (without the NUL); empty for an unknown name.
void CopyEmbeddedXml(std::vector<uint8_t>& document, const char* name);

// Selects the description of a port by its PORT_INFO_ID and serves it at `address`:
// copies the document into `document` and replaces `url` with its URL record
// (schema 1.1, file version 0.1.0, the stored digest). False, with both outputs
// untouched, for a null or unknown port ID.
//
//   "Halvik XOLM GenTL System Module"     System.xml        as GenTLSystem.xml
//   "Halvik XOLM GenTL Interface Module"  Interface.xml     as GenTLInterface.xml
//   "Halvik XOLM GenTL Device Port"       DeviceMCM.xml     as GenTLDevice.xml
//   "Halvik XOLM GenTL Stream Port"       DataStreamMCM.xml as GenTLStream.xml
//   "Halvik XOLM Device Port"             genicam.xml       as RemoteDevice.xml
bool GetModuleXml(const char* portId, std::vector<uint8_t>& document, boost::shared_ptr<CDefaultUrlInfo>& url,
                  uint64_t address);

// The addresses at which the modules serve their descriptions.
constexpr uint64_t kSystemXmlAddress = 0x944;
constexpr uint64_t kInterfaceXmlAddress = 0x700;
constexpr uint64_t kDeviceXmlAddress = 0x1000;
constexpr uint64_t kStreamXmlAddress = 0x1000;
constexpr uint64_t kRemoteDeviceXmlAddress = 0xC0000000;
