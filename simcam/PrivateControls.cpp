// The camera driver's four private extended controls.
#include <linux/videodev2.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "simcam/Registry.h"

namespace simcam {
namespace {

// The ids are consecutive: IsPrivate tests them as one range and Describe indexes its names by id
// - kInterfaceVersion.
constexpr std::uint32_t kInterfaceVersion = 0x00981001;
constexpr std::uint32_t kTransfer = 0x00981002;
constexpr std::uint32_t kDeviceInformation = 0x00981003;
constexpr std::uint32_t kCsiInformation = 0x00981004;

// Device information uses 463 of its 464 bytes (two 32-bit values, seven 65-byte texts); CSI
// information uses 13 of 16.
constexpr std::uint32_t kTransferSize = 262;
constexpr std::uint32_t kDeviceInformationSize = 464;
constexpr std::uint32_t kCsiInformationSize = 16;

// Transfer record offsets.
constexpr std::size_t kTransferData = 2;
// Transfer record: 16-bit address at 0, data from 2, 16-bit length at 258, command at 260 (1 read,
// 2 write).
constexpr std::size_t kTransferLength = 258;
constexpr std::size_t kTransferCommand = 260;
constexpr std::size_t kMaxTransfer = 256;

bool IsPrivate(std::uint32_t id) {
    return id >= kInterfaceVersion && id <= kCsiInformation;
}

// 0 for the interface version, whose value travels in control.value.
std::uint32_t PayloadSize(std::uint32_t id) {
    switch (id) {
        case kTransfer:
            return kTransferSize;
        case kDeviceInformation:
            return kDeviceInformationSize;
        case kCsiInformation:
            return kCsiInformationSize;
        default:
            return 0;
    }
}

int Fail(int error) {
    errno = error;
    return -1;
}

template <class T>
void Put(std::uint8_t* record, std::size_t offset, T value) {
    std::memcpy(record + offset, &value, sizeof value);  // host byte order
}

// As the driver copies a text into its 65-byte field: NUL-padded when shorter, and
// a text of 65 characters or more fills the whole field with no NUL.
void PutText(std::uint8_t* record, std::size_t offset, const std::string& text) {
    constexpr std::size_t kField = 65;
    std::memset(record + offset, 0, kField);
    std::memcpy(record + offset, text.data(), std::min(text.size(), kField));
}

// Texts start at offset 8, every 65 bytes, the seventh at 398; the memset leaves unused bytes 0.
int GetDeviceInformation(const NodeConfig& config, std::uint8_t* record) {
    std::memset(record, 0, kDeviceInformationSize);
    Put(record, 0, config.magic);
    Put(record, 4, config.gencpVersion);
    const IdentityTexts& id = config.identity;
    const std::string* texts[] = {&id.manufacturerName, &id.modelName,    &id.familyName,     &id.deviceVersion,
                                  &id.manufacturerInfo, &id.serialNumber, &id.userDefinedName};
    for (std::size_t i = 0; i < 7; ++i) {
        PutText(record, 8 + 65 * i, *texts[i]);
    }
    return 0;
}

int GetCsiInformation(const NodeConfig& config, std::uint8_t* record) {
    std::memset(record, 0, kCsiInformationSize);
    Put(record, 0, config.linkFrequency);
    record[8] = config.laneCount;
    std::memcpy(record + 9, config.laneAssignment, 4);
    return 0;
}

// The set request of the transfer control: a write, or a read request whose
// answer the next get request returns.
int SetTransfer(Node& node, OpenFile& file, std::uint8_t* record) {
    TransferLogEntry entry;
    std::uint16_t length;
    std::memcpy(&entry.address, record, 2);
    std::memcpy(&length, record + kTransferLength, 2);
    entry.length = length;
    const std::uint8_t command = record[kTransferCommand];
    // A malformed request changes nothing: it is not logged and a pending read answer survives.
    if (length > kMaxTransfer || (command != 1 && command != 2)) {
        return Fail(EINVAL);
    }
    entry.kind = command == 2 ? TransferLogEntry::kWrite : TransferLogEntry::kRead;
    if (entry.kind == TransferLogEntry::kWrite) {
        entry.data.assign(record + kTransferData, record + kTransferData + length);
    }
    // Every well-formed set request drops the pending answer, even if it then fails, so a later
    // get cannot return older data.
    file.readPending = false;
    // The test hook decides first, the microcontroller's Refusal only if the hook passes; either
    // refusal is logged with its errno and the microcontroller is left untouched.
    if (node.faults.transferFault) {
        entry.error = node.faults.transferFault(entry);
    }
    if (entry.error == 0) {
        entry.error = node.mcm.Refusal(entry.kind == TransferLogEntry::kWrite, entry.address, length);
    }
    if (entry.error != 0) {
        node.transfers.Add(entry);
        return Fail(entry.error);
    }
    if (entry.kind == TransferLogEntry::kWrite) {
        node.mcm.Write(entry.address, entry.data.data(), length);
    } else {
        // Trims without going below zero: length 8 with shortReadBy 3 reads 5 bytes, with 10 reads
        // none. Refusal was asked about the full length.
        const std::size_t returned = length - std::min<std::size_t>(length, node.faults.shortReadBy);
        entry.data.resize(returned);
        node.mcm.Read(entry.address, entry.data.data(), returned);
        file.readData = entry.data;
        file.readPending = true;
    }
    node.transfers.Add(std::move(entry));
    return 0;
}

// readPending stays set until the next set request, so repeated gets return the same answer.
int GetTransfer(OpenFile& file, std::uint8_t* record) {
    if (!file.readPending) {
        return Fail(EINVAL);
    }
    // Clearing the full field makes bytes past a short answer read 0; the length field reports the
    // bytes actually returned.
    std::memset(record + kTransferData, 0, kMaxTransfer);
    // A fully short answer has no bytes (and its vector may have no storage).
    std::copy(file.readData.begin(), file.readData.end(), record + kTransferData);
    Put(record, kTransferLength, static_cast<std::uint16_t>(file.readData.size()));
    return 0;
}

// noPrivateControls is checked first, so it masks every other error of a get or set.
int ExtControl(Node& node, OpenFile& file, bool set, v4l2_ext_control& control) {
    const Faults& faults = node.faults;
    if (faults.noPrivateControls) {
        return Fail(faults.privateControlErrno);
    }
    if (control.id == kInterfaceVersion) {
        if (set) {
            // A set fails with EACCES before the interface-version fault is consulted.
            return Fail(EACCES);
        }
        if (faults.interfaceVersionErrno != 0) {
            return Fail(faults.interfaceVersionErrno);
        }
        control.value = static_cast<std::int32_t>(node.config.driverInterfaceVersion);
        return 0;
    }
    const std::uint32_t size = PayloadSize(control.id);
    // Reports the needed size back in control.size along with ENOSPC.
    if (control.size < size) {
        control.size = size;
        return Fail(ENOSPC);
    }
    if (control.ptr == nullptr) {
        return Fail(EFAULT);
    }
    auto* record = static_cast<std::uint8_t*>(control.ptr);
    if (control.id == kTransfer) {
        return set ? SetTransfer(node, file, record) : GetTransfer(file, record);
    }
    if (set) {
        return Fail(EACCES);
    }
    if (control.id == kDeviceInformation) {
        return faults.deviceInfoErrno != 0 ? Fail(faults.deviceInfoErrno) : GetDeviceInformation(node.config, record);
    }
    return faults.csiInfoErrno != 0 ? Fail(faults.csiInfoErrno) : GetCsiInformation(node.config, record);
}

// Both callers zero the structure and strncpy copies at most 31 bytes, so the name ends in a NUL.
// Interface version: read-only; transfer: writable payload; device and CSI information: read-only
// payload.
void Describe(std::uint32_t id, char (&name)[32], std::uint32_t& type, std::uint32_t& flags) {
    static const char* const kNames[] = {"Interface Version", "Register Transfer", "Device Information",
                                         "CSI Information"};
    std::strncpy(name, kNames[id - kInterfaceVersion], sizeof name - 1);
    type = id == kInterfaceVersion ? V4L2_CTRL_TYPE_INTEGER : V4L2_CTRL_TYPE_U8;
    flags = id == kTransfer ? V4L2_CTRL_FLAG_HAS_PAYLOAD : V4L2_CTRL_FLAG_READ_ONLY;
    if (id != kInterfaceVersion) {
        flags |= V4L2_CTRL_FLAG_HAS_PAYLOAD;
    }
}

}  // namespace

// Returns false to leave the request to other handling (null argument, other request, id outside
// the private range), true once *result holds the ioctl's return value.
bool HandlePrivateControl(Node& node, OpenFile& file, unsigned long request, void* arg, int* result) {
    if (arg == nullptr) {
        return false;
    }
    if (request == VIDIOC_G_EXT_CTRLS || request == VIDIOC_S_EXT_CTRLS) {
        auto* controls = static_cast<v4l2_ext_controls*>(arg);
        // Only the first control's id decides whether the request is handled here.
        if (controls->count == 0 || controls->controls == nullptr || !IsPrivate(controls->controls[0].id)) {
            return false;
        }
        // The lock covers the whole control, so the transferFault hook runs with the node locked.
        std::lock_guard<std::mutex> lock(node.mutex);
        if (controls->count != 1) {
            *result = Fail(EINVAL);
            return true;
        }
        *result = ExtControl(node, file, request == VIDIOC_S_EXT_CTRLS, controls->controls[0]);
        // A failure sets error_idx to the count, 1 here, not to the failing control's index 0.
        controls->error_idx = *result == 0 ? 0 : controls->count;
        return true;
    }
    // Queries read no node state, take no lock and ignore the faults, so they succeed even with
    // noPrivateControls set.
    if (request == VIDIOC_QUERY_EXT_CTRL) {
        auto* query = static_cast<v4l2_query_ext_ctrl*>(arg);
        if (!IsPrivate(query->id)) {
            return false;
        }
        const std::uint32_t id = query->id;
        std::memset(query, 0, sizeof *query);
        query->id = id;
        Describe(id, query->name, query->type, query->flags);
        query->elem_size = id == kInterfaceVersion ? 4 : 1;
        // Payload controls are one dimension of byte elements: the transfer control reports 262
        // elements of size 1.
        query->elems = id == kInterfaceVersion ? 1 : PayloadSize(id);
        query->maximum = id == kInterfaceVersion ? 0x7FFFFFFF : 0xFF;
        query->step = 1;
        if (id != kInterfaceVersion) {
            query->nr_of_dims = 1;
            query->dims[0] = PayloadSize(id);
        }
        *result = 0;
        return true;
    }
    if (request == VIDIOC_QUERYCTRL) {
        auto* query = static_cast<v4l2_queryctrl*>(arg);
        if (!IsPrivate(query->id)) {
            return false;
        }
        const std::uint32_t id = query->id;
        std::memset(query, 0, sizeof *query);
        query->id = id;
        std::uint32_t type = 0;
        // name is an unsigned byte array in v4l2_queryctrl, hence the cast; this query has no
        // element count or dimensions.
        Describe(id, reinterpret_cast<char(&)[32]>(query->name), type, query->flags);
        query->type = type;
        query->maximum = id == kInterfaceVersion ? 0x7FFFFFFF : 0xFF;
        query->step = 1;
        *result = 0;
        return true;
    }
    return false;
}

}  // namespace simcam
