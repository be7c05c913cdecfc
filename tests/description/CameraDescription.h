// The camera description of the model linked into the test, read with the
// GenApi reader of tests/support, and the register behind a feature.
#pragma once

#include <cstdint>
#include <string>

#include "support/GenApiXml.h"

namespace description {

const genapi_xml::Document& Document();
// The document's text and size.
const char* Text(uint64_t* size);

// The register node that a feature's value finally reads: follows pValue through
// Float, Converter and Integer nodes. Null when the value is a constant.
const genapi_xml::Node* ValueRegister(const std::string& feature);
uint64_t Address(const genapi_xml::Node& reg);

}  // namespace description
