/*
 * Reads the embedded camera description once and answers register queries on it. Document parses
 * the text on first use and keeps the result, and ValueRegister follows pValue links down to the
 * register holding a feature's value.
 */
#include "description/CameraDescription.h"

#include <stdexcept>

#include "framework/EmbeddedXml.h"

namespace description {

const char* Text(uint64_t* size) {
    const char* text = FindEmbeddedXml("genicam.xml", size);
    if (text == nullptr) {
        throw std::runtime_error("no camera description");
    }
    return text;
}

const genapi_xml::Document& Document() {
    // A function-local static, so parsing happens on the first call only. If Text throws, the next
    // call tries again.
    static const genapi_xml::Document document = [] {
        uint64_t size = 0;
        const char* text = Text(&size);
        return genapi_xml::Parse(text, size);
    }();
    return document;
}

const genapi_xml::Node* ValueRegister(const std::string& feature) {
    const genapi_xml::Node* node = Document().Find(feature);
    // The walk stops at the first IntReg or StringReg. A node without pValue, such as one holding
    // a constant, ends it with null, and so does a pValue that names no node.
    while (node != nullptr && node->type != "IntReg" && node->type != "StringReg") {
        if (!node->Has("pValue")) {
            return nullptr;
        }
        node = Document().Find(node->Child("pValue"));
    }
    return node;
}

uint64_t Address(const genapi_xml::Node& reg) {
    return genapi_xml::ParseNumber(reg.Child("Address"));
}

}  // namespace description
