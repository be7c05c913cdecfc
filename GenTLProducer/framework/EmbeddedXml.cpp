/*
 * Looks up the GenApi documents compiled into the model's table by resource name and returns a
 * pointer into the shared block, the document's size and its stored digest. GetModuleXml maps a
 * port ID to a resource and its served file name, copies the document and builds the URL record
 * for the given address.
 */
#include "framework/EmbeddedXml.h"

#include <cstring>

#include "models/Model.h"

namespace {

// Linear strcmp scan in which the first matching row wins; a null name finds nothing.
const model::EmbeddedXmlRow* FindRow(const char* name) {
    if (name == nullptr) {
        return nullptr;
    }
    for (std::size_t i = 0; i < model::kEmbeddedXmlTableSize; ++i) {
        if (std::strcmp(model::kEmbeddedXmlTable[i].name, name) == 0) {
            return &model::kEmbeddedXmlTable[i];
        }
    }
    return nullptr;
}

struct PortDocument {
    const char* portId;
    const char* resource;
    const char* servedName;
};

// Each row gives a port ID, the embedded resource and the file name under which it is served.
const PortDocument kPortDocuments[] = {
    {"Halvik XOLM GenTL System Module", "System.xml", "GenTLSystem.xml"},
    {"Halvik XOLM GenTL Interface Module", "Interface.xml", "GenTLInterface.xml"},
    {"Halvik XOLM GenTL Device Port", "DeviceMCM.xml", "GenTLDevice.xml"},
    {"Halvik XOLM GenTL Stream Port", "DataStreamMCM.xml", "GenTLStream.xml"},
    {"Halvik XOLM Device Port", "genicam.xml", "RemoteDevice.xml"},
};

}  // namespace

const char* FindEmbeddedXml(const char* name, uint64_t* size) {
    const model::EmbeddedXmlRow* row = FindRow(name);
    if (row == nullptr) {
        return nullptr;
    }
    if (size != nullptr) {
        *size = row->size;
    }
    // The pointer points into the shared block at the row's offset; nothing is copied, so it stays
    // valid as long as the block does.
    return model::kEmbeddedXmlBlock + row->offset;
}

std::string FindEmbeddedXmlSha1(const char* name) {
    const model::EmbeddedXmlRow* row = FindRow(name);
    return row != nullptr ? row->sha1 : std::string();
}

void CopyEmbeddedXml(std::vector<uint8_t>& document, const char* name) {
    uint64_t size = 0;
    const char* text = FindEmbeddedXml(name, &size);
    if (text == nullptr) {
        document.clear();
        return;
    }
    document.assign(text, text + size);
}

bool GetModuleXml(const char* portId, std::vector<uint8_t>& document, boost::shared_ptr<CDefaultUrlInfo>& url,
                  uint64_t address) {
    if (portId == nullptr) {
        return false;
    }
    for (const PortDocument& entry : kPortDocuments) {
        if (std::strcmp(entry.portId, portId) != 0) {
            continue;
        }
        CopyEmbeddedXml(document, entry.resource);
        const std::string sha1 = FindEmbeddedXmlSha1(entry.resource);
        // The URL's size is the byte count just copied.
        url.reset(new CDefaultUrlInfo(entry.servedName, address, document.size(), 1, 1, 0, 1, 0, sha1.c_str()));
        return true;
    }
    return false;
}
