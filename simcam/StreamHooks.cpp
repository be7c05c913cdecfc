// Hands the streaming requests of simulated descriptors to the node's streaming half.
#include "simcam/StreamHooks.h"

#include <mutex>

#include "simcam/Streaming.h"

namespace simcam {

StreamingNode& StreamingOf(Node& node) {
    std::lock_guard<std::mutex> lock(node.mutex);
    if (!node.streaming) {
        node.streaming = std::make_shared<StreamingNode>();
    }
    return *node.streaming;
}

int StreamIoctl(Node& node, OpenFile& file, unsigned long request, void* arg) {
    return StreamingOf(node).Ioctl(file.fd, request, arg);
}

void* StreamMmap(Node& node, OpenFile&, void* addr, std::size_t length, int prot, int flags, off_t offset) {
    return StreamingOf(node).Mmap(addr, length, prot, flags, offset);
}

// Buffers are mapped from memfds: the real munmap releases them.
bool StreamMunmap(void*, std::size_t, int*) {
    return false;
}

void StreamClose(Node& node, OpenFile& file) {
    StreamingOf(node).OnClose(file.fd);
}

bool StreamIsOn(Node& node) {
    std::shared_ptr<StreamingNode> streaming;
    {
        std::lock_guard<std::mutex> lock(node.mutex);
        streaming = node.streaming;
    }
    return streaming && streaming->GetStats().streaming;
}

}  // namespace simcam
