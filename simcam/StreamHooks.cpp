#include "simcam/StreamHooks.h"

#include <sys/mman.h>

#include <cerrno>

namespace simcam {

int StreamIoctl(Node&, OpenFile&, unsigned long, void*) {
    errno = ENOTTY;
    return -1;
}

void* StreamMmap(Node&, OpenFile&, void*, std::size_t, int, int, off_t) {
    errno = ENODEV;
    return MAP_FAILED;
}

bool StreamMunmap(void*, std::size_t, int*) {
    return false;
}

void StreamClose(Node&, OpenFile&) {}

}  // namespace simcam
