// One simulated V4L2 capture node: the camera driver's view (identity, CSI link,
// private controls) and the module microcontroller behind it.
#pragma once

#include <cerrno>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "simcam/Microcontroller.h"
#include "simcam/RecentRecords.h"

namespace simcam {

class StreamingNode;        // capture side of a node; defined in simcam/Streaming.h
struct StreamingFileState;  // capture side of one descriptor; defined in simcam/Streaming.h

struct NodeConfig {
    std::string path = "/dev/video0";
    IdentityTexts identity;  // identity.modelName is the camera model ("Brixmo", "Plomvex")
    std::uint32_t gencpVersion = 0x00010002;
    std::uint32_t driverInterfaceVersion = 0x00010000;  // major 1 expected by the producer
    std::uint32_t magic = 0x050991B0;                   // device-information magic
    std::uint64_t linkFrequency = 400000000;            // Hz
    std::uint8_t laneCount = 2;
    std::uint8_t laneAssignment[4] = {1, 2, 3, 4};
};

// One register transfer the driver carried to the microcontroller.
struct TransferLogEntry {
    enum Kind { kRead, kWrite } kind = kRead;
    std::uint16_t address = 0;
    std::uint16_t length = 0;        // bytes requested
    std::vector<std::uint8_t> data;  // bytes written, or bytes returned by a read
    int error = 0;                   // errno the request failed with (transferFault, or refused), else 0
};

// Error paths of the driver. An errno of 0 means "works".
struct Faults {
    bool noPrivateControls = false;  // every private control fails with privateControlErrno
    int privateControlErrno = EINVAL;
    int interfaceVersionErrno = 0;
    int deviceInfoErrno = 0;
    int csiInfoErrno = 0;
    int openErrno = 0;      // open() of the node fails
    int closeErrno = 0;     // close() releases the descriptor but reports this error
    bool vanished = false;  // not listed, not openable; ioctls on open descriptors fail with ENODEV
    // Decides per transfer: return an errno to fail it (the set request fails), 0 to
    // carry it. Called with the node locked; must not call back into the node.
    std::function<int(const TransferLogEntry& request)> transferFault;
    std::uint16_t shortReadBy = 0;  // read answers carry this many bytes fewer
};

class Node {
public:
    explicit Node(NodeConfig config) : config(std::move(config)), mcm(this->config.identity) {}

    // Holds the node while a test changes its fields with the product running.
    std::unique_lock<std::mutex> Locked() { return std::unique_lock<std::mutex>(mutex); }

    // Copies of the latest transfers (at most kRecentRecordCapacity, oldest
    // first), the number carried since the last clear, and clearing both.
    std::vector<TransferLogEntry> Transfers();
    std::uint64_t TransferCount();
    void ClearTransfers();
    void SetFaults(Faults f);
    // The flags of the node's latest opens (at most kRecentRecordCapacity, oldest
    // first), the refused ones included: one entry per open, and discovery opens
    // every node each time it runs.
    std::vector<int> OpenFlags();

    // Guarded by `mutex`.
    std::mutex mutex;
    NodeConfig config;
    Faults faults;
    Microcontroller mcm;
    RecentRecords<TransferLogEntry> transfers;
    RecentRecords<int> openFlags;

    // Owned by the capture side (simcam/Streaming.h), which does its own locking.
    std::shared_ptr<StreamingNode> streaming;
};

// One open descriptor of a simulated node. `fd` is a real eventfd.
struct OpenFile {
    int fd = -1;
    int flags = 0;  // open flags
    std::shared_ptr<Node> node;

    // Pending answer of a register read request (guarded by node->mutex).
    bool readPending = false;
    std::vector<std::uint8_t> readData;

    // Owned by the capture side.
    std::shared_ptr<StreamingFileState> streaming;
};

}  // namespace simcam
