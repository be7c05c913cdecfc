// Process-wide table of simulated nodes and open descriptors (internal).
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "simcam/Node.h"

namespace simcam {

class Registry {
public:
    static Registry& Get();

    // The node at the path, vanished ones included; null when none.
    std::shared_ptr<Node> FindNode(const std::string& path);
    std::shared_ptr<OpenFile> FindFile(int fd);
    // Paths of the listed (not vanished) nodes matching a glob pattern.
    std::vector<std::string> Match(const char* pattern);

    std::mutex mutex;
    std::map<std::string, std::shared_ptr<Node>> nodes;
    std::unordered_map<int, std::shared_ptr<OpenFile>> files;
    std::atomic<int> fileCount{0};
    std::set<const void*> globs;  // gl_pathv arrays that simcam allocated
};

bool IsVanished(Node& node);

// The driver's own requests (private controls); true when it handled the request.
bool HandlePrivateControl(Node& node, OpenFile& file, unsigned long request, void* arg, int* result);

}  // namespace simcam
