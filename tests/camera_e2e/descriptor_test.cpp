// Descriptors the producer opens are closed on exec: an application that forks
// and runs another program does not hand it the camera, the capture node or the
// producer's pipes.
#include <dirent.h>
#include <fcntl.h>

#include <cstdlib>
#include <set>
#include <vector>

#include "camera_e2e/E2eFixture.h"

namespace e2e {
namespace {

std::set<int> OpenDescriptors() {
    std::set<int> fds;
    DIR* dir = opendir("/proc/self/fd");
    if (dir == nullptr) {
        return fds;
    }
    const int own = dirfd(dir);
    while (const dirent* entry = readdir(dir)) {
        const int fd = std::atoi(entry->d_name);
        if (entry->d_name[0] != '.' && fd != own) {
            fds.insert(fd);
        }
    }
    closedir(dir);
    return fds;
}

using Descriptors = StreamingCamera;

TEST_F(Descriptors, EveryDescriptorOfTheProducerIsClosedOnExec) {
    const std::set<int> before = OpenDescriptors();
    ASSERT_NO_FATAL_FAILURE(OpenCamera());
    ASSERT_NO_FATAL_FAILURE(OpenStreamWithBuffers(2));
    ASSERT_EQ(g.DSStartAcquisition(stream, ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), GC_ERR_SUCCESS);
    ASSERT_NO_FATAL_FAILURE(StartCameraAcquisition());
    ASSERT_NE(Next(), nullptr);  // a frame came

    // Long-lived descriptors: the control channel, the capture node, the wake and
    // event pipes.
    int opened = 0;
    for (const int fd : OpenDescriptors()) {
        if (before.count(fd) == 0) {
            ++opened;
            const int flags = fcntl(fd, F_GETFD);
            EXPECT_NE(flags, -1) << fd;
            EXPECT_TRUE(flags & FD_CLOEXEC) << "descriptor " << fd << " stays open across exec";
        }
    }
    EXPECT_GE(opened, 3);
    // Every open of the node, the short ones of discovery and of the camera open included.
    const std::vector<int> nodeOpens = camera->OpenFlags();
    EXPECT_GE(nodeOpens.size(), 3u);
    for (const int flags : nodeOpens) {
        EXPECT_TRUE(flags & O_CLOEXEC) << std::hex << "node opened with flags 0x" << flags;
    }

    ASSERT_NO_FATAL_FAILURE(StopCameraAcquisition());
    ASSERT_EQ(g.DSStopAcquisition(stream, ACQ_STOP_FLAGS_DEFAULT), GC_ERR_SUCCESS);
    CloseAll(stream, buffers);
}

}  // namespace
}  // namespace e2e
