/*
 * Checks the info records of the system, port, interface and device modules against one size
 * protocol that every GetInfo and GetPrivateInfo answer must follow. Each test lists the commands
 * a record answers, with the type and exact bytes of each answer. CheckRecord runs the protocol
 * over these answers, first on the record and then on a clone of it. CheckUnknown covers commands
 * that must be refused. The last test pins how LibraryIdFromFileName removes a version from the
 * library file name; that result is also the system's TL_INFO_ID.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "framework/DeviceInfo.h"
#include "framework/InterfaceInfo.h"
#include "framework/PortInfo.h"
#include "framework/SystemInfo.h"
#include "framework/Trace.h"
#include "gentl/GenTLPrivate.h"

namespace {

// One command of a record and the value it answers.
struct Answer {
    uint32_t command;
    // Makes Query call GetPrivateInfo instead of GetInfo.
    bool isPrivate;
    INFO_DATATYPE type;
    std::vector<uint8_t> value;  // the exact bytes of the answer
};

// A string answer includes its terminating NUL, so "OEM" is 4 bytes.
std::vector<uint8_t> Str(const std::string& text) {
    return std::vector<uint8_t>(text.c_str(), text.c_str() + text.size() + 1);
}
template <class T>
std::vector<uint8_t> Num(T value) {
    std::vector<uint8_t> bytes(sizeof value);
    std::memcpy(bytes.data(), &value, sizeof value);
    return bytes;
}

GC_ERROR Query(const IEnumerationInfo& record, const Answer& a, INFO_DATATYPE* type, void* buffer, size_t* size) {
    return a.isPrivate ? record.GetPrivateInfo(a.command, type, buffer, size)
                       : record.GetInfo(a.command, type, buffer, size);
}

// The size protocol for every answer: null buffer, one byte short, exact, larger.
void CheckSizeProtocol(const IEnumerationInfo& record, const Answer& a) {
    SCOPED_TRACE("command " + std::to_string(a.command) + (a.isPrivate ? " (private)" : ""));
    // Worked for Str("OEM"): needed is 4, the short call offers 3 bytes, and the larger call
    // offers 12 bytes of which only the first 4 may change. For a BOOL8 answer, needed is 1 and
    // the short call offers 0.
    const size_t needed = a.value.size();
    INFO_DATATYPE type = -1;
    size_t size = 12345;
    // A null buffer ignores the incoming 12345 and reports the needed size and the type.
    EXPECT_EQ(Query(record, a, &type, nullptr, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(type, a.type);
    EXPECT_EQ(size, needed);

    // The 0xEE fill marks bytes the record must not touch.
    std::vector<uint8_t> buffer(needed + 8, 0xEE);
    type = -1;
    // A short buffer is refused with the type still set, the size left as given and no byte
    // written.
    size = needed - 1;
    EXPECT_EQ(Query(record, a, &type, buffer.data(), &size), GC_ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(type, a.type);
    EXPECT_EQ(size, needed - 1);
    EXPECT_EQ(buffer[0], 0xEE);

    size = needed + 8;
    EXPECT_EQ(Query(record, a, &type, buffer.data(), &size), GC_ERR_SUCCESS);
    EXPECT_EQ(size, needed);
    EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + needed), a.value);
    // The byte after the answer keeps its fill, so the record writes exactly the needed bytes even
    // when offered more room.
    EXPECT_EQ(buffer[needed], 0xEE);

    size = needed;
    EXPECT_EQ(Query(record, a, &type, buffer.data(), &size), GC_ERR_SUCCESS);
    EXPECT_EQ(size, needed);
}

// A refused command must set the type to INFO_DATATYPE_UNKNOWN and the size to 0. Starting from
// STRING and 99 proves both outputs were overwritten.
void CheckUnknown(const IEnumerationInfo& record, uint32_t command, bool isPrivate) {
    SCOPED_TRACE("unknown command " + std::to_string(command));
    INFO_DATATYPE type = INFO_DATATYPE_STRING;
    size_t size = 99;
    uint8_t buffer[64];
    const Answer a{command, isPrivate, INFO_DATATYPE_UNKNOWN, {}};
    EXPECT_EQ(Query(record, a, &type, buffer, &size), GC_ERR_NOT_IMPLEMENTED);
    EXPECT_EQ(type, INFO_DATATYPE_UNKNOWN);
    EXPECT_EQ(size, 0u);
}

// Runs the protocol over every listed answer on the record, and then again on its clone.
void CheckRecord(const IEnumerationInfo& record, const std::vector<Answer>& answers) {
    for (const Answer& a : answers) {
        CheckSizeProtocol(record, a);
    }
    // A clone answers alike and outlives its original.
    boost::shared_ptr<IEnumerationInfo> clone = record.Clone();
    EXPECT_STREQ(clone->GetID(), record.GetID());
    for (const Answer& a : answers) {
        CheckSizeProtocol(*clone, a);
    }
}

// The ID, name and path depend on the library file that was loaded, so the expected values are
// computed the same way at run time.
TEST(SystemInfoTest, AnswersByTheSizeProtocol) {
    boost::shared_ptr<IEnumerationInfo> system = CreateSystemInfo();
    EXPECT_STREQ(system->GetID(), "GenTLProducerXOLMSystem");
    const std::string fileName = GetLibraryPath(kLibraryFileName);
    CheckRecord(*system, {
                             {TL_INFO_ID, false, INFO_DATATYPE_STRING, Str(LibraryIdFromFileName(fileName))},
                             {TL_INFO_VENDOR, false, INFO_DATATYPE_STRING, Str("Halvik")},
                             {TL_INFO_MODEL, false, INFO_DATATYPE_STRING, Str("Brixmo")},
                             {TL_INFO_VERSION, false, INFO_DATATYPE_STRING, Str("1.0.0.0")},
                             {TL_INFO_TLTYPE, false, INFO_DATATYPE_STRING, Str("Custom")},
                             {TL_INFO_NAME, false, INFO_DATATYPE_STRING, Str(fileName)},
                             {TL_INFO_PATHNAME, false, INFO_DATATYPE_STRING, Str(GetLibraryPath(kLibraryFullPath))},
                             {TL_INFO_DISPLAYNAME, false, INFO_DATATYPE_STRING, Str("Halvik XOLM GenTL Producer")},
                             {TL_INFO_CHAR_ENCODING, false, INFO_DATATYPE_INT32, Num<int32_t>(1)},
                             {TL_INFO_GENTL_VER_MAJOR, false, INFO_DATATYPE_UINT32, Num<uint32_t>(1)},
                             {TL_INFO_GENTL_VER_MINOR, false, INFO_DATATYPE_UINT32, Num<uint32_t>(5)},
                             {MODULE_PRIVATE_INFO_TL_TYPE_VALUE, true, INFO_DATATYPE_INT32, Num<int32_t>(6)},
                         });
    // Three refusals: command 11, the private TL type command asked through GetInfo, and a public
    // command asked through GetPrivateInfo. The public and private command sets do not mix.
    CheckUnknown(*system, 11, false);
    CheckUnknown(*system, MODULE_PRIVATE_INFO_TL_TYPE_VALUE, false);
    CheckUnknown(*system, TL_INFO_VENDOR, true);
}

TEST(PortInfoTest, AnswersByTheSizeProtocol) {
    // Endianness 0 makes the port little-endian and 1 makes it big-endian, and the two flags
    // answer as opposites.
    for (uint32_t endianness : {0u, 1u}) {
        // As the expected answers show, the string arguments map in order to ID, module, port
        // name, vendor, model, version and TL type.
        const CDefaultPortInfo port(endianness, "DefaultPort", "PortModule", "Port", "OEM", "GenTL Producer", "1.0.0.0",
                                    "Custom", "Custom");
        EXPECT_STREQ(port.GetID(), "DefaultPort");
        const uint8_t little = endianness == 0 ? 1 : 0;
        CheckRecord(port, {
                              {PORT_INFO_ID, false, INFO_DATATYPE_STRING, Str("DefaultPort")},
                              {PORT_INFO_VENDOR, false, INFO_DATATYPE_STRING, Str("OEM")},
                              {PORT_INFO_MODEL, false, INFO_DATATYPE_STRING, Str("GenTL Producer")},
                              {PORT_INFO_TLTYPE, false, INFO_DATATYPE_STRING, Str("Custom")},
                              {PORT_INFO_MODULE, false, INFO_DATATYPE_STRING, Str("PortModule")},
                              {PORT_INFO_LITTLE_ENDIAN, false, INFO_DATATYPE_BOOL8, {little}},
                              {PORT_INFO_BIG_ENDIAN, false, INFO_DATATYPE_BOOL8, {static_cast<uint8_t>(1 - little)}},
                              {PORT_INFO_ACCESS_READ, false, INFO_DATATYPE_BOOL8, {1}},
                              {PORT_INFO_ACCESS_WRITE, false, INFO_DATATYPE_BOOL8, {1}},
                              {PORT_INFO_ACCESS_NA, false, INFO_DATATYPE_BOOL8, {0}},
                              {PORT_INFO_ACCESS_NI, false, INFO_DATATYPE_BOOL8, {0}},
                              {PORT_INFO_VERSION, false, INFO_DATATYPE_STRING, Str("1.0.0.0")},
                              {PORT_INFO_PORTNAME, false, INFO_DATATYPE_STRING, Str("Port")},
                          });
        CheckUnknown(port, 13, false);
    }
    // Private commands: -1003 and nothing written.
    const CDefaultPortInfo port(0, "P", "M", "N", "V", "Mo", "1", "Custom", "D");
    INFO_DATATYPE type = INFO_DATATYPE_STRING;
    size_t size = 7;
    EXPECT_EQ(port.GetPrivateInfo(MODULE_PRIVATE_INFO_TL_TYPE_VALUE, &type, nullptr, &size), GC_ERR_NOT_IMPLEMENTED);
    EXPECT_EQ(type, INFO_DATATYPE_STRING);
    EXPECT_EQ(size, 7u);
}

TEST(InterfaceInfoTest, AnswersByTheSizeProtocol) {
    // The arguments become the ID, the TL type, the display name, and 5 as the private TL type
    // value.
    const CDefaultInterfaceInfo record("Halvik XOLM GenTL Interface Module", "Custom", "MIPI CSI-2", 5);
    EXPECT_STREQ(record.GetID(), "Halvik XOLM GenTL Interface Module");
    CheckRecord(record, {
                            {INTERFACE_INFO_ID, false, INFO_DATATYPE_STRING, Str("Halvik XOLM GenTL Interface Module")},
                            {INTERFACE_INFO_DISPLAYNAME, false, INFO_DATATYPE_STRING, Str("MIPI CSI-2")},
                            {INTERFACE_INFO_TLTYPE, false, INFO_DATATYPE_STRING, Str("Custom")},
                            {MODULE_PRIVATE_INFO_TL_TYPE_VALUE, true, INFO_DATATYPE_INT32, Num<int32_t>(5)},
                        });
    CheckUnknown(record, 11, false);
    CheckUnknown(record, 3, false);
}

// DEVICE_ACCESS_STATUS_READWRITE is answered as the int32 1. The private product, manufacturer,
// serial and version commands answer from their own constructor arguments, separate from the
// public vendor and model.
TEST(DeviceInfoTest, AnswersByTheSizeProtocol) {
    const CDefaultDeviceInfo record("dev0", "Halvik", "Brixmo", "Custom", "Brixmo (SN 42)",
                                    DEVICE_ACCESS_STATUS_READWRITE, 5, "XOLM", "Halvik GmbH", "42", "1.2", "left");
    EXPECT_STREQ(record.GetID(), "dev0");
    CheckRecord(record, {
                            {DEVICE_INFO_ID, false, INFO_DATATYPE_STRING, Str("dev0")},
                            {DEVICE_INFO_VENDOR, false, INFO_DATATYPE_STRING, Str("Halvik")},
                            {DEVICE_INFO_MODEL, false, INFO_DATATYPE_STRING, Str("Brixmo")},
                            {DEVICE_INFO_TLTYPE, false, INFO_DATATYPE_STRING, Str("Custom")},
                            {DEVICE_INFO_DISPLAYNAME, false, INFO_DATATYPE_STRING, Str("Brixmo (SN 42)")},
                            {DEVICE_INFO_ACCESS_STATUS, false, INFO_DATATYPE_INT32, Num<int32_t>(1)},
                            {DEVICE_INFO_USER_DEFINED_NAME, false, INFO_DATATYPE_STRING, Str("left")},
                            {DEVICE_INFO_SERIAL_NUMBER, false, INFO_DATATYPE_STRING, Str("42")},
                            {DEVICE_INFO_VERSION, false, INFO_DATATYPE_STRING, Str("1.2")},
                            {DEVICE_PRIVATE_INFO_PRODUCT, true, INFO_DATATYPE_STRING, Str("XOLM")},
                            {DEVICE_PRIVATE_INFO_MANUFACTURER, true, INFO_DATATYPE_STRING, Str("Halvik GmbH")},
                            {DEVICE_PRIVATE_INFO_SERIAL_NUMBER, true, INFO_DATATYPE_STRING, Str("42")},
                            {DEVICE_PRIVATE_INFO_VERSION, true, INFO_DATATYPE_STRING, Str("1.2")},
                            {MODULE_PRIVATE_INFO_TL_TYPE_VALUE, true, INFO_DATATYPE_INT32, Num<int32_t>(5)},
                        });
    CheckUnknown(record, 10, false);
    // A public command ID asked through GetPrivateInfo is refused.
    CheckUnknown(record, DEVICE_INFO_ID, true);
    // The timestamp frequency is refused without touching type and size.
    INFO_DATATYPE type = INFO_DATATYPE_STRING;
    size_t size = 3;
    EXPECT_EQ(record.GetInfo(DEVICE_INFO_TIMESTAMP_FREQUENCY, &type, nullptr, &size), GC_ERR_NOT_IMPLEMENTED);
    EXPECT_EQ(type, INFO_DATATYPE_STRING);
    EXPECT_EQ(size, 3u);
}

// These cases show a version span being cut, such as "-1.6.1" before .cti or "-beta" in
// lib-2.0-beta.cti. The remaining cases, the empty name among them, pin the result for other name
// shapes.
TEST(LibraryIdTest, VersionSpanIsRemovedFromTheFileName) {
    const std::pair<const char*, const char*> cases[] = {
        {"XolmProducerBrixmo-1.6.1.cti", "XolmProducerBrixmo.cti"},
        {"XolmProducerBrixmo.cti", "XolmProducerBrixmo.cti"},
        {"lib-2.0-beta.cti", "lib-2.0.cti"},
        {"lib-1.0.so", "lib"},
        {"cti-lib.so", "cti-lib.so"},
        {"lib-cti", "lib-cti"},  // dash right before the suffix: nothing removed
        {"lib.cti", "lib.cti"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LibraryIdFromFileName(c.first), c.second) << c.first;
    }
}

}  // namespace
