// Per-model build constants. The model-neutral code refers to these symbols;
// each producer links exactly one model unit (models/<model>/) that defines them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace model {

// The camera model name the deliverable serves ("Brixmo" or "Plomvex"). Discovery
// reports only capture nodes whose driver reports exactly this name.
extern const char* const kModelName;

// Sensor size in pixels.
extern const std::uint32_t kSensorWidth;
extern const std::uint32_t kSensorHeight;

// Feature limits of the camera register model.
extern const std::uint32_t kHeightMin;
extern const std::uint32_t kExposureTimeMin;  // microseconds
extern const std::uint32_t kExposureTimeMax;  // microseconds
extern const std::uint32_t kGainMax;          // gain register value, factor x 256

// The GenApi descriptions the library carries: one text block holding the
// documents back to back, each followed by a NUL, and one row per document. The
// sizes and SHA-1 digests are computed when the library is built
// (models/EmbeddedXml.cmake); rows in order: "genicam.xml" (the camera),
// "DeviceMCM.xml", "DataStreamMCM.xml", "System.xml", "Interface.xml".
struct EmbeddedXmlRow {
    const char* name;        // resource name
    std::uint32_t offset;    // of the document's first byte in kEmbeddedXmlBlock
    std::uint32_t reserved;  // always 0
    std::uint64_t size;      // bytes, without the NUL
    const char* sha1;        // 40 lower-case hexadecimal characters
};
extern const char kEmbeddedXmlBlock[];
extern const EmbeddedXmlRow kEmbeddedXmlTable[];
extern const std::size_t kEmbeddedXmlTableSize;

}  // namespace model
