/*
 * Carries register transfers to the module microcontroller through one private control. A write
 * fills a record with address, length, command and data and sets the control. A read sets a record
 * carrying only the request, then gets the same control back and takes the data if the returned
 * length matches. Every failure is thrown as std::runtime_error; lock and unlock only take and
 * release the channel's mutex, for callers that serialize transfers.
 */
#include "v4lx/HalvikCameraDriverBridge.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "mcm/LogStream.h"
#include "v4lx/DriverQueries.h"
#include "v4lx/HalvikControls.h"

namespace {

using V4lX::TransferRecord;

// One request on the transfer control; not repeated on EINTR.
int TransferRequest(int fd, unsigned long request, TransferRecord* record) {
    return V4lX::PrivateControlRequest(fd, request, V4L2_CID_HALVIK_TRANSFER, record, sizeof *record);
}

void Prepare(TransferRecord* record, std::uint16_t address, std::size_t length, std::uint8_t command) {
    // Zeroed first so the unused data bytes and the trailing zero field reach the driver as 0.
    std::memset(record, 0, sizeof *record);
    // More than 256 bytes would overrun the record's data array; exactly 256 is allowed.
    if (length > V4lX::kTransferDataSize) {
        throw std::runtime_error("Illegal transfer size requested");
    }
    record->address = address;
    record->length = static_cast<std::uint16_t>(length);
    record->command = command;
}

}  // namespace

HalvikCameraDriverBridge::HalvikCameraDriverBridge(const std::string& devicePath) {
    fd_ = open(devicePath.c_str(), O_RDWR | O_CLOEXEC);
    if (fd_ < 0) {
        const int error = errno;
        MCM_LOG(kMcmCatGeneral, kMcmError)
            << "ERROR: Could not open device " << devicePath << ": " << std::strerror(error) << "\n";
        throw std::runtime_error("Bad FD.");
    }
}

HalvikCameraDriverBridge::~HalvikCameraDriverBridge() {
    close(fd_);
}

int HalvikCameraDriverBridge::write(std::uint16_t address, const std::uint8_t* data, std::size_t length) {
    TransferRecord record;
    Prepare(&record, address, length, V4lX::kTransferWrite);
    // A zero-length write copies nothing, so data may then be null.
    if (length > 0) {
        std::memcpy(record.data, data, length);
    }
    if (TransferRequest(fd_, VIDIOC_S_EXT_CTRLS, &record) != 0) {
        throw std::runtime_error(std::string("send(): ioctl() failed: ") + std::strerror(errno));
    }
    return 0;
}

void HalvikCameraDriverBridge::read(std::uint16_t address, std::uint8_t* data, std::size_t length) {
    TransferRecord record;
    Prepare(&record, address, length, V4lX::kTransferRead);
    if (TransferRequest(fd_, VIDIOC_S_EXT_CTRLS, &record) != 0) {
        throw std::runtime_error(std::string("send(): ioctl() failed: ") + std::strerror(errno));
    }
    // The get reuses the same record, so the driver's reply overwrites its length and data.
    if (TransferRequest(fd_, VIDIOC_G_EXT_CTRLS, &record) != 0) {
        throw std::runtime_error(std::string("receive(): ioctl() failed: ") + std::strerror(errno));
    }
    if (record.length != length) {
        throw std::runtime_error("read(): receive() failed: Read incomplete - requested bytes (" +
                                 std::to_string(length) + ") != received bytes (" + std::to_string(record.length) +
                                 ")");
    }
    if (length > 0) {
        std::memcpy(data, record.data, length);
    }
}

void HalvikCameraDriverBridge::lock() {
    mutex_.lock();
}

void HalvikCameraDriverBridge::unlock() {
    mutex_.unlock();
}
