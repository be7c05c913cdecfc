/*
 * Keeps the process-wide maps from device path to simulated node and from descriptor to open file,
 * and implements the public calls that add, replace, remove and look up nodes. Removing or
 * replacing a node takes it out of the map under the registry lock. It is then marked vanished
 * under its own lock, its streaming half is shut down, and each open descriptor on it gets an
 * eventfd write so pollers wake. The public lookups skip vanished nodes, but Registry::FindNode
 * does not. ConfigureFromText checks a whole camera list before it adds any node.
 */
#include "simcam/Registry.h"

#include "simcam/Ap1302Model.h"

#include <fnmatch.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include <sstream>

#include <boost/algorithm/string/join.hpp>

#include "simcam/Simcam.h"
#include "simcam/Streaming.h"

namespace simcam {

Registry& Registry::Get() {
    // Never destroyed: interposed calls may come during process exit.
    static Registry* registry = new Registry;
    return *registry;
}

std::shared_ptr<Node> Registry::FindNode(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex);
    auto it = nodes.find(path);
    return it == nodes.end() ? nullptr : it->second;
}

std::shared_ptr<OpenFile> Registry::FindFile(int fd) {
    // The atomic count is read without the lock, so while no simulated descriptor is open, calls
    // on real descriptors never take the registry mutex.
    if (fd < 0 || fileCount.load(std::memory_order_acquire) == 0) {
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(mutex);
    auto it = files.find(fd);
    return it == files.end() ? nullptr : it->second;
}

std::vector<std::string> Registry::Match(const char* pattern) {
    std::vector<std::shared_ptr<Node>> candidates;
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (const auto& entry : nodes) {
            // FNM_PATHNAME keeps '*' from matching '/', and FNM_PERIOD keeps it from matching a
            // leading dot, as a shell glob would.
            if (fnmatch(pattern, entry.first.c_str(), FNM_PATHNAME | FNM_PERIOD) == 0) {
                candidates.push_back(entry.second);
            }
        }
    }
    std::vector<std::string> paths;
    for (const auto& node : candidates) {
        if (!IsVanished(*node)) {
            paths.push_back(node->config.path);
        }
    }
    return paths;
}

bool IsVanished(Node& node) {
    std::lock_guard<std::mutex> lock(node.mutex);
    return node.faults.vanished;
}

std::vector<TransferLogEntry> Node::Transfers() {
    std::lock_guard<std::mutex> lock(mutex);
    return transfers.Copy();
}

std::uint64_t Node::TransferCount() {
    std::lock_guard<std::mutex> lock(mutex);
    return transfers.Total();
}

void Node::ClearTransfers() {
    std::lock_guard<std::mutex> lock(mutex);
    transfers.Clear();
}

std::vector<int> Node::OpenFlags() {
    std::lock_guard<std::mutex> lock(mutex);
    return openFlags.Copy();
}

void Node::SetFaults(Faults f) {
    std::lock_guard<std::mutex> lock(mutex);
    faults = std::move(f);
}

namespace {

// Like a driver whose device is unregistered: streaming stops and the buffers
// go, every request on an open descriptor fails with ENODEV, and every waiter in
// poll wakes to an error and a hang-up on the node's descriptors.
void Vanish(const std::shared_ptr<Node>& node) {
    std::shared_ptr<StreamingNode> streaming;
    {
        std::lock_guard<std::mutex> lock(node->mutex);
        // The flag is set and the streaming half is copied under the node lock, but Shutdown runs
        // after that lock is released: Shutdown joins the frame thread, and that thread takes the
        // node lock to sample the ISP.
        node->faults.vanished = true;
        streaming = node->streaming;
    }
    if (streaming) {
        streaming->Shutdown();
    }
    Registry& registry = Registry::Get();
    std::lock_guard<std::mutex> lock(registry.mutex);
    for (const auto& entry : registry.files) {
        if (entry.second->node == node) {
            // Adding 1 to the eventfd counter makes the descriptor readable, which wakes any poll
            // on it; a write interrupted by a signal is retried.
            const std::uint64_t one = 1;
            while (write(entry.first, &one, sizeof one) == -1 && errno == EINTR) {
            }
        }
    }
}

}  // namespace

std::shared_ptr<Node> AddNode(NodeConfig config) {
    auto node = std::make_shared<Node>(std::move(config));
    // Only an Ap1302Model ISP gets a lane rate, at two bits per link clock cycle: a linkFrequency
    // of 400000000 gives 800 Mbps.
    if (auto* isp = dynamic_cast<Ap1302Model*>(&node->mcm.Isp())) {
        isp->laneDatarateMbps = 2.0 * static_cast<double>(node->config.linkFrequency) / 1e6;  // DDR link
    }
    Registry& registry = Registry::Get();
    std::shared_ptr<Node> old;
    {
        std::lock_guard<std::mutex> lock(registry.mutex);
        // operator[] creates an empty slot for a new path; a node already there is swapped out and
        // vanished once the lock is released.
        std::shared_ptr<Node>& slot = registry.nodes[node->config.path];
        old = slot;
        slot = node;
    }
    if (old) {
        Vanish(old);
    }
    return node;
}

std::shared_ptr<Node> AddCamera(const std::string& model, const std::string& path) {
    static std::atomic<unsigned> serial{0};
    NodeConfig config;
    config.path = path;
    config.identity.modelName = model;
    std::ostringstream text;
    // The counter is shared by all calls, so the first camera gets SIM10001 and the second
    // SIM10002.
    text << "SIM" << 10000 + ++serial;
    config.identity.serialNumber = text.str();
    return AddNode(std::move(config));
}

void RemoveNode(const std::string& path) {
    Registry& registry = Registry::Get();
    std::shared_ptr<Node> node;
    {
        std::lock_guard<std::mutex> lock(registry.mutex);
        auto it = registry.nodes.find(path);
        if (it == registry.nodes.end()) {
            return;
        }
        node = it->second;
        registry.nodes.erase(it);
    }
    Vanish(node);
}

void RemoveAllNodes() {
    Registry& registry = Registry::Get();
    std::map<std::string, std::shared_ptr<Node>> nodes;
    {
        std::lock_guard<std::mutex> lock(registry.mutex);
        // The swap empties the map in one step under the lock; each node is vanished outside it,
        // as in RemoveNode.
        nodes.swap(registry.nodes);
    }
    for (const auto& entry : nodes) {
        Vanish(entry.second);
    }
}

std::shared_ptr<Node> FindNode(const std::string& path) {
    auto node = Registry::Get().FindNode(path);
    return node && !IsVanished(*node) ? node : nullptr;
}

const std::vector<std::string>& CameraModels() {
    static const std::vector<std::string> models{"Brixmo", "Plomvex"};
    return models;
}

std::vector<std::string> ConfigureFromText(const std::string& text) {
    struct Camera {
        std::string entry, model, path;
    };
    std::vector<Camera> cameras;
    std::vector<std::string> problems;
    const std::vector<std::string>& models = CameraModels();
    std::istringstream entries(text);
    std::string entry;
    // Empty entries, such as those from "A,,B" or a trailing comma, are skipped.
    while (std::getline(entries, entry, ',')) {
        if (entry.empty()) {
            continue;
        }
        const auto at = entry.find('@');
        // Without '@' the path is /dev/videoN, where N counts the entries parsed so far, so
        // "Brixmo,Plomvex" gives /dev/video0 and /dev/video1.
        Camera camera{entry, entry.substr(0, at),
                      at == std::string::npos ? "/dev/video" + std::to_string(cameras.size()) : entry.substr(at + 1)};
        if (std::find(models.begin(), models.end(), camera.model) == models.end()) {
            problems.push_back("entry '" + entry +
                               "' names no known camera model (known: " + boost::algorithm::join(models, ", ") + ")");
        }
        // rfind from position 0 tests for the prefix only.
        if (camera.path.rfind("/dev/", 0) != 0) {
            problems.push_back("entry '" + entry + "' has a path outside /dev/");
        }
        // A shared path is reported once for each earlier entry that uses it.
        for (const Camera& earlier : cameras) {
            if (earlier.path == camera.path) {
                problems.push_back("entries '" + earlier.entry + "' and '" + entry + "' both use " + camera.path);
            }
        }
        cameras.push_back(std::move(camera));
    }
    // Nothing is added unless every entry passed, so a bad list leaves the registry unchanged.
    if (problems.empty()) {
        for (const Camera& camera : cameras) {
            AddCamera(camera.model, camera.path);
        }
    }
    return problems;
}

std::size_t OpenDescriptorCount() {
    // Read without the lock; the count may change right after.
    return static_cast<std::size_t>(Registry::Get().fileCount.load());
}

}  // namespace simcam
