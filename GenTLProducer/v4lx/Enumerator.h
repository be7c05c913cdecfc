// Discovery of the deliverable's cameras among the board's V4L2 capture nodes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace V4lX {

// One discovered camera.
struct DeviceDiscoveryInfo {
    std::uint32_t gencpVersion = 0;  // major in the high 16 bits, minor in the low 16 bits
    std::string manufacturerName;
    std::string modelName;
    std::string familyName;
    std::string deviceVersion;
    std::string manufacturerInfo;
    std::string serialNumber;
    std::string userDefinedName;
    std::string devicePath;  // e.g. /dev/video0
};

class Enumerator {
public:
    class Callee {
    public:
        // Called once per matching node; the record lives only during the call.
        virtual void OnDevice(const DeviceDiscoveryInfo* info) = 0;

    protected:
        ~Callee() = default;
    };

    // Reports, in the order of the node listing, every "/dev/video*" node whose
    // driver speaks interface 1.x and names exactly the deliverable's model.
    // Exceptions of the callee pass to the caller. A null callee examines nothing.
    static void Discover(Callee* callee);

    Enumerator() = delete;
};

// The paths matching a glob pattern, in glob's order; empty on failure or no match.
std::vector<std::string> GetFileList(const std::string& pattern);

}  // namespace V4lX
