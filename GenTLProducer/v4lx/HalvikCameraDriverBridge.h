// The register-transfer channel to the module microcontroller over the camera
// driver's transfer control, with a read-write descriptor of its own.
#pragma once

#include <mutex>
#include <string>

#include "mcm/IMcmBridge.h"

class HalvikCameraDriverBridge : public IMcmBridge {
public:
    // Opens the node read-write; throws std::runtime_error "Bad FD." (after an ERROR
    // line) when that fails.
    explicit HalvikCameraDriverBridge(const std::string& devicePath);
    ~HalvikCameraDriverBridge() override;
    HalvikCameraDriverBridge(const HalvikCameraDriverBridge&) = delete;
    HalvikCameraDriverBridge& operator=(const HalvikCameraDriverBridge&) = delete;

    // One transfer of at most 256 bytes; called with the channel locked.
    int write(std::uint16_t address, const std::uint8_t* data, std::size_t length) override;
    void read(std::uint16_t address, std::uint8_t* data, std::size_t length) override;
    void lock() override;
    void unlock() override;

    // The channel's read-write descriptor of the node, for driver queries made on it.
    int GetFd() const { return fd_; }

private:
    int fd_ = -1;
    std::mutex mutex_;
};
