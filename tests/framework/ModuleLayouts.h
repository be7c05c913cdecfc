// The register and feature layout that each module description must declare.
#pragma once

#include <cstdint>
#include <vector>

namespace module_layouts {

// One register a module description must declare: where it sits in its port and how it may be
// accessed.
struct Reg {
    const char* name;
    // Offset within the port named by `port`. Offsets are unique only per port: the device's
    // EventDeviceLostValue and StreamSelector_Reg both sit at 0x0, on different ports.
    uint64_t address;
    // Register size, for example 256 for ID strings and 4 for integers and enumerations.
    uint64_t length;
    // Access as written in the entries: "RO", "RW" or "WO".
    const char* access;
    // Must be one of the names listed in the same description's `ports`.
    const char* port;
};

// One feature a description must declare. It is tied to its register by `value` and not by name:
// StreamLostFrameCount reads StatisticBufferUnderrunCount_Reg.
struct Feature {
    const char* name;
    const char* type;
    const char* displayName;
    // Visibility level as used in the entries: "Beginner", "Expert" or "Invisible".
    const char* visibility;
    const char* imposedAccess;  // "" when none
    // In every description, this names a register listed in the same description's `registers`.
    const char* value;          // the register the feature reads
};

// Expected content of one module's description resource: identity strings, ports, registers and
// features.
struct Description {
    // Resource file name the description is looked up by.
    const char* resource;
    const char* modelName;
    const char* toolTip;
    // Every port named by a register's `port` appears here; the device lists a second port beside
    // DEV for its device-lost event.
    std::vector<const char*> ports;
    // Names are unique within one description but not across them: InterfaceID_Reg is at 0x740 on
    // the system port and at 0x0 on the interface port.
    std::vector<Reg> registers;
    // Not every register has a feature; for example, the system's InterfaceSelector_MaxReg and the
    // interface's DeviceSelectorMax_Reg have none.
    std::vector<Feature> features;
};

// Port names shared by the `ports` lists and by each register's `port`; inline gives one
// definition for every file that includes this header.
inline const char* const TL = "TLPort";
inline const char* const IF = "InterfacePort";
inline const char* const DEV = "DevicePort";
inline const char* const DS = "StreamPort";

// System module: every register is read-only except the interface update and selector registers,
// all on the TL port.
inline const Description kSystem{
    "System.xml",
    "SystemParams",
    "Interface to the system specific parameters",
    {TL},
    {
        {"TLID_Reg", 0x100, 256, "RO", TL},
        {"TLVendorName_Reg", 0x48, 64, "RO", TL},
        {"TLModelName_Reg", 0x88, 64, "RO", TL},
        {"TLVersion_Reg", 0xC8, 16, "RO", TL},
        {"TLFileName_Reg", 0x100, 256, "RO", TL},
        {"TLDisplayName_Reg", 0x600, 256, "RO", TL},
        {"TLPath_Reg", 0x200, 1024, "RO", TL},
        {"TLType_Reg", 0x940, 4, "RO", TL},
        {"GenTLVersionMajor_Reg", 0xDC, 4, "RO", TL},
        {"GenTLVersionMinor_Reg", 0xD8, 4, "RO", TL},
        {"GenTLSFNCVersionMajor_Reg", 0xEC, 4, "RO", TL},
        {"GenTLSFNCVersionMinor_Reg", 0xE8, 4, "RO", TL},
        {"InterfaceUpdateList_Reg", 0x44, 4, "RW", TL},
        {"InterfaceSelector_Reg", 0x8, 4, "RW", TL},
        {"InterfaceSelector_MaxReg", 0xC, 4, "RW", TL},
        {"InterfaceID_Reg", 0x740, 256, "RO", TL},
        {"InterfaceDisplayName_Reg", 0x840, 256, "RO", TL},
    },
    {
        {"TLID", "String", "TLID", "Expert", "RO", "TLID_Reg"},
        {"TLVendorName", "String", "TL Vendor Name", "Beginner", "RO", "TLVendorName_Reg"},
        {"TLModelName", "String", "TL Model Name", "Beginner", "RO", "TLModelName_Reg"},
        {"TLVersion", "String", "TL Version", "Beginner", "RO", "TLVersion_Reg"},
        {"TLFileName", "String", "TL File Name", "Expert", "RO", "TLFileName_Reg"},
        {"TLDisplayName", "String", "TL Display Name", "Beginner", "RO", "TLDisplayName_Reg"},
        {"TLPath", "String", "TL Path", "Expert", "RO", "TLPath_Reg"},
        {"TLType", "Enumeration", "TL Type", "Expert", "RO", "TLType_Reg"},
        {"GenTLVersionMajor", "Integer", "Gen TL Version Major", "Expert", "RO", "GenTLVersionMajor_Reg"},
        {"GenTLVersionMinor", "Integer", "Gen TL Version Minor", "Expert", "RO", "GenTLVersionMinor_Reg"},
        {"GenTLSFNCVersionMajor", "Integer", "Gen TLSFNC Version Major", "Expert", "RO", "GenTLSFNCVersionMajor_Reg"},
        {"GenTLSFNCVersionMinor", "Integer", "Gen TLSFNC Version Minor", "Expert", "RO", "GenTLSFNCVersionMinor_Reg"},
        {"InterfaceUpdateList", "Command", "Interface Update List", "Beginner", "RW", "InterfaceUpdateList_Reg"},
        {"InterfaceSelector", "Integer", "Interface Selector", "Beginner", "RW", "InterfaceSelector_Reg"},
        {"InterfaceID", "String", "Interface ID", "Beginner", "RO", "InterfaceID_Reg"},
        {"InterfaceDisplayName", "String", "Interface Display Name", "Beginner", "RO", "InterfaceDisplayName_Reg"},
    }};

// Interface module: its own ID and display name start at 0x0. The device registers describe the
// device picked by DeviceSelector_Reg.
inline const Description kInterface{
    "Interface.xml",
    "InterfaceParams",
    "Interface specific parameters",
    {IF},
    {
        {"InterfaceID_Reg", 0x0, 256, "RO", IF},
        {"InterfaceDisplayName_Reg", 0x100, 256, "RO", IF},
        {"InterfaceType_Reg", 0x284, 4, "RO", IF},
        {"InterfaceTLVersionMajor_Reg", 0x288, 4, "RO", IF},
        {"InterfaceTLVersionMinor_Reg", 0x28C, 4, "RO", IF},
        {"UpdateDeviceList_Reg", 0x280, 4, "WO", IF},
        {"DeviceSelector_Reg", 0x484, 4, "RW", IF},
        {"DeviceSelectorMax_Reg", 0x290, 4, "RW", IF},
        {"GevDeviceIPAddress_Reg", 0x5B0, 4, "RO", IF},
        {"GevDeviceSubnetMask_Reg", 0x5B4, 4, "RO", IF},
        {"GevDeviceMACAddress_Reg", 0x5A8, 8, "RO", IF},
        {"DeviceID_Reg", 0x380, 256, "RO", IF},
        {"DeviceVendorName_Reg", 0x488, 64, "RO", IF},
        {"DeviceModelName_Reg", 0x4C8, 64, "RO", IF},
        {"DeviceAccessStatus_Reg", 0x54C, 4, "RO", IF},
        {"DeviceSerialNumber_Reg", 0x550, 64, "RO", IF},
        {"DeviceTLVersionMajor_Reg", 0x5A0, 4, "RO", IF},
        {"DeviceTLVersionMinor_Reg", 0x5A4, 4, "RO", IF},
        {"DeviceType_Reg", 0x508, 32, "RO", IF},
        {"DeviceDisplayName_Reg", 0x58C, 256, "RO", IF},
    },
    {
        {"InterfaceID", "String", "Interface ID", "Expert", "RO", "InterfaceID_Reg"},
        {"InterfaceDisplayName", "String", "Interface Display Name", "Expert", "RO", "InterfaceDisplayName_Reg"},
        {"InterfaceType", "Enumeration", "Interface Type", "Expert", "RO", "InterfaceType_Reg"},
        {"InterfaceTLVersionMajor", "Integer", "Interface TL Version Major", "Expert", "RO",
         "InterfaceTLVersionMajor_Reg"},
        {"InterfaceTLVersionMinor", "Integer", "Interface TL Version Minor", "Expert", "RO",
         "InterfaceTLVersionMinor_Reg"},
        {"DeviceUpdateList", "Command", "Device Update List", "Expert", "RW", "UpdateDeviceList_Reg"},
        {"DeviceSelector", "Integer", "Device Selector", "Expert", "RW", "DeviceSelector_Reg"},
        {"GevDeviceIPAddress", "Integer", "Gev Device IP Address", "Expert", "RO", "GevDeviceIPAddress_Reg"},
        {"GevDeviceSubnetMask", "Integer", "Gev Device Subnet Mask", "Expert", "RO", "GevDeviceSubnetMask_Reg"},
        {"GevDeviceMACAddress", "Integer", "Gev Device MAC Address", "Expert", "RO", "GevDeviceMACAddress_Reg"},
        {"DeviceID", "String", "Device ID", "Expert", "RO", "DeviceID_Reg"},
        {"DeviceVendorName", "String", "Device Vendor Name", "Expert", "RO", "DeviceVendorName_Reg"},
        {"DeviceModelName", "String", "Device Model Name", "Expert", "RO", "DeviceModelName_Reg"},
        {"DeviceAccessStatus", "Enumeration", "Device Access Status", "Expert", "RO", "DeviceAccessStatus_Reg"},
        {"DeviceSerialNumber", "String", "Device Serial Number", "Expert", "RO", "DeviceSerialNumber_Reg"},
        {"DeviceTLVersionMajor", "Integer", "Device TL Version Major", "Expert", "RO", "DeviceTLVersionMajor_Reg"},
        {"DeviceTLVersionMinor", "Integer", "Device TL Version Minor", "Expert", "RO", "DeviceTLVersionMinor_Reg"},
    }};

// Device module: 14 registers on the device port, plus EventDeviceLostValue on the separate
// EventDeviceLostPort.
inline const Description kDevice{
    "DeviceMCM.xml",
    "XOLMDeviceParams",
    "Interface to the XOLM MIPI device specific parameters",
    {DEV, "EventDeviceLostPort"},
    {
        {"DeviceID_Reg", 0x108, 256, "RO", DEV},
        {"DeviceSerialNumber_Reg", 0x208, 256, "RO", DEV},
        {"DeviceVendorName_Reg", 0x308, 256, "RO", DEV},
        {"DeviceModelName_Reg", 0x408, 256, "RO", DEV},
        {"DeviceManufacturerInfo_Reg", 0x708, 256, "RO", DEV},
        {"DeviceType_Reg", 0x808, 4, "RO", DEV},
        {"DeviceDisplayName_Reg", 0x840, 256, "RO", DEV},
        {"DeviceAccessStatus_Reg", 0x940, 4, "RO", DEV},
        {"DeviceEndianessMechanism_Reg", 0x94C, 4, "RW", DEV},
        {"StreamSelector_Reg", 0x0, 4, "RW", DEV},
        {"StreamSelectorMax_Reg", 0x4, 4, "RO", DEV},
        {"StreamID_Reg", 0x8, 256, "RO", DEV},
        {"EventSelector_Reg", 0x9A0, 4, "RW", DEV},
        {"EventNotificationSelector_Reg", 0x9A4, 4, "RW", DEV},
        {"EventDeviceLostValue", 0x0, 4, "RO", "EventDeviceLostPort"},
    },
    {
        {"DeviceID", "String", "Device ID", "Expert", "RO", "DeviceID_Reg"},
        {"DeviceSerialNumber", "String", "Device Serial Number", "Expert", "RO", "DeviceSerialNumber_Reg"},
        {"DeviceVendorName", "String", "Device Vendor Name", "Beginner", "RO", "DeviceVendorName_Reg"},
        {"DeviceModelName", "String", "Device Model Name", "Beginner", "RO", "DeviceModelName_Reg"},
        {"DeviceManufacturerInfo", "String", "Device Manufacturer Info", "Beginner", "RO",
         "DeviceManufacturerInfo_Reg"},
        {"DeviceType", "Enumeration", "Device Type", "Expert", "RO", "DeviceType_Reg"},
        {"DeviceDisplayName", "String", "Device Display Name", "Expert", "RO", "DeviceDisplayName_Reg"},
        {"DeviceAccessStatus", "Enumeration", "Device Access Status", "Expert", "RO", "DeviceAccessStatus_Reg"},
        {"DeviceEndianessMechanism", "Enumeration", "Device Endianness Mechanism", "Expert", "RW",
         "DeviceEndianessMechanism_Reg"},
        {"StreamSelector", "Integer", "Stream Selector", "Beginner", "RW", "StreamSelector_Reg"},
        {"StreamID", "String", "Stream ID", "Beginner", "RO", "StreamID_Reg"},
        {"EventSelector", "Enumeration", "Event Selector", "Expert", "RW", "EventSelector_Reg"},
        {"EventNotification", "Enumeration", "Event Notification", "Expert", "RW", "EventNotificationSelector_Reg"},
        {"EventDeviceLost", "Integer", "Event Device Lost", "Expert", "RO", "EventDeviceLostValue"},
    }};

// Stream module. Stream registers use offsets from 0x0 to 0x140, and statistics and transport
// settings from 0xA00 upward. Only the first fourteen registers, from StreamID_Reg through
// AutoBufferProperties_Reg, have features, and the last two of those features impose no access.
inline const Description kStream{
    "DataStreamMCM.xml",
    "XOLMStreamParams",
    "Interface to the XOLM MIPI stream grabber parameters",
    {DS},
    {
        {"StreamID_Reg", 0x0, 256, "RO", DS},
        {"StreamType_Reg", 0x100, 4, "RO", DS},
        {"StreamAccouncedBufferCount_Reg", 0x104, 4, "RO", DS},
        {"StreamBufferHandlingMode_Reg", 0x108, 4, "RO", DS},
        {"StreamAnnounceBufferMinimum_Reg", 0x10C, 4, "RO", DS},
        {"StreamDeliveredFrameCount_Reg", 0x110, 4, "RO", DS},
        {"StatisticBufferUnderrunCount_Reg", 0xA10, 8, "RO", DS},
        {"StreamInputBufferCount_Reg", 0x118, 4, "RO", DS},
        {"StreamOutputBufferCount_Reg", 0x11C, 4, "RO", DS},
        {"StreamStartedFrameCount_Reg", 0x120, 4, "RO", DS},
        {"StreamIsGrabbing_Reg", 0x128, 4, "RO", DS},
        {"StreamBufferAlignment_Reg", 0x130, 4, "RO", DS},
        {"AnnounceAnytimeEnable_Reg", 0x134, 4, "RW", DS},
        {"AutoBufferProperties_Reg", 0x138, 4, "RW", DS},
        {"PayloadSize_Reg", 0x124, 4, "RO", DS},
        {"MaxNumBuffer_Reg", 0x13C, 4, "RW", DS},
        {"MaxBufferSize_Reg", 0x140, 4, "RW", DS},
        {"StatisticTotalBufferCount_Reg", 0xA00, 8, "RO", DS},
        {"StatisticFailedBufferCount_Reg", 0xA08, 8, "RO", DS},
        {"StatisticTotalPacketCount_Reg", 0xA18, 8, "RO", DS},
        {"StatisticFailedPacketCount_Reg", 0xA20, 8, "RO", DS},
        {"StatisticResendRequestCount_Reg", 0xA28, 4, "RO", DS},
        {"StatisticResendPacketCount_Reg", 0xA30, 4, "RO", DS},
        {"EnableResend_Reg", 0xA38, 4, "RW", DS},
        {"Type_Reg", 0xA3C, 4, "RW", DS},
        {"FrameRetention_Reg", 0xA40, 4, "RW", DS},
        {"PacketTimeout_Reg", 0xA44, 4, "RW", DS},
        {"ReceiveWindowSize_Reg", 0xA48, 4, "RW", DS},
        {"ResendRequestThreshold_Reg", 0xA4C, 4, "RW", DS},
        {"ResendRequestBatching_Reg", 0xA50, 4, "RW", DS},
        {"ResendTimeout_Reg", 0xA54, 4, "RW", DS},
        {"ResendRequestResponseTimeout_Reg", 0xA58, 4, "RW", DS},
        {"MaximumNumberResendRequests_Reg", 0xA5C, 4, "RW", DS},
        {"TransmissionType_Reg", 0xA64, 4, "RO", DS},
        {"TypeIsWindowsFilterDriverAvailable_Reg", 0xA80, 4, "RO", DS},
        {"TypeIsWindowsIntelPerformanceDriverAvailable_Reg", 0xA84, 4, "RO", DS},
        {"TypeIsSocketDriverAvailable_Reg", 0xA88, 4, "RO", DS},
        {"StatusIsPrepared_Reg", 0xA8C, 4, "RO", DS},
        {"AccessMode_Reg", 0xA90, 4, "RO", DS},
        {"SocketBufferSize_Reg", 0xA90, 4, "RW", DS},
        {"SocketBufferSizeMax_Reg", 0xA94, 4, "RW", DS},
    },
    {
        {"StreamID", "String", "Stream ID", "Expert", "RO", "StreamID_Reg"},
        {"StreamType", "Enumeration", "Stream Type", "Expert", "RO", "StreamType_Reg"},
        {"StreamAnnouncedBufferCount", "Integer", "Stream Announced Buffer Count", "Expert", "RO",
         "StreamAccouncedBufferCount_Reg"},
        {"StreamBufferHandlingMode", "Enumeration", "Stream Buffer Handling Mode", "Beginner", "RW",
         "StreamBufferHandlingMode_Reg"},
        {"StreamAnnounceBufferMinimum", "Integer", "Stream Announce Buffer Minimum", "Expert", "RO",
         "StreamAnnounceBufferMinimum_Reg"},
        {"StreamDeliveredFrameCount", "Integer", "Stream Delivered Frame Count", "Expert", "RO",
         "StreamDeliveredFrameCount_Reg"},
        {"StreamLostFrameCount", "Integer", "Stream Lost Frame Count", "Expert", "RO",
         "StatisticBufferUnderrunCount_Reg"},
        {"StreamInputBufferCount", "Integer", "Stream Input Buffer Count", "Expert", "RO",
         "StreamInputBufferCount_Reg"},
        {"StreamOutputBufferCount", "Integer", "Stream Output Buffer Count", "Expert", "RO",
         "StreamOutputBufferCount_Reg"},
        {"StreamStartedFrameCount", "Integer", "Stream Started Frame Count", "Expert", "RO",
         "StreamStartedFrameCount_Reg"},
        {"StreamIsGrabbing", "Boolean", "Stream Is Grabbing", "Expert", "RO", "StreamIsGrabbing_Reg"},
        {"StreamBufferAlignment", "Integer", "Stream Buffer Alignment", "Expert", "RO", "StreamBufferAlignment_Reg"},
        {"AnnounceAnytimeEnable", "Boolean", "Announce Anytime Enable", "Invisible", "", "AnnounceAnytimeEnable_Reg"},
        {"AutoBufferProperties", "Boolean", "Auto Buffer Properties", "Invisible", "", "AutoBufferProperties_Reg"},
    }};

// Every description in parent-to-child order: system, interface, device, stream. A loop over this
// array covers all four modules.
inline const Description* const kAll[] = {&kSystem, &kInterface, &kDevice, &kStream};

}  // namespace module_layouts
